# The three Linux packages: built, checked unpacked and, as root, installed.
# Sourced by scripts/package.sh, which defines fail, same_list, check_lookup.

package_deb() {
  local multiarch
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  # A distribution's flags (hardening included), as its package build
  # takes them; a fresh configure, so that they are used.
  (
    export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
    CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
    export CFLAGS CXXFLAGS LDFLAGS
    rm -f build/package-deb/package/*.deb
    cmake --workflow --preset package-deb --fresh
  )
  local out=build/package-deb/package
  # The library's file names carry the version project() gives.
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build/package-deb/CMakeCache.txt)
  [ -n "$version" ] || fail "no project version in build/package-deb"
  local major=${version%%.*}
  local soname=libr_ediv32.so.$major
  local runtime=libr-ediv32-$major
  local arch
  arch=$(dpkg --print-architecture)
  local lib=./usr/lib/$multiarch
  declare -A deb
  local name
  for name in "$runtime" libr-ediv32-dev qpi-info; do
    deb[$name]=$out/${name}_${version}_$arch.deb
    [ -f "${deb[$name]}" ] || fail "no package ${deb[$name]}"
  done
  [ "$(ls "$out"/*.deb | wc -l)" -eq 3 ] || fail "more than three packages in $out"

  # The library's directory is in the runtime package, and empty: the
  # description files in it are the administrator's.
  local docs=./usr/share/doc
  cat >"$work/$runtime.expected" <<LIST
$lib/$soname -> r_ediv32/libr_ediv32.so.$version
$lib/r_ediv32/
$lib/r_ediv32/$soname -> libr_ediv32.so.$version
$lib/r_ediv32/libr_ediv32.so.$version
$docs/$runtime/README.Debian
$docs/$runtime/changelog.gz
$docs/$runtime/copyright
$docs/$runtime/examples/Q_P00001.DAT
$docs/$runtime/examples/Q_P00002.DAT
LIST
  cat >"$work/libr-ediv32-dev.expected" <<LIST
./usr/include/r_ediv32.h
$lib/cmake/r_ediv32/r_ediv32Config.cmake
$lib/cmake/r_ediv32/r_ediv32ConfigVersion.cmake
$lib/libr_ediv32.so -> r_ediv32/libr_ediv32.so.$version
$lib/pkgconfig/r_ediv32.pc
$docs/libr-ediv32-dev/changelog.gz
$docs/libr-ediv32-dev/copyright
./usr/share/man/man3/QPI_GetInfo.3.gz
LIST
  cat >"$work/qpi-info.expected" <<LIST
./usr/bin/qpi-info
$docs/qpi-info/README.md
$docs/qpi-info/changelog.gz
$docs/qpi-info/copyright
./usr/share/man/man1/qpi-info.1.gz
./usr/share/man/man5/qpi-descfile.5.gz
LIST
  for name in "${!deb[@]}"; do
    # Files and links, and the library's directory, which must be there
    # although empty.
    dpkg-deb -c "${deb[$name]}" |
      awk '$1 !~ /^d/ || $6 ~ /\/lib\/[^\/]+\/r_ediv32\/$/ { $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' |
      sort >"$work/$name.actual"
    same_list "$work/$name.expected" "$work/$name.actual"
  done

  # Relations: the library states libcups2 (it may load it at run time,
  # unseen by dpkg-shlibdeps) besides what dpkg-shlibdeps found; the
  # development files and the tool want exactly this build's library.
  field() { dpkg-deb -f "${deb[$1]}" "$2"; }
  field "$runtime" Depends | grep -Eq '(^|, )libcups2($|,| )' ||
    fail "$runtime does not depend on libcups2: $(field "$runtime" Depends)"
  field "$runtime" Depends | grep -q 'libc6' ||
    fail "$runtime lost the dependencies dpkg-shlibdeps finds"
  [ "$(field "$runtime" Multi-Arch)" = same ] || fail "$runtime is not Multi-Arch: same"
  for name in libr-ediv32-dev qpi-info; do
    field "$name" Depends | grep -qF "$runtime (= $version)" ||
      fail "$name does not depend on $runtime (= $version): $(field "$name" Depends)"
  done
  dpkg-deb --ctrl-tarfile "${deb[$runtime]}" | tar -t | sort >"$work/control.actual"
  for member in shlibs symbols triggers; do
    grep -qx "./$member" "$work/control.actual" || fail "$runtime has no $member file"
  done
  grep -qx 'activate-noawait ldconfig' <<<"$(dpkg-deb --info "${deb[$runtime]}" triggers)" ||
    fail "$runtime does not trigger ldconfig"

  # lintian on every package: an error or a warning fails; the rest
  # (pedantic, informational) is shown.
  lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
    --fail-on error,warning "${deb[@]}" ||
    fail "lintian finds errors or warnings (see above)"

  local root=$work/root
  for name in "${!deb[@]}"; do dpkg-deb -x "${deb[$name]}" "$root"; done
  local libdir=$root/usr/lib/$multiarch
  local real=$libdir/r_ediv32/libr_ediv32.so.$version

  # lintian judges only libraries in the linker's path; this one lies in
  # its own directory, so its symbols file is held against it here, where
  # it really lies: the exports are exactly the ones the file lists.
  dpkg-deb --info "${deb[$runtime]}" symbols >"$work/symbols"
  mkdir -p "$work/gensymbols/debian"
  (cd "$work/gensymbols" &&
    dpkg-gensymbols -q -c4 -p"$runtime" -v"$version" -P"$root" -e"$real" \
      -I"$work/symbols" -O"$work/symbols.generated") ||
    fail "the symbols file does not match the library's exports"
  grep -qF "[$soname]" <<<"$(readelf -d "$real")" || fail "the library's SONAME is not $soname"
  # Built with dpkg-buildflags' hardening (hardening=+all: read-only
  # relocations, bound now, a position-independent program) and stripped
  # as dh_strip strips: no .comment, no .note.
  local elf
  # (The listings are read whole: grep -q would stop them midway.)
  for elf in "$real" "$root/usr/bin/qpi-info"; do
    grep -q GNU_RELRO <<<"$(readelf -lW "$elf")" || fail "$(basename "$elf") has no RELRO"
    grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$(readelf -dW "$elf")" ||
      fail "$(basename "$elf") is not bound now"
    grep -q '__stack_chk_fail' <<<"$(readelf -sW --dyn-syms "$elf")" ||
      fail "$(basename "$elf") has no stack protector"
  done
  grep -q 'Type: *DYN' <<<"$(readelf -hW "$root/usr/bin/qpi-info")" ||
    fail "qpi-info is not position-independent"
  for elf in "$real" "$root/usr/bin/qpi-info"; do
    if grep -Eq ' \.(comment|note) ' <<<"$(readelf -SW "$elf")"; then
      fail "$(basename "$elf") keeps a .comment or .note section"
    fi
  done
  for page in man1/qpi-info.1 man3/QPI_GetInfo.3 man5/qpi-descfile.5; do
    local text
    text=$(zcat "$root/usr/share/man/$page.gz")
    grep -qF "\"r_ediv32 $version\"" <<<"${text%%$'\n'*}" ||
      fail "the manual page $page does not name version $version"
    grep -q '^\.SH SEE ALSO' <<<"$text" ||
      fail "the manual page $page has no SEE ALSO"
  done
  gzip -t "$root/usr/share/doc/$runtime/changelog.gz"

  # Unpacked anywhere, the tool finds the library relative to itself; the
  # library's directory holds nothing until a file is put there.
  [ -z "$(ls -A "$libdir/r_ediv32" | grep -v '^libr_ediv32\.so')" ] ||
    fail "the library's directory is not shipped empty"
  cp "$root/usr/share/doc/$runtime/examples/"*.DAT "$libdir/r_ediv32/"
  check_lookup "$root/usr/bin/qpi-info"
  "$root/usr/bin/qpi-info" check >/dev/null ||
    fail "qpi-info check fails on the packaged examples"

  # Consumers built against the unpacked tree: through pkg-config, and
  # through find_package(r_ediv32 CONFIG).
  local cflags
  cflags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$libdir/pkgconfig \
    pkg-config --cflags --libs r_ediv32) || fail "pkg-config does not find r_ediv32"
  # shellcheck disable=SC2086 # the flags are words
  cc -o "$work/consumer-pc" examples/consumer/consumer.c $cflags
  check_consumer env LD_LIBRARY_PATH="$libdir" "$work/consumer-pc"
  cmake -S examples/consumer -B "$work/consumer-cmake" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null ||
    fail "find_package(r_ediv32 CONFIG) fails on the unpacked tree"
  cmake --build "$work/consumer-cmake" >/dev/null
  check_consumer "$work/consumer-cmake/consumer"
  echo "package: consumers build and run against the unpacked packages"

  # cmake --install records every file and link it puts down, so that the
  # install can be undone from install_manifest.txt.
  rm -f build/package-deb/install_manifest.txt
  DESTDIR=$work/stage cmake --install build/package-deb >/dev/null
  local link
  for link in "$soname" libr_ediv32.so; do
    grep -qx "/usr/lib/$multiarch/$link" build/package-deb/install_manifest.txt ||
      fail "install_manifest.txt does not list /usr/lib/$multiarch/$link"
  done

  # A project that builds the library with add_subdirectory links the
  # same target name, and gets neither the tests nor -Werror.
  mkdir -p "$work/subproject"
  cp examples/consumer/consumer.c "$work/subproject/"
  cat >"$work/subproject/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(r_ediv32_subproject LANGUAGES C CXX)
add_subdirectory("$PWD" r_ediv32)
if(QPI_BUILD_TESTS OR CMAKE_COMPILE_WARNING_AS_ERROR OR TARGET unit_tests)
  message(FATAL_ERROR "the included project builds its tests or sets -Werror")
endif()
add_executable(consumer consumer.c)
target_link_libraries(consumer PRIVATE r_ediv32::r_ediv32)
CMAKE
  cmake -S "$work/subproject" -B "$work/subproject/build" -DQPI_WERROR=ON >/dev/null ||
    fail "a project cannot include this one with add_subdirectory"
  grep -q 'COMPILE_WARNING_AS_ERROR\|-Werror' "$work/subproject/build/r_ediv32/CMakeFiles/r_ediv32.dir/flags.make" &&
    fail "the included library is built with -Werror"
  cmake --build "$work/subproject/build" --target consumer >/dev/null
  cp "$root/usr/share/doc/$runtime/examples/Q_P00001.DAT" "$work/subproject/build/r_ediv32/bin/"
  check_consumer "$work/subproject/build/consumer"
  echo "package: a project that includes this one with add_subdirectory builds and runs"

  if [ "$(id -u)" -eq 0 ]; then
    deb_installed "$version" "$runtime" "$multiarch" "$soname" "${deb[@]}"
  else
    echo "package: not root; the packages were checked unpacked, not installed"
  fi
}

# Runs a consumer program and checks that the library answered.
check_consumer() { # command...
  local out
  out=$("$@" Office "$driver") || fail "the consumer $* failed: $out"
  [ "$out" = 'Q_P00001.DAT C:\QPRINT\NWRUN.EXE' ] || fail "the consumer printed: $out"
}

# As root: the packages installed over a library directory that already
# holds an administrator's description file, upgraded and purged; the file
# keeps its bytes through every step. Then the installed tool, and
# dpkg-shlibdeps on a program built against the installed library.
deb_installed() { # version runtime-package multiarch soname deb...
  local version=$1 runtime=$2 multiarch=$3 soname=$4
  shift 4
  local debs=("$@")
  # Globals: the clean-up on exit needs them.
  packages=("$runtime" libr-ediv32-dev qpi-info)
  local pkg
  for pkg in "${packages[@]}"; do
    if dpkg-query -W "$pkg" >/dev/null 2>&1; then
      fail "$pkg is installed already; not touching it"
    fi
  done
  live=/usr/lib/$multiarch/r_ediv32
  if [ -e "$live" ]; then
    fail "$live exists already; not touching it"
  fi
  admin=$live/Q_P00001.DAT
  mkdir -p "$live"
  # Named like the first example, with values of its own: the package's
  # example must neither replace it nor answer in its place.
  printf '%s\r\n' '; Written by the administrator.' '[Install]' \
    "DRVNAME=$driver" 'REGENTER="Q_PRUN","C:\SITE\RUN.EXE"' \
    'REGENTER="Q_PENV","C:\SITE\ENV"' 'REGENTER="Q_PTMS","45"' \
    'REGENTER="Q_PRCV","SITERECV.DLL"' >"$admin"
  chmod 640 "$admin"
  local sum
  sum=$(sha256sum "$admin")
  cleanup_installed() {
    dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
    rm -f "$admin"
    rmdir "$live" 2>/dev/null || true
  }
  trap 'cleanup_installed; rm -rf "$work"' EXIT
  admin_file_intact() { # step
    [ -f "$admin" ] || fail "$1: the administrator's file is gone"
    [ "$(sha256sum "$admin")" = "$sum" ] || fail "$1: the administrator's file was changed"
    [ "$(stat -c %a "$admin")" = 640 ] || fail "$1: the administrator's file changed its mode"
    if dpkg -S "$admin" >/dev/null 2>&1; then
      fail "$1: a package owns $admin"
    fi
  }
  site_lookup() { # command...
    local out
    out=$("$@" lookup Office --driver "$driver" | tr -d '\r') ||
      fail "qpi-info lookup failed: $out"
    grep -qx 'pRunEntry  C:\\SITE\\RUN.EXE' <<<"$out" ||
      fail "the lookup did not answer from the administrator's file: $out"
  }

  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]/#/$PWD/}" >/dev/null
  admin_file_intact install
  site_lookup /usr/bin/qpi-info
  # Through the link a program loads by SONAME, the library still finds
  # the description files in its own directory.
  site_lookup /usr/bin/qpi-info --library "/usr/lib/$multiarch/$soname"
  if [ -x /usr/bin/man ]; then
    for page in "1 qpi-info" "3 QPI_GetInfo" "5 qpi-descfile"; do
      # shellcheck disable=SC2086 # section and name
      man -w $page >/dev/null 2>&1 || fail "man does not find $page"
    done
  fi

  # A program built against the installed library: dpkg-shlibdeps derives
  # its dependency on the runtime package from the symbols file.
  local consumer=$work/shlibdeps
  mkdir -p "$consumer/debian/consumer/usr/bin"
  printf 'Source: consumer\n\nPackage: consumer\nArchitecture: any\n' >"$consumer/debian/control"
  local program=debian/consumer/usr/bin/consumer
  # shellcheck disable=SC2046 # the flags are words
  cc -o "$consumer/$program" examples/consumer/consumer.c $(pkg-config --cflags --libs r_ediv32)
  local out
  out=$("$consumer/$program" Office "$driver") || fail "the installed consumer failed: $out"
  [ "$out" = 'Q_P00001.DAT C:\SITE\RUN.EXE' ] || fail "the installed consumer printed: $out"
  local deps
  deps=$(cd "$consumer" && dpkg-shlibdeps -O "$program") || fail "dpkg-shlibdeps fails on a consumer"
  grep -Eq "(=|, )$runtime \\(>= 1\\.0\\.0\\)" <<<"$deps" ||
    fail "dpkg-shlibdeps gives no dependency on $runtime: $deps"
  echo "package: dpkg-shlibdeps on a consumer: ${deps#shlibs:Depends=}"

  # An upgrade: the same packages under a later version.
  local next=$version+upgrade1 upgraded=() deb
  mkdir -p "$work/upgrade"
  for deb in "${debs[@]}"; do
    local tree=$work/upgrade/$(basename "$deb" .deb)
    dpkg-deb -R "$deb" "$tree"
    sed -i -e "s/^Version: .*/Version: $next/" \
      -e "s/(= $version)/(= $next)/g" "$tree/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$tree" "$tree.deb" >/dev/null
    upgraded+=("$tree.deb")
  done
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${upgraded[@]}" >/dev/null
  [ "$(dpkg-query -W -f='${Version}' "$runtime")" = "$next" ] || fail "the upgrade did not happen"
  admin_file_intact upgrade
  site_lookup /usr/bin/qpi-info

  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "${packages[@]}" >/dev/null
  admin_file_intact remove
  # Nothing of the packages is left to purge but their record, if any.
  dpkg --purge "${packages[@]}" >/dev/null 2>&1
  admin_file_intact purge
  [ -e "/usr/lib/$multiarch/$soname" ] && fail "the purge left /usr/lib/$multiarch/$soname"
  cleanup_installed
  trap 'rm -rf "$work"' EXIT
  echo "package: installed over, upgraded and purged; the administrator's file never changed"
}
