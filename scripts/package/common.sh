# Shared by the package checks: the work folder, failure, the release's
# version and date, list and lookup checks.
# Sourced by scripts/package.sh; not run on its own.

driver="Northwind Laser 5100" # named by examples/descfiles/Q_P00001.DAT
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package: $*" >&2; exit 1; }

# The release's version (project()) and the build's date
# (cmake/Release.cmake), as the build works them out: QPI_VERSION and
# QPI_SOURCE_DATE_EPOCH, from a configure of the library alone in the
# work folder (so that the deb and zip checks may run at once).
release_info() {
  [ -z "${QPI_VERSION:-}" ] || return 0
  cmake -S . -B "$work/release" -DQPI_BUILD_TESTS=OFF -DQPI_BUILD_TOOLS=OFF \
    -DQPI_INSTALL=OFF >"$work/release.log" 2>&1 ||
    { cat "$work/release.log"; fail "the library does not configure"; }
  # shellcheck source=/dev/null # written by cmake/Release.cmake
  . "$work/release/release.env"
  [ -n "${QPI_VERSION:-}" ] || fail "release.env names no version"
}

# The files of a package, links as "name -> target", sorted.
same_list() { # expected actual
  sort -o "$1" "$1"
  if ! diff -u "$1" "$2"; then
    fail "the package does not hold what it should (see above)"
  fi
}

# Runs qpi-info lookup for the example printer and checks that the record
# comes from Q_P00001.DAT with the run entry given: the example's own, or
# that of a file written in its place.
check_lookup() { # run-entry command...
  local want=$1 out
  shift
  out=$("$@" lookup Office --driver "$driver" | tr -d '\r') ||
    fail "qpi-info lookup failed: $out"
  grep -qx 'pFileName  Q_P00001.DAT' <<<"$out" || fail "no record: $out"
  grep -qxF "pRunEntry  $want" <<<"$out" ||
    fail "the lookup did not answer with the run entry $want: $out"
}
# The example's run entry.
example_run='C:\QPRINT\NWRUN.EXE'
