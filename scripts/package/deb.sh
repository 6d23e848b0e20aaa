# The Linux packages: the source package and its binary packages, built by
# dpkg-buildpackage from the release tarball, then held to a list of named
# checks, each of which can be run on its own:
#
#   scripts/package.sh deb                 every check
#   scripts/package.sh deb lintian docs    the packages built, those checks
#
# Sourced by scripts/package.sh after scripts/package/common.sh, which
# defines fail, same_list, check_lookup and release_info; package.sh then
# sources deb-root.sh with the checks that install the packages. Nothing
# here touches the machine's own package database or /usr: what is
# installed is installed into a scratch dpkg root under $work.

deb_checks=(lists relations lintian elf docs unpacked symlink shlibdeps
            plain-install subproject installed autopkgtest multiarch
            reproducible)

package_deb() { # [check...]
  local checks=("$@") check
  [ ${#checks[@]} -gt 0 ] || checks=("${deb_checks[@]}")
  for check in "${checks[@]}"; do
    [[ " ${deb_checks[*]} " == *" $check "* ]] ||
      fail "unknown deb check '$check' (one of: ${deb_checks[*]})"
  done
  local before after
  before=$(deb_machine_state)
  deb_build
  for check in "${checks[@]}"; do
    echo "--- deb $check"
    "deb_${check//-/_}"
  done
  after=$(deb_machine_state)
  if [ "$after" != "$before" ]; then
    diff -u <(echo "$before") <(echo "$after") | sed -n '3,$p' >&2
    fail "the checks changed this project's packages or library directories on the machine (above)"
  fi
}

# What the checks must leave as they found it: the machine's records of
# this project's own packages, and its library directories of every
# architecture. Other programs may install what they like meanwhile.
deb_machine_state() {
  local name
  for name in libr-ediv32-1 libr-ediv32-dev qpi-info; do
    dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Status}\n' \
      "$name" "$name-dbgsym" 2>/dev/null || true
  done | sort
  local dir
  for dir in /usr/lib/*-linux-gnu/r_ediv32 /usr/lib/*-linux-gnu/libr_ediv32.so*; do
    [ -e "$dir" ] || [ -L "$dir" ] && ls -lR --time-style=full-iso "$dir"
  done
  true
}

# Builds the packages from the release tarball in a folder of its own, as
# a distribution does: the tarball as the .orig.tar.gz, unpacked, this
# tree's debian/ put into it, and dpkg-buildpackage with the options
# given. The builder's umask, time zone and locale come from the caller
# (its umask applies to the copies, as to a checkout); debhelper
# normalises the packages' modes and dpkg-buildpackage takes their times
# from debian/changelog.
deb_from_tarball() { # dir [dpkg-buildpackage option...]
  local dir=$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$tarball" "$dir/r-ediv32_$QPI_VERSION.orig.tar.gz"
  tar -xzf "$tarball" --no-same-permissions -C "$dir"
  cp -r debian "$dir/r_ediv32-$QPI_VERSION/"
  # The system's own tools only, as a distribution's build machine has
  # them: nothing from the caller's PATH (such as a pyenv shim) gets into
  # the build.
  (cd "$dir/r_ediv32-$QPI_VERSION" &&
    PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg-buildpackage -us -uc \
      -j"$CMAKE_BUILD_PARALLEL_LEVEL" "$@") \
    >"$dir/build.log" 2>&1 ||
    { tail -n 60 "$dir/build.log"; fail "dpkg-buildpackage $* fails in $dir (log: $dir/build.log)"; }
}

# The release tarball made as on a machine with git and gzip alone: a PATH
# of those and of the tools of Debian's essential packages, and no cmake,
# compiler or dpkg-dev.
deb_dist() {
  local bin=$work/dist-bin tool
  mkdir -p "$bin"
  for tool in bash env sh git gzip sed grep cat mkdir mktemp rm dirname \
    sha256sum wc tr head sort id nproc awk dpkg dpkg-query; do
    ln -sf "$(command -v "$tool")" "$bin/$tool"
  done
  env -i PATH="$bin" HOME="$work" LC_ALL=C scripts/package.sh dist ||
    fail "scripts/package.sh dist needs more than git and gzip (above)"
  tarball=$PWD/build/dist/r_ediv32-$QPI_VERSION.tar.gz
  [ -f "$tarball" ] || fail "scripts/package.sh dist made no $tarball"
}

# The native packages, source and binary; sets what the checks share.
deb_build() {
  release_info
  deb_dist
  version=$QPI_VERSION
  debversion=$(dpkg-parsechangelog -l debian/changelog -S Version)
  out=$PWD/build/deb
  (umask 022 && TZ=UTC deb_from_tarball "$out")
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  major=${version%%.*}
  soname=libr_ediv32.so.$major
  runtime=libr-ediv32-$major
  arch=$(dpkg --print-architecture)
  changes=$out/r-ediv32_${debversion}_$arch.changes
  objdir=$out/r_ediv32-$version/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
  declare -gA deb dbgsym
  local name
  for name in "$runtime" libr-ediv32-dev qpi-info; do
    deb[$name]=$out/${name}_${debversion}_$arch.deb
    [ -f "${deb[$name]}" ] || fail "no package ${deb[$name]}"
  done
  for name in "$runtime" qpi-info; do
    dbgsym[$name]=$out/$name-dbgsym_${debversion}_$arch.deb
    [ -f "${dbgsym[$name]}" ] || fail "no package ${dbgsym[$name]}"
  done
  [ "$(ls "$out"/*.deb | wc -l)" -eq 5 ] || fail "more than five packages in $out"
  deb_build_tests "$out/build.log"
  root=
}

# The suites that need neither a scheduler nor Wine ran in the build
# (dh_auto_test) and passed, and no other did.
deb_build_tests() { # build-log
  local ran
  ran=$(sed -n 's/^.*Test *#[0-9]*: \([^ ]*\) \.*  *Passed.*$/\1/p' "$1" | sort | tr '\n' ' ')
  [ "$ran" = "caller_tests unit_tests " ] ||
    fail "the build ran ${ran:-no test}, not unit_tests and caller_tests (log: $1)"
  grep -q '^100% tests passed' "$1" || fail "a build-time test failed (log: $1)"
}

# The packages unpacked into one tree, once.
deb_unpack() {
  [ -z "$root" ] || return 0
  root=$work/root
  local name
  for name in "${!deb[@]}"; do dpkg-deb -x "${deb[$name]}" "$root"; done
  libdir=$root/usr/lib/$multiarch
  real=$libdir/r_ediv32/libr_ediv32.so.$version
}

field() { dpkg-deb -f "${deb[$1]}" "$2"; }

# The files of each package; the library's directory is in the runtime
# package, and empty: the description files in it are the administrator's.
# Each -dbgsym holds the debugging symbols of its package's ELF files.
deb_lists() {
  local lib=./usr/lib/$multiarch docs=./usr/share/doc name
  cat >"$work/$runtime.expected" <<LIST
$lib/$soname -> r_ediv32/libr_ediv32.so.$version
$lib/r_ediv32/
$lib/r_ediv32/$soname -> libr_ediv32.so.$version
$lib/r_ediv32/libr_ediv32.so.$version
$docs/$runtime/README.Debian
$docs/$runtime/changelog.Debian.gz
$docs/$runtime/changelog.gz
$docs/$runtime/copyright
$docs/$runtime/examples/Q_P00001.DAT
$docs/$runtime/examples/Q_P00002.DAT
./usr/share/lintian/overrides/$runtime
LIST
  cat >"$work/libr-ediv32-dev.expected" <<LIST
./usr/include/r_ediv32.h
$lib/cmake/r_ediv32/r_ediv32Config.cmake
$lib/cmake/r_ediv32/r_ediv32ConfigVersion.cmake
$lib/libr_ediv32.so -> r_ediv32/libr_ediv32.so.$version
$lib/pkgconfig/r_ediv32.pc
$docs/libr-ediv32-dev/changelog.Debian.gz
$docs/libr-ediv32-dev/changelog.gz
$docs/libr-ediv32-dev/copyright
./usr/share/lintian/overrides/libr-ediv32-dev
./usr/share/man/man3/QPI_GetInfo.3.gz
LIST
  cat >"$work/qpi-info.expected" <<LIST
./usr/bin/qpi-info
$docs/qpi-info/README.md.gz
$docs/qpi-info/changelog.Debian.gz
$docs/qpi-info/changelog.gz
$docs/qpi-info/copyright
./usr/share/lintian/overrides/qpi-info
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
  local ids
  for name in "${!dbgsym[@]}"; do
    ids=$(dpkg-deb -c "${dbgsym[$name]}" | grep -c '/usr/lib/debug/\.build-id/.*\.debug$' || true)
    [ "$ids" -ge 1 ] || fail "$name-dbgsym holds no debugging symbols"
  done
}

# Relations: the library wants what dpkg-shlibdeps found, never libcups2
# (it speaks to CUPS itself); the development files and the tool want
# exactly this build's library (the tool loads it at run time).
deb_relations() {
  local name member
  ! field "$runtime" Depends | grep -q 'libcups' ||
    fail "$runtime depends on libcups: $(field "$runtime" Depends)"
  field "$runtime" Depends | grep -q 'libc6' ||
    fail "$runtime lost the dependencies dpkg-shlibdeps finds"
  for name in "$runtime" libr-ediv32-dev; do
    [ "$(field "$name" Multi-Arch)" = same ] || fail "$name is not Multi-Arch: same"
  done
  for name in libr-ediv32-dev qpi-info; do
    field "$name" Depends | grep -qF "$runtime (= $debversion)" ||
      fail "$name does not depend on $runtime (= $debversion): $(field "$name" Depends)"
  done
  dpkg-deb --ctrl-tarfile "${deb[$runtime]}" | tar -t | sort >"$work/control.actual"
  for member in shlibs symbols triggers; do
    grep -qx "./$member" "$work/control.actual" || fail "$runtime has no $member file"
  done
  grep -qx 'activate-noawait ldconfig' <<<"$(dpkg-deb --info "${deb[$runtime]}" triggers)" ||
    fail "$runtime does not trigger ldconfig"
}

# lintian on the source package and every binary package, every tag shown
# (pedantic, informational and experimental ones too): an error or a
# warning fails, and so does any note but ldconfig-escape (the links in
# the linker's path lead to the library's own directory), which
# doc/packaging.md names as the one that remains. A tag this packaging
# cannot avoid is overridden, with its reason, in debian/.
deb_lintian() {
  lintian_notes "$changes"
}

lintian_notes() { # changes
  local report=$work/lintian-${1##*/}.txt
  lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
    --fail-on error,warning "$1" >"$report" 2>&1 ||
    { cat "$report"; fail "lintian finds errors or warnings in ${1##*/} (see above)"; }
  cat "$report"
  local notes
  notes=$(grep -E '^[A-Z]: ' "$report" | grep -v '^[A-Z]: [^ ]*: ldconfig-escape ' || true)
  [ -z "$notes" ] ||
    fail "lintian leaves notes beyond ldconfig-escape in ${1##*/} (above): fix them, or override each in debian/ with its reason"
}

