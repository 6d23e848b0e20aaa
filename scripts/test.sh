#!/usr/bin/env bash
# Checks the formatting, then builds and tests every preset, or those named:
#
#   scripts/test.sh [PRESET...]
#
# The presets, longest first (named ones run in this order too). A line
# gives the preset, the scripts/install-deps.sh groups it needs besides
# native, test and format ("-": none), and its command. Adding a preset is
# adding a line; `workflow P [WINE-ARCH]` runs `cmake --workflow --preset P`
# (configure, build, test), booting the Wine prefix while it builds, and
# `build_only P` configures and builds.
presets='
package   wine,package  scripts/package.sh     # .debs, .zips, .msis, checked
valgrind  valgrind      workflow valgrind      # every Linux test under memcheck
mingw32   wine          workflow mingw32 win32 # R_EDIV32.DLL, 32-bit, in Wine
mingw64   wine          workflow mingw64 win64 # the 64-bit DLL in 64-bit Wine
tsan      -             workflow tsan          # ThreadSanitizer
coverage  coverage      scripts/coverage.sh    # line and branch totals of src/
asan      -             workflow asan          # AddressSanitizer + UBSan
default   -             workflow default       # the Linux library
fuzz      fuzz          workflow fuzz          # each fuzz target, 20,000 runs
bench     bench         build_only bench       # the benchmarks build (no run)
'
# On eight cores or more two presets run at once (lanes), each with half of
# the cores: much of a preset's time is spent where it cannot use them all
# (configuring, linking, the longest test, Wine starting up).
# QPI_TEST_LANES=N sets the number of lanes. With one lane the output is
# shown as it comes; with more, each preset's when it ends (in full if it
# failed). Either way it is in build/logs/PRESET.log. After a failure no
# further preset starts (one running in another lane finishes). The run
# ends with a line per preset and one line "N passed, M failed".
#
# From an empty build/ a fresh clone's whole run took 8 minutes on 11
# cores (two lanes of 6 build jobs each), and 29 min 42 s on 2 (taskset
# -c 0,1, one lane: package 350 s, valgrind 231, asan 206, tsan 204,
# default 180, mingw32 177, mingw64 173, coverage 169, fuzz 48, bench 39);
# it fills about 5 GB under build/.
set -euo pipefail
cd "$(dirname "$0")/.."

# The table without comments, its fields one blank apart.
table=$(sed 's/#.*//; s/  */ /g; s/ $//; /^$/d' <<<"$presets")
known=$(cut -d' ' -f1 <<<"$table")
for preset in "$@"; do
  grep -qx "$preset" <<<"$known" || {
    echo "test.sh: no preset '$preset' (one of: ${known//$'\n'/ })" >&2
    exit 2
  }
done
# The lines of the presets to run, in the table's order.
if [ $# -gt 0 ]; then
  table=$(grep -E "^($(IFS='|'; echo "$*")) " <<<"$table")
fi
names=$(cut -d' ' -f1 <<<"$table")
count=$(wc -l <<<"$table")

read -ra groups <<<"$(cut -d' ' -f2 <<<"$table" | tr ',\n-' '  ')"
scripts/install-deps.sh native test format "${groups[@]}"

echo "=== format"
scripts/format.sh --check
echo "=== tree"
scripts/check-tree.sh
echo "=== size"
scripts/check-size.sh

jobs=$(nproc)
lanes=${QPI_TEST_LANES:-$([ "$jobs" -ge 8 ] && echo 2 || echo 1)}
[ "$lanes" -le "$count" ] || lanes=$count
[ "$lanes" -ge 1 ] || lanes=1
per_lane=$(((jobs + lanes - 1) / lanes))
# On a small machine (one lane) one build job more than cores keeps them
# busy while a job waits on the disk or the linker.
builds=$per_lane
[ "$lanes" != 1 ] || builds=$((per_lane + 1))
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$builds}
# One test more than a lane's cores: spooler_tests and
# spooler_thread_tests spend most of their time waiting out bounds, and
# start first (their COST), beside one suite that keeps the cores busy.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$((per_lane + 1))}
export logs=build/logs lanes
mkdir -p "$logs"
rm -f "$logs"/*.result "$logs"/*.report "$logs/stop"

# Wine servers of the test prefixes linger briefly after the last test;
# stop them on the way out, pass or fail.
stop_wine() {
  for prefix in build/mingw*/wineprefix build/package-win*/wineprefix; do
    [ -d "$prefix" ] && WINEPREFIX=$PWD/$prefix wineserver -k 2>/dev/null || true
  done
}
trap stop_wine EXIT

workflow() { # preset [wine-arch]
  local booter='' status=0
  if [ -n "${2:-}" ]; then
    # Making a prefix takes Wine a while; the tests would all wait for it.
    scripts/wine-run.sh "$2" "$PWD/build/$1/wineprefix" cmd /c exit \
      >/dev/null 2>&1 &
    booter=$!
  fi
  cmake --workflow --preset "$1" || status=$?
  # The tests need the prefix, not this program's success.
  [ -z "$booter" ] || wait "$booter" || true
  return $status
}

build_only() { # preset
  cmake --preset "$1" && cmake --build --preset "$1"
}

# One preset and its command; writes build/logs/PRESET.result.
run_one() { # preset command...
  local preset=$1 log=$logs/$1.log start=$SECONDS status=0 result
  shift
  [ ! -e "$logs/stop" ] || return 0
  echo "=== $preset: $*"
  if [ "$lanes" = 1 ]; then
    "$@" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
  else
    "$@" >"$log" 2>&1 || status=$?
  fi
  if [ "$status" = 0 ]; then
    result="passed in $((SECONDS - start)) s"
  else
    result="FAILED ($status) after $((SECONDS - start)) s, log in $log"
    touch "$logs/stop"
    [ "$lanes" = 1 ] || cat "$log"
  fi
  echo "=== $preset: $result"
  # What a passing preset reports (build/logs/PRESET.report), shown when
  # its output was not.
  [ "$lanes" = 1 ] || [ ! -e "$logs/$preset.report" ] || cat "$logs/$preset.report"
  echo "$result" >"$logs/$preset.result"
}
export -f run_one workflow build_only

echo "=== $count presets, $lanes at a time, $CMAKE_BUILD_PARALLEL_LEVEL build jobs each"
# xargs starts each preset's line (the preset, then its command) when a
# lane is free.
cut -d' ' -f1,3- <<<"$table" |
  xargs -P "$lanes" -L 1 bash -c 'run_one "$@"' run_one || true

echo "=== summary"
for preset in $names; do
  printf '%-10s %s\n' "$preset" \
    "$(cat "$logs/$preset.result" 2>/dev/null || echo "not run")"
done | tee "$logs/summary"
passed=$(grep -c ' passed in ' "$logs/summary" || true)
failed=$(grep -c ' FAILED ' "$logs/summary" || true)
skipped=$((count - passed - failed))
echo "$passed passed, $failed failed$([ $skipped = 0 ] || echo ", $skipped not run")"
[ "$failed" = 0 ] && [ $skipped = 0 ]
