#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them and prints one table: each
# scenario's median beside its floor or peer, and the ratio.
#
#   scripts/bench.sh
#
# QPI_BENCH_REPETITIONS (default 9) and QPI_BENCH_MIN_TIME (seconds per
# repetition, default 0.5) trade run time for steadier medians. The raw
# results stay in build/bench/results/ (JSON and the console logs).
# QPI_BENCH_BEFORE_LIBRARY names another build of libr_ediv32.so (an earlier
# one) to load and ask the spooler beside this one. With the mingw-w64
# cross compiler and Wine, the 32-bit DLL is measured too, under Wine
# (the bench-win32 preset), and QPI_BENCH_BEFORE_DLL names an earlier
# R_EDIV32.DLL to measure beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh native bench

reps=${QPI_BENCH_REPETITIONS:-9}
min_time=${QPI_BENCH_MIN_TIME:-0.5}
start=$SECONDS

build=build/bench
cmake --preset bench >/dev/null
cmake --build --preset bench --parallel "$(nproc)" \
  --target qpi_bench qpi_bench_memory qpi_bench_spooler >/dev/null

# The fixture directories (the 100 MiB file among them) live in a directory
# of this run's own, removed however the run ends.
results=$build/results
mkdir -p "$results"
work=$(mktemp -d "${TMPDIR:-/tmp}/qpi-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
export TMPDIR=$work
fail() {
  tail -n 20 "$1" >&2
  echo "bench: failed; the whole log is $1" >&2
  exit 1
}

# Repetitions of all benchmarks run in random order, so that each lookup
# and its floor meet the same noise.
echo "bench: lookups ($reps repetitions of ${min_time} s each) ..." >&2
"$build/bench/qpi_bench" \
  --benchmark_repetitions="$reps" \
  --benchmark_min_time="$min_time" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$results/lookup.json" --benchmark_out_format=json \
  >"$results/lookup.log" 2>&1 || fail "$results/lookup.log"
echo "bench: memory ..." >&2
"$build/bench/qpi_bench_memory" \
  --benchmark_repetitions=3 \
  --benchmark_min_time=0.2 \
  --benchmark_out="$results/memory.json" --benchmark_out_format=json \
  >"$results/memory.log" 2>&1 || fail "$results/memory.log"

echo "bench: loading and the spooler ..." >&2
"$build/bench/qpi_bench_spooler" \
  --benchmark_repetitions="$reps" \
  --benchmark_min_time="$min_time" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$results/spooler.json" --benchmark_out_format=json \
  >"$results/spooler.log" 2>&1 || fail "$results/spooler.log"

# The 32-bit DLL under Wine, where the cross compiler and Wine are there.
wine_json=()
if command -v i686-w64-mingw32-g++-posix >/dev/null &&
   [ -x /usr/lib/wine/wine ]; then
  echo "bench: the 32-bit DLL under Wine ..." >&2
  cmake --preset bench-win32 >/dev/null
  cmake --build --preset bench-win32 --parallel "$(nproc)" \
    --target qpi_bench_wine >/dev/null
  windows() { printf 'Z:%s' "$(realpath "$1" | tr / '\\')"; }
  before_dll=()
  if [ -n "${QPI_BENCH_BEFORE_DLL:-}" ]; then
    before_dll=("$(windows "$QPI_BENCH_BEFORE_DLL")")
  fi
  : >"$results/wine.json"
  scripts/wine-run.sh win32 "$PWD/build/bench-win32/wineprefix" \
    build/bench-win32/bin/qpi_bench_wine.exe "$(windows "$results/wine.json")" \
    "$reps" "$min_time" "${before_dll[@]}" >"$results/wine.log" 2>&1 ||
    fail "$results/wine.log"
  wine_json=("$results/wine.json")
else
  echo "bench: no mingw-w64 or Wine: the DLL is not measured" >&2
fi

echo "machine: $(nproc) cores (nproc), $(grep -m1 'model name' /proc/cpuinfo |
  sed 's/.*: //')"
echo
python3 bench/report.py "$results/lookup.json" "$results/memory.json" \
  "$results/spooler.json" "${wine_json[@]}"
echo
echo "run time: $((SECONDS - start)) s"