# The library and the tool as ELF files: exports, SONAME, hardening and
# stripping.
deb_elf() {
  deb_unpack
  # lintian judges only libraries in the linker's path; this one lies in
  # its own directory, so its symbols file is held against it here, where
  # it really lies: the exports are exactly the ones the file lists, and
  # those of res/exports.txt, each since its version.
  dpkg-deb --info "${deb[$runtime]}" symbols >"$work/symbols"
  mkdir -p "$work/gensymbols/debian"
  (cd "$work/gensymbols" &&
    dpkg-gensymbols -q -c4 -p"$runtime" -v"$version" -P"$root" -e"$real" \
      -I"$work/symbols" -O"$work/symbols.generated") ||
    fail "the symbols file does not match the library's exports"
  diff <(grep '^ ' "$work/symbols" | sed 's/^ \(.*\)@Base /\1 /' | sort) \
    <(grep -v '^#' res/exports.txt | awk 'NF { print $1, $4 }' | sort) ||
    fail "debian/$runtime.symbols and res/exports.txt name other exports (above)"
  grep -qF "[$soname]" <<<"$(readelf -d "$real")" || fail "the library's SONAME is not $soname"
  # Built with dpkg-buildflags' hardening (hardening=+all: read-only
  # relocations, bound now, a position-independent program) and stripped
  # by dh_strip: no .comment, no .note.
  local elf
  # (The listings are read whole: grep -q would stop them midway.)
  for elf in "$real" "$root/usr/bin/qpi-info"; do
    grep -q GNU_RELRO <<<"$(readelf -lW "$elf")" || fail "$(basename "$elf") has no RELRO"
    grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$(readelf -dW "$elf")" ||
      fail "$(basename "$elf") is not bound now"
    grep -q '__stack_chk_fail' <<<"$(readelf -sW --dyn-syms "$elf")" ||
      fail "$(basename "$elf") has no stack protector"
    if grep -Eq ' \.(comment|note|debug_info) ' <<<"$(readelf -SW "$elf")"; then
      fail "$(basename "$elf") keeps a .comment, .note or .debug_info section"
    fi
  done
  grep -q 'Type: *DYN' <<<"$(readelf -hW "$root/usr/bin/qpi-info")" ||
    fail "qpi-info is not position-independent"
  # devscripts' hardening-check agrees. Control-flow protection (IBT,
  # SHSTK) is left out: no program linked on Debian 12 has it, since the C
  # library's crti.o and crtn.o lack the property, and dpkg-buildflags
  # asks for it only from Debian 13 on.
  hardening-check --nocfprotection "$real" "$root/usr/bin/qpi-info" ||
    fail "hardening-check finds the library or qpi-info unhardened (above)"
}

