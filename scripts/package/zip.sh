# The Windows packages, for x86 and x64 each a .zip and an .msi: built,
# taken apart and checked, their programs run under Wine.
# Sourced by scripts/package.sh after scripts/package/common.sh, which
# defines fail, same_list, check_lookup and release_info.
#
#   contents   the file lists of the .zip and the .msi, the same bytes in
#              both; the machine type of every program, the DLL's exports
#              and ordinal, the imports of the DLL and qpi-info.exe (only
#              res/dll-imports.txt), both stripped, both version resources;
#              qpi-info's manual page as a Windows text file, qpi-info.txt,
#              named in the README and in qpi-info.exe --help
#   consumers  a C program linked with mingw-w64 against libR_EDIV32.dll.a,
#              and one linked with LLVM's lld-link against R_EDIV32.lib (no
#              SDK, no C run-time), and qpi-info.exe lookup, all run under
#              Wine from the unpacked .zip
#   msi        msiexec /qn under Wine: install, an administrator's
#              description file beside the installed DLL, an upgrade to a
#              repacked newer version, removal, a second install and
#              removal; after each step the file's bytes, inode and times
#              are unchanged and, while installed, the lookup answers from
#              it; Programs and Features lists the installed version
#   repeat     a second build of the same sources in other folders gives
#              the same .zip and .msi, byte for byte
#   languages  the bindings of examples/bindings/, built and run against
#              the 64-bit record layout (scripts/package/bindings.sh)

# Architecture names: the preset, the cross tools' prefix, Wine's prefix
# kind, objdump's file format, lld-link's machine and clang's target.
windows_arch() { # x86|x64
  case "$1" in
    x86) preset=package-win32 triple=i686-w64-mingw32 wine_arch=win32
         pe_format=pei-i386 lld_machine=x86 llvm_machine=i386
         clang_target=i686-pc-windows-msvc bits=32 ;;
    x64) preset=package-win64 triple=x86_64-w64-mingw32 wine_arch=win64
         pe_format=pei-x86-64 lld_machine=x64 llvm_machine=i386:x86-64
         clang_target=x86_64-pc-windows-msvc bits=64 ;;
  esac
  version=$QPI_VERSION
  name=r-ediv32-$version-$1
  build=$PWD/build/$preset
  zip=$build/package/$name.zip
  msi=$build/package/$name.msi
  prefix=$build/wineprefix
}

wine_in() { # command... (in the architecture's prefix)
  scripts/wine-run.sh "$wine_arch" "$prefix" "$@"
}

# The .zip's and the .msi's files, and what each program in them is.
check_windows_contents() { # arch
  local arch=$1
  cat >"$work/$arch.files" <<LIST
LICENSE.txt
README.txt
R_EDIV32.DLL
R_EDIV32.def
R_EDIV32.lib
examples/Q_P00001.DAT
examples/Q_P00002.DAT
libR_EDIV32.dll.a
qpi-info.exe
qpi-info.txt
r_ediv32.h
LIST
  sed "s|^|$name/|" "$work/$arch.files" >"$work/$arch.zip.expected"
  unzip -Z1 "$zip" | sort >"$work/$arch.zip.actual"
  same_list "$work/$arch.zip.expected" "$work/$arch.zip.actual"
  # No folder entries, every entry stamped with the build's date (UTC), as
  # a zip entry's time holds it: in 2 s steps, an odd second rounded up.
  local stamp
  stamp=$(TZ=UTC date -d "@$(((SOURCE_DATE_EPOCH + 1) / 2 * 2))" '+%Y-%m-%d %H:%M')
  if unzip -l "$zip" | awk 'NR > 3 && / [0-9][0-9]:[0-9][0-9] /' |
      grep -v " ${stamp:0:10} ${stamp:11:5} " | grep -q .; then
    fail "$name.zip has entries not stamped $stamp UTC"
  fi

  local dir=$work/$arch/zip msidir=$work/$arch/msi
  mkdir -p "$dir" "$msidir"
  (cd "$dir" && unzip -q "$zip")
  dir=$dir/$name
  (cd "$msidir" && msiextract "$msi" >/dev/null)
  # msiextract names the 32-bit program folder, not the 64-bit one.
  local installed
  installed=$(find "$msidir" -type d -name r_ediv32 | head -1)
  [ -n "$installed" ] || fail "$name.msi installs no r_ediv32 folder"
  (cd "$installed" && find . -type f | sed 's|^\./||' | sort) \
    >"$work/$arch.msi.actual"
  same_list "$work/$arch.files" "$work/$arch.msi.actual"
  local file
  while read -r file; do
    cmp -s "$dir/$file" "$installed/$file" ||
      fail "$file differs between $name.zip and $name.msi"
  done <"$work/$arch.files"
  # An installed folder holds no description file of the package's.
  unzip -Z1 "$zip" | grep -qix "$name/Q_P[^/]*\.DAT" &&
    fail "$name.zip puts a description file beside the DLL"

  check_windows_programs "$dir" "$arch"
  # README.txt: the Windows one, as a Windows text file.
  head -1 "$dir/README.txt" | grep -q "r_ediv32 $version" ||
    fail "README.txt of $name.zip is not the Windows README"
  grep -qv $'\r$' "$dir/README.txt" && fail "README.txt has lines without CR LF"
  check_windows_manual "$dir"
  echo "package: $name.zip and .msi hold the same files; programs $pe_format, stripped, versioned"
}

