# Shared by the package checks: the work folder, failure, list and lookup checks.
# Sourced by scripts/package.sh; not run on its own.

driver="Northwind Laser 5100" # named by examples/descfiles/Q_P00001.DAT
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package: $*" >&2; exit 1; }

# The files of a package, links as "name -> target", sorted.
same_list() { # expected actual
  sort -o "$1" "$1"
  if ! diff -u "$1" "$2"; then
    fail "the package does not hold what it should (see above)"
  fi
}

# Runs qpi-info lookup and checks its status and record.
check_lookup() { # command...
  local out
  out=$("$@" lookup Office --driver "$driver" | tr -d '\r') ||
    fail "qpi-info lookup failed: $out"
  grep -qx 'pFileName  Q_P00001.DAT' <<<"$out" || fail "no record: $out"
  grep "^result" <<<"$out"
}