# The manual pages name this version and point further; the changelogs are
# sound gzip; the README links to nothing that is not there; the copyright
# holds the licence's text.
deb_docs() {
  deb_unpack
  local page text
  for page in man1/qpi-info.1 man3/QPI_GetInfo.3 man5/qpi-descfile.5; do
    text=$(zcat "$root/usr/share/man/$page.gz")
    grep -qF "\"r_ediv32 $version\"" <<<"${text%%$'\n'*}" ||
      fail "the manual page $page does not name version $version"
    grep -q '^\.SH SEE ALSO' <<<"$text" ||
      fail "the manual page $page has no SEE ALSO"
  done
  gzip -t "$root/usr/share/doc/$runtime/changelog.gz" \
    "$root/usr/share/doc/$runtime/changelog.Debian.gz"
  zcat "$root/usr/share/doc/$runtime/changelog.gz" | head -1 | grep -qF "r_ediv32 $version " ||
    fail "the upstream changelog (NEWS) does not start with $version"
  # The tree's README, its links to the source's files made names
  # (debian/readme-links.pl): none would lead anywhere here.
  text=$(zcat "$root/usr/share/doc/qpi-info/README.md.gz")
  [ "${text%%$'\n'*}" = "$(head -1 README.md)" ] ||
    fail "qpi-info's README.md is not the tree's"
  grep -qF 'apt-get source r-ediv32' <<<"$text" ||
    fail "qpi-info's README.md does not say where the files it names are"
  ! grep -P '\]\((?![a-z]+:)' <<<"$text" ||
    fail "qpi-info's README.md links to files that are not installed (above)"
  diff <(sed -n '/^Permission/,$p' LICENSE | tr -s ' \n' '  ') \
    <(sed -n '/^ Permission/,$p' debian/copyright | sed 's/^ \.$//; s/^ //' | tr -s ' \n' '  ') \
    >/dev/null || fail "debian/copyright's licence is not the text of LICENSE"
}

