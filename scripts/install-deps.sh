#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those missing.
# Idempotent; prints nothing when everything is already there.
#
#   scripts/install-deps.sh [native] [test] [wine] [valgrind] [coverage] [fuzz] [bench] [format] [package] [dist]
#
#   native  compiler, CMake, libcups headers, nlohmann-json (always
#           included, unless dist is the only group)
#   dist    git and gzip alone, for the release tarball
#   test    GoogleTest, Google Benchmark, a CUPS scheduler and its client
#           tools for the spooler tests (never started system-wide),
#           python3 for the fake schedulers, script(1) from util-linux, git
#           for the check of the tracked files (scripts/check-tree.sh),
#           Universal Ctags for the functions' lengths (scripts/check-size.sh)
#   wine    mingw-w64 cross compilers, Wine (32- and 64-bit) with the i386
#           libcups its spooler loads, googletest sources
#   valgrind  Valgrind
#   coverage  gcovr, which sums gcc's line and branch counters
#   fuzz    clang with its sanitizer and libFuzzer run-times
#   bench   Google Benchmark, inih to compare the profile reader with, and
#           GNU time for the peak memory of whole processes
#   format  clang-format
#   package dpkg-dev and debhelper (dpkg-buildpackage, which builds the
#           packages from the release tarball), git for that tarball,
#           lintian, devscripts (hardening-check), diffoscope-minimal
#           (what differs when two builds differ), and pkg-config and file
#           for the consumer tests;
#           crossbuild-essential-i386 and libcups2-dev:i386 for the i386
#           packages (dpkg-buildpackage -ai386), the i386 C library and
#           libcups for their 32-bit consumer; for the Windows
#           packages wixl and msitools (the MSIs), LLVM's llvm-dlltool and
#           lld-link (the import libraries in Microsoft's format and the
#           consumer linked against them), zip, python3 and groff (the
#           tool's manual page as text); for the
#           bindings of examples/bindings/ mono-mcs and mono-runtime (the
#           C#) and fp-compiler (the Pascal)
set -euo pipefail

want=(cmake g++ gcc make binutils libcups2-dev nlohmann-json3-dev)
[ "$*" != dist ] || want=()
need_i386=0
for group in "$@"; do
  case "$group" in
    native) ;;
    dist) want+=(git gzip) ;;
    test) want+=(libgtest-dev googletest libbenchmark-dev cups-daemon
                 cups-client python3 util-linux git universal-ctags) ;;
    wine)
      need_i386=1
      want+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64
             libcups2:i386 googletest) ;;
    valgrind) want+=(valgrind) ;;
    coverage) want+=(gcovr python3) ;;
    fuzz) want+=(clang-14 libclang-rt-14-dev) ;;
    format) want+=(clang-format) ;;
    package)
      need_i386=1
      want+=(dpkg-dev debhelper git lintian devscripts diffoscope-minimal pkg-config file
             crossbuild-essential-i386 libcups2-dev:i386 libc6:i386
             libcups2:i386 wixl msitools llvm-14 lld-14 zip unzip python3
             groff-base mono-mcs mono-runtime fp-compiler) ;;
    bench) want+=(libbenchmark-dev libinih-dev pkg-config python3 time) ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
  esac
done

# A name without an architecture means the machine's own (or "all"): a
# library installed for two architectures has a record for each.
native=$(dpkg --print-architecture)
missing=()
for pkg in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$pkg" 2>/dev/null |
    awk -v name="$pkg" -v native="$native" \
      'index(name, ":") || $1 == native || $1 == "all" { print $2 }' || true)
  [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
  }
  SUDO=sudo
fi

echo "install-deps: installing ${missing[*]}" >&2
# Package scripts must not start a system-wide print scheduler while
# these packages go in; the policy written for that is removed again on the
# way out, pass or fail, so that later installs start their services.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\n# written by r_ediv32 scripts/install-deps.sh\nexit 101\n' |
    $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod 755 /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
if [ "$need_i386" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
