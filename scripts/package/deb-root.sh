# The Linux packages' checks that install them into a dpkg root of their
# own (an install over an administrator's file, upgrade and purge; the
# autopkgtest tests; the i386 packages beside the native ones), and the
# second build that must give the same bytes.
# Sourced by scripts/package.sh after deb.sh, whose deb_build sets what
# they share.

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

# The tests of debian/tests/control (autopkgtest), each run as autopkgtest
# runs one (from the source tree, executable, AUTOPKGTEST_TMP an empty
# folder of its own, output on stderr failing it unless allow-stderr)
# against the packages installed with dpkg into a scratch root, which
# QPI_TEST_ROOT names. (autopkgtest's runners would install them on this
# machine, or need a chroot or a virtual machine.)
deb_autopkgtest() {
  local aroot=$work/autopkgtest
  local needs=(libc6 libgcc-s1 libstdc++6)
  deb_scratch_root "$aroot" "${needs[@]/%/:$arch}"
  dpkg --root="$aroot" --force-not-root --force-script-chrootless -i "${deb[@]}" >/dev/null ||
    fail "dpkg cannot install the packages"
  grep -qx 'Testsuite: autopkgtest' "$out/r-ediv32_$debversion.dsc" ||
    fail "the source package does not name its autopkgtest tests"
  # A line per test: its name, then its restrictions.
  local tests
  tests=$(awk -F': *' '/^Tests:/ { t = $2 } /^Restrictions:/ { r[t] = $2 }
    /^$/ && t { print t, r[t]; t = "" } END { if (t) print t, r[t] }' debian/tests/control)
  [ -n "$tests" ] || fail "debian/tests/control names no test"
  local name restrictions tmp status
  while read -r name restrictions; do
    tmp=$work/autopkgtest-tmp/$name
    mkdir -p "$tmp"
    status=0
    (cd "$out/r_ediv32-$version" && QPI_TEST_ROOT=$aroot AUTOPKGTEST_TMP=$tmp \
      "./debian/tests/$name") >"$tmp.out" 2>"$tmp.err" || status=$?
    cat "$tmp.out" "$tmp.err"
    [ "$status" = 0 ] || fail "the autopkgtest test $name fails ($status)"
    [[ "$restrictions" == *allow-stderr* ]] || [ ! -s "$tmp.err" ] ||
      fail "the autopkgtest test $name writes to stderr without allow-stderr"
  done <<<"$tests"
  echo "package: the autopkgtest tests $(cut -d' ' -f1 <<<"$tests" | tr '\n' ' ')pass against the installed packages"
}

# The library's packages for i386, cross-built with dpkg-buildpackage
# -ai386 (with the build profile pkg.r-ediv32.libonly, and nocheck: the
# test programs would be i386 ones) from the same tarball, held to lintian
# and hardening-check, installed beside the native ones in one dpkg root
# (dpkg refuses if a shared file under /usr/share differs), and a 32-bit
# and a 64-bit program each find the description file in their own
# library's directory.
deb_multiarch() {
  local foreign=i386 fmulti=i386-linux-gnu
  [ "$arch" = amd64 ] || { echo "package: multiarch is checked on amd64 only"; return 0; }
  local fout=$PWD/build/deb-$foreign name
  # The library's packages alone (the profile leaves qpi-info out).
  (umask 022 && export TZ=UTC DEB_BUILD_OPTIONS=nocheck &&
    deb_from_tarball "$fout" -a"$foreign" -B -Ppkg.r-ediv32.libonly,nocheck)
  local fdebs=()
  for name in "$runtime" libr-ediv32-dev; do
    fdebs+=("$fout/${name}_${debversion}_$foreign.deb")
    [ -f "${fdebs[-1]}" ] || fail "no package ${fdebs[-1]}"
    [ "$(dpkg-deb -f "${fdebs[-1]}" Architecture)" = "$foreign" ] ||
      fail "${fdebs[-1]} is not for $foreign"
  done
  lintian_notes "$fout/r-ediv32_${debversion}_$foreign.changes"
  local funpacked=$work/unpacked-$foreign
  dpkg-deb -x "${fdebs[0]}" "$funpacked"
  hardening-check --nocfprotection "$funpacked/usr/lib/$fmulti/r_ediv32/libr_ediv32.so.$version" ||
    fail "hardening-check finds the $foreign library unhardened (above)"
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
    deb_large_files "$mroot/usr/lib/$m" "$work/consumer$bits" "$m"
  done
  echo "package: the $arch and $foreign library packages install side by side; each program reads its own directory"
}

# Files past the 32-bit file calls' limits, for the library in libdir
# (through the consumer): a sparse description file of 2 GiB + 1 byte,
# and its directory listed through inode numbers over 32 bits (the
# directory as the lower layer of an overlay with xino, its layers on two
# file systems, in a mount namespace of its own; passed over where that
# cannot be had).
deb_large_files() { # libdir consumer tag
  local lib=$1 consumer=$2 tag=$3 dir=$1/r_ediv32 status
  site_file "$dir/Q_P00001.DAT" "C:\\$tag\\LARGE.EXE"
  truncate -s $((2 * 1024 * 1024 * 1024 + 1)) "$dir/Q_P00001.DAT"
  check_consumer "C:\\$tag\\LARGE.EXE" env LD_LIBRARY_PATH="$lib" "$consumer"
  site_file "$dir/Q_P00001.DAT" "C:\\$tag\\XINO.EXE"
  status=77
  if unshare -m true 2>/dev/null; then
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -m sh -c '
      t=$1 dir=$2 driver=$3 tag=$4
      shift 4
      mount --make-rprivate / && mkdir -p "$t/a" "$t/b" &&
        mount -t tmpfs qpi-a "$t/a" && mount -t tmpfs qpi-b "$t/b" &&
        mkdir "$t/a/lower" "$t/b/upper" "$t/b/work" &&
        cp -a "$dir/." "$t/a/lower/" &&
        mount -t overlay qpi-overlay -o "lowerdir=$t/a/lower,upperdir=$t/b/upper,workdir=$t/b/work,xino=on" "$dir" ||
        exit 77
      ino=$(stat -c %i "$dir/Q_P00001.DAT")
      awk -v i="$ino" "BEGIN { exit !(i > 4294967295) }" || exit 77
      out=$("$@" Office "$driver") || exit 3
      [ "$out" = "Q_P00001.DAT C:\\$tag\\XINO.EXE" ] || exit 3
    ' sh "$work/xino-$tag" "$dir" "$driver" "$tag" env LD_LIBRARY_PATH="$lib" "$consumer" &&
      status=0 || status=$?
  fi
  case $status in
  0) echo "package: $tag: a 2 GiB + 1 file read, and a directory listed through inode numbers over 32 bits" ;;
  77) echo "package: $tag: a 2 GiB + 1 file read; no overlay with inode numbers over 32 bits here (needs root)" ;;
  *) fail "the $tag library does not find its file in a directory with inode numbers over 32 bits" ;;
  esac
  site_file "$dir/Q_P00001.DAT" "C:\\$tag\\RUN.EXE"
}


# A second build of the same tarball by another builder: another umask,
# time zone, locale and build path (reprotest's variations), and nocheck,
# which builds and runs no test. Every binary package, the debugging
# symbols' too, is the same bytes. (The source package's debian.tar.xz
# keeps the modes of the builder's debian/, as dpkg-source takes them; it
# is not compared.)
deb_reproducible() {
  local other=$work/elsewhere/a/much/longer/path
  (umask 002 && export TZ=KIT-14 LANG=C.UTF-8 LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS=nocheck &&
    deb_from_tarball "$other")
  if grep -q 'Test *#[0-9]*:' "$other/build.log"; then
    fail "a build with DEB_BUILD_OPTIONS=nocheck ran tests (log: $other/build.log)"
  fi
  local file differ=0
  for file in "$out"/*.deb; do
    if ! cmp -s "$file" "$other/${file##*/}"; then
      echo "package: ${file##*/} differs between two builders" >&2
      diffoscope "$file" "$other/${file##*/}" >&2 || true
      differ=1
    fi
  done
  [ $differ = 0 ] || fail "two builds of the same tarball are not the same bytes (above)"
  echo "package: a second builder (umask 002, TZ, locale, path, nocheck) gives byte-identical packages"
}
