#!/usr/bin/env bash
# Builds and runs every test suite:
#   default   the Linux library
#   asan      the same under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan      under ThreadSanitizer, the concurrency tests with 16 threads
#   valgrind  every Linux test program under Valgrind memcheck
#   fuzz      each fuzz target for a fixed number of runs from its corpus
#   mingw32   R_EDIV32.DLL (32-bit Windows, the reference build) under Wine
#   mingw64   the 64-bit DLL under 64-bit Wine
#   package   the three .debs, the .zips and .msis (scripts/package.sh): their
#             contents, lintian, consumers built against them, qpi-info run
#             from each; as root the .debs are installed over an
#             administrator's description file, upgraded and purged
#
#   scripts/test.sh [PRESET...]     (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] ||
  presets=(default asan tsan valgrind fuzz mingw32 mingw64 package)

groups=(native test format)
for preset in "${presets[@]}"; do
  case "$preset" in
    mingw*) groups+=(wine) ;;
    package) groups+=(wine package) ;;
    valgrind) groups+=(valgrind) ;;
    fuzz) groups+=(fuzz) ;;
  esac
done
scripts/install-deps.sh "${groups[@]}"

# All cores, unless the environment says how many to use.
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

# Wine servers of the test prefixes linger briefly after the last test;
# stop them on the way out, pass or fail.
stop_wine() {
  for prefix in build/mingw*/wineprefix build/package-win*/wineprefix; do
    [ -d "$prefix" ] && WINEPREFIX=$PWD/$prefix wineserver -k 2>/dev/null || true
  done
}
trap stop_wine EXIT

echo "=== format"
scripts/format.sh --check

for preset in "${presets[@]}"; do
  echo "=== $preset"
  start=$SECONDS
  if [ "$preset" = package ]; then
    scripts/package.sh
  else
    cmake --workflow --preset "$preset"
  fi
  echo "=== $preset: $((SECONDS - start)) s"
done
