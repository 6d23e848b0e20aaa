#!/usr/bin/env bash
# Builds and runs every test suite: the Linux library plain and under
# AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh native test
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
for preset in default asan; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done
