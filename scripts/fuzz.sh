#!/usr/bin/env bash
# The libFuzzer targets of fuzz/ (clang-14, AddressSanitizer +
# UndefinedBehaviorSanitizer):
#
#   scripts/fuzz.sh smoke
#       configure, build and run the `fuzz` workflow preset: each target runs
#       a fixed number of inputs from its seed corpus and replays its
#       regression inputs (the CI smoke run)
#   scripts/fuzz.sh long TARGET [SECONDS] [LIBFUZZER-OPTION...]
#       build, then fuzz TARGET for SECONDS (default 600) from its seed
#       and kept corpus with the dictionary; new inputs go to
#       build/fuzz/corpus/TARGET, crashes to build/fuzz/crashes/TARGET/
#   scripts/fuzz.sh merge TARGET
#       keep what long runs found: the inputs of build/fuzz/corpus/TARGET
#       that reach code the seeds and the kept corpus do not go to
#       fuzz/corpus/TARGET/merged/ (commit them)
#
# Targets: fuzz_entry fuzz_profile fuzz_wildcard fuzz_query fuzz_http fuzz_server
# fuzz_entry_diff fuzz_entry_diff_words (the word-scan build of fuzz_entry_diff,
# on its corpus) fuzz_client_conf fuzz_ipp
# Installs nothing: clang-14 and its runtime libraries must be there.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_entry fuzz_profile fuzz_wildcard fuzz_query fuzz_http
  fuzz_server fuzz_entry_diff fuzz_entry_diff_words fuzz_client_conf fuzz_ipp)

usage() {
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

need_clang() {
  local tool
  for tool in clang-14 clang++-14; do
    if ! command -v "$tool" >/dev/null; then
      echo "fuzz.sh: $tool not found; the fuzz targets need clang 14 with" \
           "libFuzzer (Debian: clang-14 libclang-rt-14-dev)" >&2
      exit 1
    fi
  done
  local probe
  probe=$(mktemp -d)
  printf '%s\n' '#include <stddef.h>' '#include <stdint.h>' \
    'int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n)' \
    '{ (void)d; (void)n; return 0; }' >"$probe/probe.c"
  if ! clang-14 -fsanitize=fuzzer,address,undefined "$probe/probe.c" \
       -o "$probe/probe" 2>"$probe/log"; then
    echo "fuzz.sh: clang-14 cannot link with -fsanitize=fuzzer; is" \
         "libclang-rt-14-dev installed?" >&2
    cat "$probe/log" >&2
    rm -rf "$probe"
    exit 1
  fi
  rm -rf "$probe"
}

# merge TARGET FOUND: libFuzzer's merge adds to its first directory the
# inputs of the others that bring new coverage. That directory starts with
# the seeds and the kept corpus, so only what they miss is kept.
merge() {
  local target=$1 found=$2 kept=fuzz/corpus/$1/merged work
  work=$(mktemp -d)
  mkdir -p "$kept"
  find "fuzz/corpus/$target" -type f -exec cp -t "$work" {} +
  local before
  before=$(ls "$work")
  "build/fuzz/fuzz/bin/$target" -merge=1 -timeout=10 -max_len=4096 \
    "$work" "$found"
  comm -13 <(echo "$before") <(ls "$work") |
    while read -r name; do mv "$work/$name" "$kept/"; done
  rm -rf "$work"
  echo "fuzz.sh: $kept holds $(ls "$kept" | wc -l) inputs"
}

jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

[ $# -ge 1 ] || usage
mode=$1
shift
case "$mode" in
  smoke)
    [ $# -eq 0 ] || usage
    need_clang
    cmake --workflow --preset fuzz
    ;;
  long | merge)
    [ $# -ge 1 ] || usage
    target=$1
    shift
    seconds=600
    if [ $# -ge 1 ] && [[ $1 =~ ^[0-9]+$ ]]; then
      seconds=$1
      shift
    fi
    known=0
    for t in "${targets[@]}"; do [ "$t" = "$target" ] && known=1; done
    if [ $known = 0 ]; then
      echo "fuzz.sh: unknown target '$target' (one of: ${targets[*]})" >&2
      exit 2
    fi
    need_clang
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz
    corpus=build/fuzz/corpus/$target
    if [ "$mode" = merge ]; then
      [ $# -eq 0 ] || usage
      merge "$target" "$corpus"
      exit
    fi
    crashes=build/fuzz/crashes/$target
    mkdir -p "$corpus" "$crashes"
    inputs=$target
    [ "$target" = fuzz_entry_diff_words ] && inputs=fuzz_entry_diff
    # The first directory receives new inputs; the seed corpus and the
    # regression inputs are only read.
    dirs=("$corpus" "fuzz/corpus/$inputs")
    [ -d "fuzz/regressions/$inputs" ] && dirs+=("fuzz/regressions/$inputs")
    echo "fuzz.sh: $target for ${seconds}s; new inputs in $corpus," \
         "crashes in $crashes/" >&2
    # A target's own dictionary, else the description files' one.
    dict=fuzz/$inputs.dict
    [ -f "$dict" ] || dict=fuzz/descfile.dict
    status=0
    "build/fuzz/fuzz/bin/$target" -max_total_time="$seconds" \
      -dict="$dict" -timeout=10 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$crashes/" \
      "$@" "${dirs[@]}" || status=$?
    if compgen -G "$crashes/*" >/dev/null; then
      echo "fuzz.sh: inputs that failed are in $crashes/:" >&2
      ls -l "$crashes" >&2
    fi
    exit $status
    ;;
  *) usage ;;
esac