# Unpacked anywhere, the tool finds the library relative to itself, and
# consumers build against the tree through pkg-config and through
# find_package(r_ediv32 CONFIG).
deb_unpacked() {
  deb_unpack
  # The library's directory holds nothing until a file is put there.
  [ -z "$(ls -A "$libdir/r_ediv32" | grep -v '^libr_ediv32\.so')" ] ||
    fail "the library's directory is not shipped empty"
  cp "$root/usr/share/doc/$runtime/examples/"*.DAT "$libdir/r_ediv32/"
  check_lookup "$example_run" "$root/usr/bin/qpi-info"
  "$root/usr/bin/qpi-info" check >/dev/null ||
    fail "qpi-info check fails on the packaged examples"
  local cflags
  cflags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$libdir/pkgconfig \
    pkg-config --cflags --libs r_ediv32) || fail "pkg-config does not find r_ediv32"
  # shellcheck disable=SC2086 # the flags are words
  cc -o "$work/consumer-pc" examples/consumer/consumer.c $cflags
  check_consumer "$example_run" env LD_LIBRARY_PATH="$libdir" "$work/consumer-pc"
  cmake -S examples/consumer -B "$work/consumer-cmake" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null ||
    fail "find_package(r_ediv32 CONFIG) fails on the unpacked tree"
  cmake --build "$work/consumer-cmake" >/dev/null
  check_consumer "$example_run" "$work/consumer-cmake/consumer"
  rm -f "$libdir/r_ediv32/"*.DAT
  echo "package: consumers build and run against the unpacked packages"
}

