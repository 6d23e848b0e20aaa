#!/usr/bin/env bash
# Builds the library and the example caller, then looks up the printers of
# the bundled example description files (examples/descfiles/), and has
# qpi-info explain them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh native
# All cores, unless the environment says how many to use.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=build/release/bin
echo "== $bin: $(cd "$bin" && ls libr_ediv32.so* Q_P*.DAT | tr '\n' ' ')"
for args in "Office-1|Northwind Laser 5100" "Lobby|contoso inkjet 300" \
            "Basement|Unknown Driver 9"; do
  printer=${args%%|*} driver=${args#*|}
  echo
  echo "\$ qpi_demo \"$printer\" \"$driver\""
  "$bin/qpi_demo" "$printer" "$driver" || true
done

# qpi-info: what the library answers, and what it makes of each file.
echo
echo "\$ qpi-info lookup Office-1 --driver \"Northwind Laser 5100\""
"$bin/qpi-info" lookup Office-1 --driver "Northwind Laser 5100" || true
echo
echo "\$ qpi-info check"
"$bin/qpi-info" check || true