# The programs of the unpacked .zip: their machine type, stripped, their
# version resources; what qpi-info.exe imports, and the DLL's imports,
# exports and ordinals, and the .def's names for them.
check_windows_programs() { # unpacked-dir arch
  local dir=$1 arch=$2 program format
  for program in R_EDIV32.DLL qpi-info.exe; do
    format=$($triple-objdump -f "$dir/$program" | sed -n 's/.*file format //p')
    [ "$format" = "$pe_format" ] || fail "$program is $format, not $pe_format"
    $triple-objdump -h "$dir/$program" | grep -q '\.debug' &&
      fail "$program in $name.zip is not stripped"
    $triple-nm "$dir/$program" 2>&1 | grep -q 'no symbols' ||
      fail "$program in $name.zip keeps its symbol table"
    check_version_resource "$dir/$program" "$program"
  done
  local allowed dll
  allowed=$(grep -v '^#' res/dll-imports.txt | tr '[:lower:]' '[:upper:]')
  for dll in $($triple-objdump -p "$dir/qpi-info.exe" | awk '/DLL Name:/ { print $3 }'); do
    grep -qxF "${dll^^}" <<<"$allowed" ||
      fail "qpi-info.exe needs $dll, which Windows does not ship"
  done
  # The DLL's imports, exports and ordinals, as the build's tests hold them.
  cmake -DLIBRARY="$dir/R_EDIV32.DLL" -DOBJDUMP=$triple-objdump \
    -DNM=$triple-nm -DSTRIP=$triple-strip -P tests/check_library.cmake ||
    fail "R_EDIV32.DLL of $name.zip: see above"
  # The .def for linking names each export of res/exports.txt at its
  # ordinal: on x86 by its __stdcall name (NAME@BYTES).
  local symbol ordinal bytes row
  while read -r symbol ordinal bytes _; do
    row="    $symbol"
    [ "$arch" != x86 ] || row+="@$bytes"
    row+=" @$ordinal"
    grep -qxF "$row" "$dir/R_EDIV32.def" ||
      fail "R_EDIV32.def of $name.zip does not name the $bits-bit symbol $symbol"
  done < <(grep -v '^#' res/exports.txt | awk NF)
}

# qpi-info.txt: the tool's manual page of this version as a Windows text
# file, with the sections a user looks things up in, and named in the
# README.
check_windows_manual() { # unpacked-dir
  local manual=$1/qpi-info.txt section
  head -1 "$manual" | grep -q '^QPI-INFO(1) ' || fail "qpi-info.txt is not qpi-info's manual page"
  grep -q "r_ediv32 $version" "$manual" || fail "qpi-info.txt is not the page of $version"
  grep -qv $'\r$' "$manual" && fail "qpi-info.txt has lines without CR LF"
  LC_ALL=C grep -q $'[\x08\x1b]' "$manual" && fail "qpi-info.txt holds overstrikes or escapes"
  for section in COMMANDS OPTIONS REASONS 'EXIT STATUS'; do
    grep -qx "$section"$'\r' "$manual" || fail "qpi-info.txt has no $section"
  done
  grep -q '^  qpi-info.txt  ' "$1/README.txt" || fail "README.txt does not name qpi-info.txt"
}