# A description file kept under /etc, as README.Debian says: in the
# library's directory only a symbolic link to it. The library follows the
# link; qpi-info check names the file and shows where the link leads.
deb_symlink() {
  deb_unpack
  local etc=$root/etc/r_ediv32 link=$libdir/r_ediv32/Q_P00001.DAT
  mkdir -p "$etc"
  site_file "$etc/Q_P00001.DAT" 'C:\ETC\RUN.EXE'
  ln -s "$etc/Q_P00001.DAT" "$link"
  check_lookup 'C:\ETC\RUN.EXE' "$root/usr/bin/qpi-info"
  check_consumer 'C:\ETC\RUN.EXE' env LD_LIBRARY_PATH="$libdir" "$work/consumer-pc"
  local out
  out=$("$root/usr/bin/qpi-info" check) || fail "qpi-info check fails on a linked file: $out"
  grep -q '^Q_P00001\.DAT' <<<"$out" || fail "qpi-info check does not list the linked file: $out"
  grep -qxF "Q_P00001.DAT -> $etc/Q_P00001.DAT" <<<"$out" ||
    fail "qpi-info check does not show where Q_P00001.DAT leads: $out"
  rm -f "$link"
  rm -rf "${root:?}/etc"
  echo "package: a description file linked from /etc is found and read"
}

# A program built against the unpacked library: dpkg-shlibdeps derives its
# dependency on the runtime package from the package's symbols file.
deb_shlibdeps() {
  deb_unpack
  local consumer=$work/shlibdeps
  mkdir -p "$consumer/debian/consumer/usr/bin"
  printf 'Source: consumer\n\nPackage: consumer\nArchitecture: any\n' >"$consumer/debian/control"
  local program=debian/consumer/usr/bin/consumer
  # shellcheck disable=SC2046 # the flags are words
  cc -o "$consumer/$program" examples/consumer/consumer.c $(PKG_CONFIG_SYSROOT_DIR=$root \
    PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs r_ediv32)
  # dpkg-shlibdeps asks the machine's database who owns a library; the
  # unpacked tree is not in it, so the runtime package is shown to it as
  # a package being built (-S), with its control files.
  dpkg-deb -R "${deb[$runtime]}" "$consumer/debian/$runtime"
  local deps
  deps=$(cd "$consumer" && dpkg-shlibdeps -O -S"$consumer/debian/$runtime" \
    -l"$consumer/debian/$runtime/usr/lib/$multiarch" "$program") ||
    fail "dpkg-shlibdeps fails on a consumer"
  grep -Eq "(=|, )$runtime \\(>= 1\\.0\\.0\\)" <<<"$deps" ||
    fail "dpkg-shlibdeps gives no dependency on $runtime: $deps"
  echo "package: dpkg-shlibdeps on a consumer: ${deps#shlibs:Depends=}"
}

