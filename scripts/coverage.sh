#!/usr/bin/env bash
# Builds the Linux tests with gcc's line and branch counters (the coverage
# preset), runs all of them, and prints the totals for src/ and each file
# of src/ below 90 % of its branches taken. A guide to the paths no test
# runs: the numbers are reported, never a reason to fail; a failing test
# fails the run as in every other preset.
#
#   scripts/coverage.sh
#
# The full report, file by file, stays in build/coverage/coverage.txt, the
# totals in build/coverage/summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh native test coverage

build=build/coverage
cmake --preset coverage >/dev/null
cmake --build --preset coverage
# Counters of an earlier run would add to this one's.
find "$build" -name '*.gcda' -delete
ctest --preset coverage

# Branches the compiler makes for itself (exception edges, unreachable
# ones) are not the code's own.
summary=$build/coverage.json
gcovr --root . --object-directory "$build" --filter 'src/' \
  --exclude-directories "$build/CMakeFiles/[0-9]" \
  --exclude-unreachable-branches --exclude-throw-branches \
  --txt "$build/coverage.txt" --json-summary "$summary" "$build"
python3 - "$summary" <<'EOF' | tee "$build/summary.txt"
import json, sys

report = json.load(open(sys.argv[1]))
def share(covered, total):
    return f"{covered * 100.0 / total:5.1f} % ({covered} of {total})" if total else "  -"
print("coverage of src/ on Linux:")
print(f"  lines    {share(report['line_covered'], report['line_total'])}")
print(f"  branches {share(report['branch_covered'], report['branch_total'])}")
low = [f for f in report["files"]
       if f["branch_total"] and f["branch_covered"] * 10 < f["branch_total"] * 9]
if low:
    print("files below 90 % of branches taken:")
    for f in sorted(low, key=lambda f: f["branch_covered"] / f["branch_total"]):
        print(f"  {f['filename']:40} branches {share(f['branch_covered'], f['branch_total'])}"
              f", lines {share(f['line_covered'], f['line_total'])}")
EOF
# scripts/test.sh shows a passing preset's report.
[ -z "${logs:-}" ] || cp "$build/summary.txt" "$logs/coverage.report"