# The version resource read back with windres: the project's version
# (major.mm), the file's own names, and the build's year.
check_version_resource() { # file name
  local rc year
  rc=$($triple-windres -i "$1" -O rc 2>/dev/null) || fail "$2 has no resources"
  year=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" +%Y)
  local major=${version%%.*} minor=${version#*.}
  minor=${minor%%.*}
  local shown
  shown=$major.$(printf %02d "$minor")
  local want
  for want in "\"FileVersion\", \"$shown\"" "\"ProductVersion\", \"$shown\"" \
    "\"OriginalFilename\", \"$2\"" "\"LegalCopyright\", \"Copyright (C) $year "; do
    grep -qF "VALUE $want" <<<"$rc" || fail "$2: the version resource lacks $want"
  done
  grep -q "FILEVERSION $major, $minor, " <<<"$rc" || fail "$2: numeric version"
}

# Programs that link against the unpacked .zip, run under Wine.
check_windows_consumers() { # arch
  local arch=$1 dir=$work/$arch/zip/$name
  cp "$dir/examples/"*.DAT "$dir/"
  check_lookup "$example_run" wine_in "$dir/qpi-info.exe"
  # --help sends the reader to the manual page the package holds beside it.
  local manual
  manual=$(wine_in "$dir/qpi-info.exe" --help | tr -d '\r' | sed -n 's/.* See \([^ ]*\)\.$/\1/p')
  [ "$manual" = qpi-info.txt ] && [ -f "$dir/$manual" ] ||
    fail "qpi-info.exe --help names '$manual' as its manual, which $name.zip does not hold beside it"

  # mingw-w64, against libR_EDIV32.dll.a and the header.
  $triple-gcc -O2 -Wall -Werror -o "$dir/consumer-mingw.exe" \
    examples/consumer/consumer.c -I"$dir" -L"$dir" -lR_EDIV32
  # Microsoft's format: lld-link against R_EDIV32.lib, with an import
  # library of its own for the few KERNEL32 functions (undecorated on x64).
  local kernel32=$work/$arch/kernel32.def
  if [ "$arch" = x86 ]; then
    cp tests/win32/msvc/kernel32.def "$kernel32"
  else
    sed 's/@[0-9]*$//' tests/win32/msvc/kernel32.def >"$kernel32"
  fi
  llvm-dlltool-14 -k -m "$llvm_machine" -d "$kernel32" -l "$work/$arch/kernel32.lib"
  clang-14 --target="$clang_target" -ffreestanding -O2 -Wall -Werror -I"$dir" \
    -c tests/win32/msvc/consumer.c -o "$work/$arch/consumer.obj"
  lld-link-14 /nologo /nodefaultlib /entry:Start /subsystem:console \
    /machine:$lld_machine /out:"$dir/consumer-msvc.exe" \
    "$work/$arch/consumer.obj" "$dir/R_EDIV32.lib" "$work/$arch/kernel32.lib" ||
    fail "lld-link cannot link against R_EDIV32.lib of $name.zip"
  local program out
  for program in consumer-mingw.exe consumer-msvc.exe; do
    out=$(wine_in "$dir/$program" Office "$driver" | tr -d '\r') ||
      fail "$program ($arch) failed: $out"
    [ "$out" = 'Q_P00001.DAT C:\QPRINT\NWRUN.EXE' ] ||
      fail "$program ($arch) printed: $out"
  done
  echo "package: $arch consumers linked by mingw-w64 and by lld-link run under Wine"
}

# What an administrator's description file is: its bytes, inode and
# modification and change times.
file_state() { # path
  stat -c '%i %s %y %z' "$1" && sha256sum <"$1"
}

# What deployment tools read from the .msi's tables: the File table's
# version of the DLL and the tool, the version their resources carry
# (read back with windres), in the resources' language; the icon and the
# size for the uninstall entry; no help or about link.
check_msi_tables() { # arch
  local dir=$work/$1/zip/$name file want got
  local files
  files=$(msiinfo export "$msi" File | tr -d '\r')
  for file in R_EDIV32.DLL qpi-info.exe; do
    want=$($triple-windres -i "$dir/$file" -O rc 2>/dev/null |
      sed -n 's/^ *FILEVERSION \([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1.\2.\3.\4/p')
    [ -n "$want" ] || fail "$file has no FILEVERSION"
    got=$(awk -F'\t' -v f="$file" '$3 == f || $3 ~ ("[|]" f "$") { print $5 "/" $6 }' <<<"$files")
    [ "$got" = "$want/1033" ] ||
      fail "$name.msi's File table gives $file the version '$got', its resource $want (1033)"
  done
  local props
  props=$(msiinfo export "$msi" Property | tr -d '\r')
  grep -qx $'ARPPRODUCTICON\tr_ediv32.ico' <<<"$props" || fail "$name.msi has no ARPPRODUCTICON"
  # Exporting a table of streams writes them into a folder of the table's
  # name in the working directory: one of the run's own.
  (cd "$work" && msiinfo export "$(realpath "$msi")" Icon) | tr -d '\r' |
    grep -q '^r_ediv32\.ico' ||
    fail "$name.msi's Icon table has no r_ediv32.ico"
  local size
  size=$(awk -F'\t' '$1 == "ARPSIZE" { print $2 }' <<<"$props")
  [ "${size:-0}" -gt 100 ] || fail "$name.msi gives no estimated size (ARPSIZE '$size')"
  if grep -Eq '^ARP(HELPLINK|URLINFOABOUT|URLUPDATEINFO|HELPTELEPHONE)' <<<"$props"; then
    fail "$name.msi names a help or about link: $(grep '^ARP' <<<"$props" | tr '\n' ' ')"
  fi
  echo "package: $name.msi's File table carries the resources' versions; icon, size, no links"
}

# What the installed product leaves for deployment tools, as wine reg
# query reads it: the uninstall entry names the install folder and the
# size (Wine writes ARPSIZE as "Size" and leaves EstimatedSize 0, which
# Windows fills in from its own costing); the product's published icon is
# the package's, put where Windows Installer keeps product icons.
check_msi_uninstall_entry() { # product-code installed-folder
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'"{$1}"
  local entry location want size
  entry=$(wine_in reg query "$key" 2>/dev/null | tr -d '\r')
  location=$(sed -n 's/^ *InstallLocation *REG_SZ *//p' <<<"$entry")
  want=$(wine_in winepath -w "$2" | tr -d '\r')
  [ "${location%\\}" = "$want" ] ||
    fail "the uninstall entry's InstallLocation is '$location', not $want: $entry"
  size=$(sed -n 's/^ *Size *REG_SZ *//p' <<<"$entry")
  [ "$size" = "$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ARPSIZE" { print $2 }')" ] ||
    fail "the uninstall entry's size is '$size', not the package's ARPSIZE: $entry"
  local icon
  icon=$(wine_in reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *ProductIcon *REG_SZ *//p' | grep -iF "{$1}\\r_ediv32.ico" || true)
  [ -n "$icon" ] || fail "the installed product publishes no icon r_ediv32.ico"
  cmp -s "$(wine_in winepath -u "$icon" | tr -d '\r')" res/r_ediv32.ico ||
    fail "the published icon $icon is not res/r_ediv32.ico"
  echo "package: the uninstall entry names $location and ${size} KiB; the product's icon is published"
}

# The installed product's entry in Programs and Features: its version, or
# nothing.
arp_version() { # product-code
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'"{$1}"
  wine_in reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' |
    awk '/DisplayVersion/ { print $NF }' || true
}

# The staged files packed again under another version and product code,
# as the next release's .msi would be.
msi_repack() { # arch version product-code output
  (cd "$build/package" &&
    cmake -DWIXL=wixl -DMSIBUILD=msibuild -DPYTHON=python3 \
      -DSCRIPTS="$OLDPWD/packaging/windows" -DWXS="$build/package/r_ediv32.wxs" \
      -DSTAGE="stage/$name" -DMSI="$4" -DARCH="$1" -DVERSION="$2" \
      -DPRODUCT_CODE="$3" -DPACKAGE_CODE="$3" -DEPOCH="$SOURCE_DATE_EPOCH" \
      -DICON="$OLDPWD/res/r_ediv32.ico" \
      -P "$OLDPWD/packaging/windows/msi.cmake" >/dev/null 2>&1) ||
    fail "cannot repack $name.msi as $2"
}

check_msi_install() { # arch
  local arch=$1
  local code
  code=$(msiinfo export "$msi" Property | tr -d '\r' | awk '$1 == "ProductCode" { print $2 }')
  code=${code#\{}
  code=${code%\}}
  local programs="Program Files"
  [ "$arch" = x86 ] && [ "$wine_arch" = win64 ] && programs="Program Files (x86)"
  local installed=$prefix/drive_c/$programs/r_ediv32
  local admin=$installed/Q_P00001.DAT

  # A newer version of the same files, as the next release would be.
  local newer=${version%.*}.$((${version##*.} + 1))
  local newcode
  newcode=$(python3 -c 'import sys, uuid
print(str(uuid.uuid5(uuid.NAMESPACE_URL, sys.argv[1])).upper())' "newer-$name")
  msi_repack "$arch" "$newer" "$newcode" "$work/$arch/newer.msi"

  msiexec_in() { # /i|/x package
    wine_in msiexec "$1" "$(wine_in winepath -w "$2" | tr -d '\r')" /qn ||
      fail "msiexec $1 $(basename "$2") failed"
  }
  lookup_admin() { # step
    check_lookup 'C:\ADMIN\RUN.EXE' wine_in "$installed/qpi-info.exe"
  }
  unchanged() { # step
    [ "$(file_state "$admin")" = "$before" ] ||
      fail "after $1: the administrator's Q_P00001.DAT changed: $(file_state "$admin")"
  }

  # The prefix lives on between runs: what a run before left goes first.
  local left
  for left in "$code" "$newcode"; do
    [ -z "$(arp_version "$left")" ] || wine_in msiexec /x "{$left}" /qn || true
  done
  rm -rf "$installed"

  msiexec_in /i "$msi"
  [ -f "$installed/R_EDIV32.DLL" ] || fail "$name.msi installed no DLL in $installed"
  [ -e "$admin" ] && fail "$name.msi put a description file beside the DLL"
  [ -f "$installed/examples/Q_P00001.DAT" ] || fail "$name.msi installed no examples"
  [ "$(arp_version "$code")" = "$version" ] ||
    fail "Programs and Features does not list $name ($code) at $version"
  check_msi_uninstall_entry "$code" "$installed"

  printf '%s\r\n' '; The administrator'"'"'s own file.' '[Install]' \
    "DRVNAME=$driver" 'REGENTER="Q_PRUN","C:\ADMIN\RUN.EXE"' \
    'REGENTER="Q_PENV","C:\ADMIN\ENV"' 'REGENTER="Q_PTMS","45"' \
    'REGENTER="Q_PRCV","ADMIN.DLL"' >"$admin"
  touch -d '2021-03-04 05:06:07.123456789' "$admin"
  local before
  before=$(file_state "$admin")
  lookup_admin install

  msiexec_in /i "$work/$arch/newer.msi"
  unchanged upgrade
  lookup_admin upgrade
  [ "$(arp_version "$newcode")" = "$newer" ] || fail "the upgrade to $newer is not listed"
  [ -z "$(arp_version "$code")" ] || fail "the upgrade left $version listed beside $newer"

  msiexec_in /x "$work/$arch/newer.msi"
  unchanged removal
  [ -e "$installed/R_EDIV32.DLL" ] && fail "the removal left R_EDIV32.DLL"
  [ -e "$installed/examples" ] && fail "the removal left the examples"
  [ -z "$(arp_version "$newcode")" ] || fail "the removal left $newer listed"

  msiexec_in /i "$msi"
  unchanged "a second install"
  lookup_admin "a second install"
  msiexec_in /x "$msi"
  unchanged "a second removal"
  [ "$(ls -A "$installed")" = Q_P00001.DAT ] ||
    fail "the removal left more than the administrator's file: $(ls -A "$installed")"
  echo "package: $name.msi installs, upgrades and removes around an administrator's file"
}

# Into another folder, as the Windows README shows: INSTALLDIR= on
# msiexec's command line, and the uninstall entry names that folder.
check_msi_elsewhere() { # arch
  local code elsewhere=$prefix/drive_c/qpi-elsewhere
  local package
  code=$(msiinfo export "$msi" Property | tr -d '\r' | awk '$1 == "ProductCode" { print $2 }')
  code=${code#\{}
  code=${code%\}}
  package=$(wine_in winepath -w "$msi" | tr -d '\r')
  rm -rf "$elsewhere"
  wine_in msiexec /i "$package" /qn 'INSTALLDIR=C:\qpi-elsewhere\' ||
    fail "msiexec /i $name.msi INSTALLDIR=C:\qpi-elsewhere\ failed"
  [ -f "$elsewhere/R_EDIV32.DLL" ] || fail "INSTALLDIR= did not choose the folder"
  check_msi_uninstall_entry "$code" "$elsewhere"
  # (Wine resolves the folders of a removal afresh, so it is given again.)
  wine_in msiexec /x "$package" /qn 'INSTALLDIR=C:\qpi-elsewhere\' ||
    fail "msiexec /x $name.msi INSTALLDIR=C:\qpi-elsewhere\ failed"
  [ ! -e "$elsewhere/R_EDIV32.DLL" ] || fail "the removal left C:\qpi-elsewhere\R_EDIV32.DLL"
  echo "package: $name.msi installs into INSTALLDIR= and is removed from there"
}

# A second build of the same sources, by another builder (umask 002,
# another time zone and locale, other folders), gives the same packages.
check_windows_repeat() { # arch
  local arch=$1
  local again=$work/again-src
  if [ ! -d "$again" ]; then
    mkdir -p "$again"
    git ls-files -z -co --exclude-standard | grep -zv '^build/' |
      tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$again"
  fi
  # Another builder: another umask, time zone, locale and folder.
  (cd "$again" && umask 002 && export TZ=KIT-14 LANG=C.UTF-8 LC_ALL=C.UTF-8 &&
    cmake --preset "$preset" -B "$work/again-$arch" >/dev/null &&
    cmake --build "$work/again-$arch" --target qpi_windows_packages >/dev/null) ||
    fail "the second build for $arch failed"
  local file differ
  for file in "$name.zip" "$name.msi"; do
    if ! cmp "$build/package/$file" "$work/again-$arch/package/$file"; then
      differ=$(cd "$build/package/stage" && find . -type f | while read -r f; do
        cmp -s "$f" "$work/again-$arch/package/stage/$f" || echo "${f#./}"
      done)
      fail "$file differs between two builds of the same sources; files: ${differ:-none}"
    fi
  done
  echo "package: a second builder (umask 002, TZ, locale, folders) gives the same $name.zip and .msi"
}

package_zip() {
  # The build's date as the build works it out, for both builds alike
  # (the second one's copy has no git to ask).
  release_info
  export SOURCE_DATE_EPOCH=$QPI_SOURCE_DATE_EPOCH
  local arch preset triple wine_arch pe_format lld_machine llvm_machine
  local clang_target bits version name build zip msi prefix
  # Making a prefix takes Wine a minute, mostly waiting: both are made
  # while the packages build (scripts/wine-run.sh makes each once).
  local booters=()
  for arch in x86 x64; do
    windows_arch "$arch"
    wine_in cmd /c exit >/dev/null 2>&1 &
    booters+=($!)
  done
  for arch in x86 x64; do
    windows_arch "$arch"
    cmake --workflow --preset "$preset" --fresh
    check_windows_contents "$arch"
    check_msi_tables "$arch"
    check_windows_consumers "$arch"
    check_msi_install "$arch"
    check_msi_elsewhere "$arch"
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    check_windows_repeat "$arch"
  done
  wait "${booters[@]}" || true
  . scripts/package/bindings.sh && check_bindings # examples/bindings/, built and run
}