# A plain cmake --install of the package build: every file and link it
# puts down recorded in install_manifest.txt, so that it can be undone;
# the licence and the README in the project's documentation folder, and
# none of the files only the Debian packages carry.
deb_plain_install() {
  local stage=$work/stage link
  rm -f "$objdir/install_manifest.txt"
  DESTDIR=$stage cmake --install "$objdir" >/dev/null
  for link in "$soname" libr_ediv32.so; do
    grep -qx "/usr/lib/$multiarch/$link" "$objdir/install_manifest.txt" ||
      fail "install_manifest.txt does not list /usr/lib/$multiarch/$link"
  done
  local doc=$stage/usr/share/doc
  for file in r_ediv32/LICENSE r_ediv32/README.md r_ediv32/examples/Q_P00001.DAT; do
    [ -f "$doc/$file" ] || fail "a plain install has no /usr/share/doc/$file"
  done
  local debian
  debian=$(cd "$doc" && find . -name 'README.Debian' -o -name 'changelog*.gz' -o -name copyright)
  [ -z "$debian" ] || fail "a plain install puts down the Debian files: $debian"
  [ "$(ls "$doc")" = r_ediv32 ] || fail "a plain install fills $(ls "$doc" | tr '\n' ' ')"
  echo "package: a plain install holds the licence and the README, no Debian files"
}

# A project that builds the library with add_subdirectory links the same
# target name, and gets the library alone: no tool, no demo, no tests, no
# nlohmann-json, no -Werror, and nothing of this project in its install.
deb_subproject() {
  deb_unpack
  local sub=$work/subproject
  mkdir -p "$sub"
  cp examples/consumer/consumer.c "$sub/"
  cat >"$sub/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(r_ediv32_subproject LANGUAGES C CXX)
add_subdirectory("$PWD" r_ediv32)
foreach(target qpi-info qpi_demo qpi_internal qpi_json unit_tests)
  if(TARGET \${target})
    message(FATAL_ERROR "the included project defines \${target}")
  endif()
endforeach()
if(QPI_BUILD_TESTS OR CMAKE_COMPILE_WARNING_AS_ERROR OR DEFINED QPI_NLOHMANN_JSON_INCLUDE)
  message(FATAL_ERROR "the included project builds its tests, sets -Werror or looks for nlohmann-json")
endif()
add_executable(consumer consumer.c)
target_link_libraries(consumer PRIVATE r_ediv32::r_ediv32)
install(TARGETS consumer RUNTIME DESTINATION bin)
CMAKE
  cmake -S "$sub" -B "$sub/build" -DQPI_WERROR=ON >/dev/null ||
    fail "a project cannot include this one with add_subdirectory"
  grep -q 'COMPILE_WARNING_AS_ERROR\|-Werror' "$sub/build/r_ediv32/CMakeFiles/r_ediv32.dir/flags.make" &&
    fail "the included library is built with -Werror"
  # Everything the parent builds by default, as a parent's build does.
  cmake --build "$sub/build" >/dev/null
  local built
  built=$(cd "$sub/build/r_ediv32/bin" && ls)
  [ "$built" = "$(printf '%s\n' libr_ediv32.so "$soname" "libr_ediv32.so.$version")" ] ||
    fail "the included project builds more than the library: $built"
  cp "$root/usr/share/doc/$runtime/examples/Q_P00001.DAT" "$sub/build/r_ediv32/bin/"
  check_consumer "$example_run" "$sub/build/consumer"
  DESTDIR=$sub/stage cmake --install "$sub/build" --prefix /opt/parent >/dev/null
  local installed
  installed=$(cd "$sub/stage" && find . ! -type d | sort)
  [ "$installed" = ./opt/parent/bin/consumer ] ||
    fail "the parent's install holds more than its own program: $installed"
  echo "package: a project that includes this one with add_subdirectory gets the library alone"
}

# Runs a consumer program and checks that the library answered from
# Q_P00001.DAT with the run entry given.
check_consumer() { # run-entry command...
  local want=$1 out
  shift
  out=$("$@" Office "$driver") || fail "the consumer $* failed: $out"
  [ "$out" = "Q_P00001.DAT $want" ] || fail "the consumer printed: $out"
}

# A description file for the example printer with values of its own,
# written as an administrator would.
site_file() { # path run-entry
  printf '%s\r\n' '; Written by the administrator.' '[Install]' \
    "DRVNAME=$driver" "REGENTER=\"Q_PRUN\",\"$2\"" \
    'REGENTER="Q_PENV","C:\SITE\ENV"' 'REGENTER="Q_PTMS","45"' \
    'REGENTER="Q_PRCV","SITERECV.DLL"' >"$1"
}
