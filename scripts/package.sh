#!/usr/bin/env bash
# Builds the release and its packages and checks each the way a user meets
# it:
#   dist  the release tarball r_ediv32-<version>.tar.gz (git archive) and
#         its SHA-256, in build/dist/ (scripts/package/dist.sh)
#   deb   the source package and the three Linux packages (libr-ediv32-1,
#         libr-ediv32-dev, qpi-info, and their -dbgsym), built by
#         dpkg-buildpackage from that tarball (running the build-time
#         tests), and held to the checks named in scripts/package/deb.sh
#         and deb-root.sh: file lists and relations, lintian --pedantic,
#         the library and the tool as ELF files (hardening-check),
#         consumers, a plain install, an install over an administrator's
#         description file in a scratch dpkg root, the autopkgtest tests
#         of debian/tests against the installed packages, the i386
#         packages (dpkg-buildpackage -ai386) beside the native ones, and
#         a second build in another environment that gives the same bytes.
#         The machine's own packages are never touched.
#   zip   the Windows .zip and .msi for x86 and x64: their files and
#         programs, consumers and qpi-info.exe under Wine, the .msi
#         installed, upgraded and removed around an administrator's file,
#         and a second build compared byte for byte (scripts/package/zip.sh)
#
#   scripts/package.sh                  all three
#   scripts/package.sh dist
#   scripts/package.sh deb [CHECK...]   the packages built, then those
#                                       checks (default: every one)
#   scripts/package.sh zip
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
kind=${1:-all}
[ $# -eq 0 ] || shift

# The tarball needs git and gzip alone; the packages need the compilers.
case "$kind" in
  dist) groups=(dist) ;;
  zip | all) groups=(native package wine) ;;
  *) groups=(native package) ;;
esac
scripts/install-deps.sh "${groups[@]}"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# Each package kind lives in its own file; common.sh holds what they share.
. scripts/package/common.sh
. scripts/package/dist.sh
. scripts/package/deb.sh
. scripts/package/deb-root.sh
. scripts/package/zip.sh

# The deb and the zip checks at once, each in a work folder of its own:
# much of the zip checks' time is Wine's, waiting (an install, a prefix
# made), which the deb builds fill. Each one's output is shown whole, the
# deb's first.
package_all() {
  release_info
  mkdir "$work/deb" "$work/zip"
  (work=$work/deb; package_deb) >"$work/deb.log" 2>&1 &
  local deb=$! status=0
  (work=$work/zip; package_zip) >"$work/zip.log" 2>&1 &
  local zip=$!
  wait "$deb" || status=1
  echo "=== package deb"
  cat "$work/deb.log"
  wait "$zip" || status=1
  echo "=== package zip"
  cat "$work/zip.log"
  [ $status = 0 ] || fail "the deb or the zip checks failed (above)"
}
case "$kind" in
  dist) package_dist ;;
  deb) package_deb "$@" ;;
  zip)
    [ $# -eq 0 ] || fail "zip takes no checks"
    package_zip ;;
  all)
    [ $# -eq 0 ] || fail "usage: scripts/package.sh [dist | deb [CHECK...] | zip]"
    package_all ;;
  *) fail "usage: scripts/package.sh [dist | deb [CHECK...] | zip]" ;;
esac
