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
#
# From an empty build/ it takes about 5 minutes on 15 cores and 15 on 2
# (taskset -c 0,1), and about 3 GB under build/.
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

# All cores, unless the environment says how many to use. On a machine
# of eight cores or more the presets run in two lanes at once, each with
# half of the cores: much of a preset's time is spent where it cannot use
# them all (configuring, linking, the longest test, Wine starting up).
# QPI_TEST_LANES=1 runs them one after another.
jobs=$(nproc)
lanes=${QPI_TEST_LANES:-$([ "$jobs" -ge 8 ] && echo 2 || echo 1)}
[ "$lanes" -ge 1 ] || lanes=1
lane_jobs=$(((jobs + lanes - 1) / lanes))
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$lane_jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$lane_jobs}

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

# One preset: configured, built and tested. A Windows preset's Wine prefix
# is made while its build runs (making one takes Wine a while; the tests
# would all wait for it).
run_preset() { # preset
  local preset=$1 start=$SECONDS status=0 boot=
  if [ "$preset" = package ]; then
    scripts/package.sh || status=$?
  else
    case "$preset" in
      mingw32) boot=win32 ;;
      mingw64) boot=win64 ;;
    esac
    local booter=
    if [ -n "$boot" ]; then
      scripts/wine-run.sh "$boot" "$PWD/build/$preset/wineprefix" cmd /c exit \
        >/dev/null 2>&1 &
      booter=$!
    fi
    cmake --workflow --preset "$preset" || status=$?
    # The tests need the prefix, not this program's success.
    [ -z "$booter" ] || wait "$booter" || true
  fi
  echo "=== $preset: $((SECONDS - start)) s$([ $status = 0 ] || echo ", FAILED ($status)")"
  return $status
}

if [ "$lanes" = 1 ] || [ ${#presets[@]} -lt 2 ]; then
  for preset in "${presets[@]}"; do
    echo "=== $preset"
    run_preset "$preset"
  done
  exit 0
fi

# In lanes: the longest presets first, each taken by the first free lane; each
# preset's output goes to build/logs/<preset>.log and is shown when it
# ends (in full if it failed).
order=(package valgrind mingw32 mingw64 tsan asan default fuzz)
sorted=()
for preset in "${order[@]}"; do
  [[ " ${presets[*]} " == *" $preset "* ]] && sorted+=("$preset")
done
for preset in "${presets[@]}"; do
  [[ " ${sorted[*]} " == *" $preset "* ]] || sorted+=("$preset")
done
mkdir -p build/logs
echo "=== ${#sorted[@]} presets in $lanes lanes of $lane_jobs jobs; logs in build/logs/"
# A lane takes the next preset from the queue whenever it is free, so a
# long preset in one lane does not hold back the rest.
queue=build/logs/queue
printf '%s\n' "${sorted[@]}" >"$queue"
next_preset() {
  flock "$queue.lock" sh -c 'head -n 1 "$1"; sed -i 1d "$1"' sh "$queue"
}
lane() {
  local preset
  while preset=$(next_preset) && [ -n "$preset" ]; do
    if run_preset "$preset" >"build/logs/$preset.log" 2>&1; then
      tail -n 1 "build/logs/$preset.log"
    else
      cat "build/logs/$preset.log"
      return 1
    fi
  done
}
pids=()
for ((l = 0; l < lanes; l++)); do
  lane &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit $failed
