#!/usr/bin/env bash
# Builds the packages and checks each the way a user meets it:
#   deb  the Linux .deb: its file list; qpi-info run from the unpacked
#        tree; as root, installed with apt, run from /usr, and removed
#   zip  the Windows .zip: its file list, what its programs import, and
#        qpi-info.exe run under Wine from the unpacked folder
#
#   scripts/package.sh [deb] [zip]     (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb zip)

groups=(native package)
for kind in "${kinds[@]}"; do
  [ "$kind" = zip ] && groups+=(wine)
done
scripts/install-deps.sh "${groups[@]}"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

driver="Northwind Laser 5100" # named by examples/descfiles/Q_P00001.DAT
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package: $*" >&2; exit 1; }

# The files of a package, links as "name -> target", sorted.
same_list() { # expected actual
  sort -o "$1" "$1"
  if ! diff -u "$1" "$2"; then
    fail "the package does not hold what it should (see above)"
  fi
}

# Runs qpi-info lookup and checks its status and record.
check_lookup() { # command...
  local out
  out=$("$@" lookup Office --driver "$driver" | tr -d '\r') ||
    fail "qpi-info lookup failed: $out"
  grep -qx 'pFileName  Q_P00001.DAT' <<<"$out" || fail "no record: $out"
  grep "^result" <<<"$out"
}

package_deb() {
  cmake --workflow --preset package-deb
  local deb
  deb=$(ls build/package-deb/package/*.deb)
  local multiarch
  multiarch=$(gcc -print-multiarch)
  local lib=./usr/lib/$multiarch
  # The library's file names carry the version project() gives.
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build/package-deb/CMakeCache.txt)
  [ -n "$version" ] || fail "no project version in build/package-deb"
  local soname=libr_ediv32.so.${version%%.*}
  cat >"$work/deb.expected" <<LIST
./usr/bin/qpi-info
./usr/include/r_ediv32.h
$lib/libr_ediv32.so -> r_ediv32/$soname
$lib/$soname -> r_ediv32/$soname
$lib/r_ediv32/Q_P00001.DAT
$lib/r_ediv32/Q_P00002.DAT
$lib/r_ediv32/libr_ediv32.so -> $soname
$lib/r_ediv32/$soname -> libr_ediv32.so.$version
$lib/r_ediv32/libr_ediv32.so.$version
./usr/share/doc/r_ediv32/README.md
./usr/share/man/man1/qpi-info.1
LIST
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' |
    sort >"$work/deb.actual"
  same_list "$work/deb.expected" "$work/deb.actual"
  # libcups is opened at run time, so the library itself does not name it;
  # the package must.
  dpkg-deb -f "$deb" Depends | grep -qE '(^|, )libcups2( |,|$)' ||
    fail "the .deb does not depend on libcups2"

  # Unpacked anywhere, the tool finds the library relative to itself.
  dpkg-deb -x "$deb" "$work/root"
  head -n 1 "$work/root/usr/share/man/man1/qpi-info.1" |
    grep -qF "\"r_ediv32 $version\"" ||
    fail "the manual page does not name version $version"
  check_lookup "$work/root/usr/bin/qpi-info"
  "$work/root/usr/bin/qpi-info" check >/dev/null ||
    fail "qpi-info check fails on the packaged examples"

  if [ "$(id -u)" -eq 0 ]; then
    if dpkg-query -W r-ediv32 >/dev/null 2>&1; then
      fail "r-ediv32 is installed already; not touching it"
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$PWD/$deb" >/dev/null
    local status=0
    (
      check_lookup /usr/bin/qpi-info
      # Through the link a program loads by SONAME, the library still
      # finds the description files in its own directory.
      check_lookup /usr/bin/qpi-info --library "/usr/lib/$multiarch/$soname"
      man -w qpi-info >/dev/null 2>&1 || [ ! -x /usr/bin/man ] ||
        fail "man does not find qpi-info(1)"
    ) || status=$?
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq r-ediv32 >/dev/null
    [ "$status" -eq 0 ] || fail "the installed package does not work"
    echo "package: the .deb installs, works from /usr and removes cleanly"
  else
    echo "package: not root; the .deb was checked unpacked, not installed"
  fi
}

package_zip() {
  cmake --workflow --preset package-zip
  local zip
  zip=$(ls "$PWD"/build/package-zip/package/*.zip)
  local top
  top=$(basename "$zip" .zip)
  cat >"$work/zip.expected" <<LIST
$top/Q_P00001.DAT
$top/Q_P00002.DAT
$top/R_EDIV32.DLL
$top/README.md
$top/qpi-info.exe
$top/r_ediv32.h
LIST
  cmake -E tar tf "$zip" | grep -v '/$' | sort >"$work/zip.actual"
  same_list "$work/zip.expected" "$work/zip.actual"

  mkdir -p "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$zip")
  local dir=$work/zip/$top
  for program in "$dir/R_EDIV32.DLL" "$dir/qpi-info.exe"; do
    local imports
    imports=$(i686-w64-mingw32-objdump -p "$program" | awk '/DLL Name:/ { print $3 }' | sort -u | tr '\n' ' ')
    for dll in $imports; do
      case "${dll^^}" in
        KERNEL32.DLL | MSVCRT.DLL | WINSPOOL.DRV) ;;
        *) fail "$(basename "$program") needs $dll, which Windows does not ship" ;;
      esac
    done
  done

  local prefix=$PWD/build/mingw32/wineprefix
  [ -f "$prefix/system.reg" ] || prefix=$PWD/build/package-zip/wineprefix
  check_lookup scripts/wine-run.sh win32 "$prefix" "$dir/qpi-info.exe"
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
}

for kind in "${kinds[@]}"; do
  echo "=== package $kind"
  case "$kind" in
    deb) package_deb ;;
    zip) package_zip ;;
    *) fail "unknown package kind '$kind'" ;;
  esac
done
