# The Linux packages: the source package and its binary packages, built by
# dpkg-buildpackage from the release tarball, then held to a list of named
# checks, each of which can be run on its own:
#
#   scripts/package.sh deb                 every check
#   scripts/package.sh deb lintian docs    the packages built, those checks
#
# Sourced by scripts/package.sh, which defines fail, same_list,
# check_lookup, release_info and package_dist. Nothing here touches the
# machine's own package database or /usr: what is installed is installed
# into a scratch dpkg root under $work.

deb_checks=(lists relations lintian elf docs unpacked symlink shlibdeps
            plain-install subproject installed multiarch reproducible)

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

# The native packages, source and binary; sets what the checks share.
deb_build() {
  package_dist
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
  root=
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

# lintian on the source package and every binary package: an error or a
# warning fails; the rest (pedantic, informational) is shown.
deb_lintian() {
  lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
    --fail-on error,warning "$changes" ||
    fail "lintian finds errors or warnings (see above)"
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

# A dpkg root of its own: an empty database that knows the architectures
# of the packages given, and the machine's own records of those packages,
# which the library's packages depend on (their files are not needed), so
# that dpkg checks the dependencies for real.
deb_scratch_root() { # dir package:arch...
  local dir=$1 pkg a
  shift
  local admin=$dir/var/lib/dpkg
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  : >"$admin/status"
  : >"$admin/available"
  for pkg in "$@"; do
    a=${pkg#*:}
    if [ "$a" != "$(dpkg --print-architecture)" ] &&
      ! dpkg --root="$dir" --print-foreign-architectures | grep -qx "$a"; then
      dpkg --root="$dir" --add-architecture "$a"
    fi
    { dpkg-query -s "$pkg" 2>/dev/null && echo; } >>"$admin/status" ||
      fail "$pkg is not installed here; scripts/install-deps.sh package installs it"
    # Their file lists, empty: no file of theirs is in this root.
    : >"$admin/info/$pkg.list"
  done
}

# The administrator's file in the scratch root: there, unchanged (bytes and
# mode), and owned by no package.
admin_file_intact() { # step
  [ -f "$admin" ] || fail "$1: the administrator's file is gone"
  [ "$(sha256sum "$admin")" = "$admin_sum" ] || fail "$1: the administrator's file was changed"
  [ "$(stat -c %a "$admin")" = 640 ] || fail "$1: the administrator's file changed its mode"
  if dpkg-query --root="$sroot" -S "/usr/lib/$multiarch/r_ediv32/Q_P00001.DAT" >/dev/null 2>&1; then
    fail "$1: a package owns the administrator's file"
  fi
}

# The same packages under a later version, as the next release's would be.
deb_next_packages() { # version -> prints the packages' paths
  local next=$1 file tree
  mkdir -p "$work/upgrade"
  for file in "${deb[@]}"; do
    tree=$work/upgrade/$(basename "$file" .deb)
    dpkg-deb -R "$file" "$tree"
    sed -i -e "s/^Version: .*/Version: $next/" \
      -e "s/(= $debversion)/(= $next)/g" "$tree/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$tree" "$tree.deb" >/dev/null
    echo "$tree.deb"
  done
}

# The packages installed with dpkg into a scratch root over a library
# directory that already holds an administrator's description file,
# upgraded, removed and purged; the file keeps its bytes through every
# step, and the lookups answer from it.
deb_installed() {
  sroot=$work/installed
  local needs=(libc6 libgcc-s1 libstdc++6)
  deb_scratch_root "$sroot" "${needs[@]/%/:$arch}"
  local dpkg=(dpkg --root="$sroot" --force-not-root --force-script-chrootless)
  local tool=$sroot/usr/bin/qpi-info site='C:\SITE\RUN.EXE'
  admin=$sroot/usr/lib/$multiarch/r_ediv32/Q_P00001.DAT
  mkdir -p "${admin%/*}"
  # Named like the first example, with values of its own: the package's
  # example must neither replace it nor answer in its place.
  site_file "$admin" "$site"
  chmod 640 "$admin"
  admin_sum=$(sha256sum "$admin")

  "${dpkg[@]}" -i "${deb[@]}" >/dev/null || fail "dpkg cannot install the packages"
  admin_file_intact install
  check_lookup "$site" "$tool"
  # Through the link a program loads by SONAME, the library still finds
  # the description files in its own directory.
  check_lookup "$site" "$tool" --library "$sroot/usr/lib/$multiarch/$soname"
  local page
  if [ -x /usr/bin/man ]; then
    for page in "1 qpi-info" "3 QPI_GetInfo" "5 qpi-descfile"; do
      # shellcheck disable=SC2086 # section and name
      MANPATH=$sroot/usr/share/man man -w $page >/dev/null 2>&1 || fail "man does not find $page"
    done
  fi

  local next=$debversion+upgrade1 upgraded
  mapfile -t upgraded < <(deb_next_packages "$next")
  "${dpkg[@]}" -i "${upgraded[@]}" >/dev/null || fail "dpkg cannot upgrade the packages"
  [ "$(dpkg-query --root="$sroot" -W -f='${Version}' "$runtime")" = "$next" ] ||
    fail "the upgrade did not happen"
  admin_file_intact upgrade
  check_lookup "$site" "$tool"

  # (dpkg warns that the library's directory stays: it holds the file.)
  "${dpkg[@]}" -r "$runtime" libr-ediv32-dev qpi-info >/dev/null 2>&1
  admin_file_intact remove
  "${dpkg[@]}" -P "$runtime" libr-ediv32-dev qpi-info >/dev/null 2>&1
  admin_file_intact purge
  [ -e "$sroot/usr/lib/$multiarch/$soname" ] && fail "the purge left /usr/lib/$multiarch/$soname"
  echo "package: installed over, upgraded and purged; the administrator's file never changed"
}

# The library's packages for i386, cross-built with dpkg-buildpackage
# -ai386 (and the build profile pkg.r-ediv32.libonly) from the same tarball, installed beside the native ones in one
# dpkg root (dpkg refuses if a shared file under /usr/share differs), and
# a 32-bit and a 64-bit program each find the description file in their
# own library's directory.
deb_multiarch() {
  local foreign=i386 fmulti=i386-linux-gnu
  [ "$arch" = amd64 ] || { echo "package: multiarch is checked on amd64 only"; return 0; }
  local fout=$PWD/build/deb-$foreign name
  # The library's packages alone (the profile leaves qpi-info out).
  (umask 022 && TZ=UTC deb_from_tarball "$fout" -a"$foreign" -B -Ppkg.r-ediv32.libonly)
  local fdebs=()
  for name in "$runtime" libr-ediv32-dev; do
    fdebs+=("$fout/${name}_${debversion}_$foreign.deb")
    [ -f "${fdebs[-1]}" ] || fail "no package ${fdebs[-1]}"
    [ "$(dpkg-deb -f "${fdebs[-1]}" Architecture)" = "$foreign" ] ||
      fail "${fdebs[-1]} is not for $foreign"
  done
  lintian --pedantic --fail-on error,warning "$fout/r-ediv32_${debversion}_$foreign.changes" ||
    fail "lintian finds errors or warnings in the $foreign packages (see above)"
  local mroot=$work/multiarch
  deb_scratch_root "$mroot" libc6:"$arch" libc6:"$foreign"
  dpkg --root="$mroot" --force-not-root --force-script-chrootless -i \
    "${deb[$runtime]}" "${deb[libr-ediv32-dev]}" "${fdebs[@]}" >/dev/null ||
    fail "the $arch and $foreign packages do not install side by side"
  [ "$(dpkg-query --root="$mroot" -W -f='${db:Status-Status} ' "$runtime:$arch" \
    "$runtime:$foreign" libr-ediv32-dev:"$arch" libr-ediv32-dev:"$foreign")" = \
    'installed installed installed installed ' ] || fail "not all four packages are installed"
  # One description file per library directory, each with its own value.
  local m dir
  for m in "$multiarch" "$fmulti"; do
    dir=$mroot/usr/lib/$m/r_ediv32
    [ -e "$dir/libr_ediv32.so.$version" ] || fail "no library in /usr/lib/$m/r_ediv32"
    site_file "$dir/Q_P00001.DAT" "C:\\$m\\RUN.EXE"
  done
  local cc64=cc cc32=i686-linux-gnu-gcc bits c
  for bits in 64 32; do
    if [ $bits = 64 ]; then m=$multiarch; c=$cc64; else m=$fmulti; c=$cc32; fi
    # shellcheck disable=SC2046 # the flags are words
    "$c" -o "$work/consumer$bits" examples/consumer/consumer.c \
      $(PKG_CONFIG_SYSROOT_DIR=$mroot PKG_CONFIG_LIBDIR=$mroot/usr/lib/$m/pkgconfig \
        pkg-config --cflags --libs r_ediv32) || fail "no $bits-bit consumer builds"
    check_consumer "C:\\$m\\RUN.EXE" env LD_LIBRARY_PATH="$mroot/usr/lib/$m" "$work/consumer$bits"
  done
  echo "package: the $arch and $foreign library packages install side by side; each program reads its own directory"
}

# A second build of the same tarball by another builder: another umask,
# time zone, locale and build path (reprotest's variations). Every binary
# package, the debugging symbols' too, is the same bytes. (The source
# package's debian.tar.xz keeps the modes of the builder's debian/, as
# dpkg-source takes them; it is not compared.)
deb_reproducible() {
  local other=$work/elsewhere/a/much/longer/path
  (umask 002 && export TZ=KIT-14 LANG=C.UTF-8 LC_ALL=C.UTF-8 &&
    deb_from_tarball "$other")
  local file differ=0
  for file in "$out"/*.deb; do
    if ! cmp -s "$file" "$other/${file##*/}"; then
      echo "package: ${file##*/} differs between two builders" >&2
      diffoscope "$file" "$other/${file##*/}" >&2 || true
      differ=1
    fi
  done
  [ $differ = 0 ] || fail "two builds of the same tarball are not the same bytes (above)"
  echo "package: a second builder (umask 002, TZ, locale, path) gives byte-identical packages"
}
