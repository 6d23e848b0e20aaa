#!/usr/bin/env bash
# qpi-info check as whole processes, timed by process_timer.py side by side with
# the floor of reading the same files once (cat), and its peak memory:
#
#   bench/tool_bench.sh QPI_INFO [BEFORE_QPI_INFO]
#
# QPI_INFO is the program to measure (a Release build: build/bench/bin/
# qpi-info or any other). With BEFORE_QPI_INFO (an earlier build) every row
# is measured for both in the same run. QPI_TOOL_BENCH_RUNS (default 9)
# sets the runs of each timing. The scenarios:
#
#   thousand  1,000 files of about 170 bytes, each naming its own driver:
#             check DIR against cat DIR/*
#   large     one 24 MiB file, 24 MiB of 60-byte comment lines before its
#             [Install] section: check DIR against cat DIR/*
#   json      100,000 files as in thousand: the peak memory of
#             check --json DIR (the process's peak resident size)
#
# Every output goes to /dev/null, the floor's too.
set -euo pipefail

tool=$(realpath "$1")
before=${2:+$(realpath "$2")}
runs=${QPI_TOOL_BENCH_RUNS:-9}
timer=$(dirname "$(realpath "$0")")/process_timer.py
work=$(mktemp -d "${TMPDIR:-/tmp}/qpi-tool-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
def desc(driver, comments=0):
    head = ''
    if comments:
        line = '; ' + 'c' * 57 + '\n'
        head = line * (comments // len(line))
    return (head + '[Install]\nDRVNAME=' + driver + '\n'
            'REGENTER="Q_PRUN","C:\\\\QPI\\\\RUN.EXE"\n'
            'REGENTER="Q_PENV","QPI_ENV=1"\n'
            'REGENTER="Q_PTMS","30"\n'
            'REGENTER="Q_PRCV","C:\\\\QPI\\\\RCV.EXE"\n')
def many(name, count):
    d = os.path.join(work, name)
    os.mkdir(d)
    for i in range(count):
        with open(os.path.join(d, 'Q_P%05d.DAT' % i), 'w') as f:
            f.write(desc('Bench Driver %d' % i))
many('thousand', 1000)
many('json', 100000)
os.mkdir(os.path.join(work, 'large'))
with open(os.path.join(work, 'large', 'Q_P00001.DAT'), 'w') as f:
    f.write(desc('Large Driver', 24 << 20))
PY

# One timing: the command against its floor, or against the earlier build.
timing() {
  local title=$1 vs=$2
  shift 2
  echo "== $title"
  "$timer" -n "$runs" --vs "$vs" -- "$@" |
    grep -E '^(A =|B =|A wall|B wall|A cpu|B cpu|A peak|B peak|A/B (cpu|wall))'
}

for scenario in thousand large; do
  dir=$work/$scenario
  floor="sh -c 'exec cat $dir/* >/dev/null'"
  timing "$scenario: check / cat" "$floor" \
    sh -c "exec $tool check $dir >/dev/null"
  if [ -n "$before" ]; then
    timing "$scenario: before's check / cat" "$floor" \
      sh -c "exec $before check $dir >/dev/null"
  fi
done

dir=$work/json
if [ -n "$before" ]; then
  timing "json: check --json on 100,000 files, this / before" \
    "sh -c 'exec $before check --json $dir >/dev/null'" \
    sh -c "exec $tool check --json $dir >/dev/null"
else
  echo "== json: check --json on 100,000 files"
  "$timer" -n 3 -- sh -c "exec $tool check --json $dir >/dev/null" |
    grep -E '^(A =|A wall|A peak)'
fi
