#!/usr/bin/env bash
# scripts/check-size.sh against trees made for it, one file a case: each
# file or function one line over its limit named, each at its limit passed
# over, files outside src/, tools/ and scripts/ not judged; then against
# this source tree.
#
#   check_size_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
check=$source_dir/scripts/check-size.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# N numbered lines of filler, as statements of the file's language.
filler() { # n
  local i
  for ((i = 1; i <= $1; i++)); do echo "  x$i=$i;"; done
}
# A file of N lines.
file_of() { filler "$1"; }
# A C++ function of N lines, from its head to its closing brace.
cpp_function() { # n
  echo 'int Long(int a)'
  echo '{'
  filler $(($1 - 4))
  echo '  return a;'
  echo '}'
}
# A shell function of N lines, nested functions and one-liners inside.
shell_function() { # n
  echo 'long_one() { # arg'
  echo '  inner() { echo; }'
  echo '  other() {'
  echo '  }'
  filler $(($1 - 5))
  echo '}'
}
# One-line shell functions, and one closed after a comment.
short_shell() {
  echo 'a() { echo a; }'
  filler 90
  echo 'b() {'
  echo '  echo b'
  echo '}  # end'
}

# path|generator|the message expected ("-": none, the tree passes)
cases='
src/long.cpp|file_of 501|src/long.cpp: 501 lines
src/long.cpp|file_of 500|-
tools/x/long.h|file_of 501|tools/x/long.h: 501 lines
scripts/long.sh|file_of 501|scripts/long.sh: 501 lines
doc/long.md|file_of 900|-
tests/long_test.cpp|cpp_function 200|-
src/f.cpp|cpp_function 81|src/f.cpp:1: Long is 81 lines
src/f.cpp|cpp_function 80|-
tools/f.c|cpp_function 81|tools/f.c:1: Long is 81 lines
scripts/f.sh|shell_function 81|scripts/f.sh:1: long_one() is 81 lines
scripts/f.sh|shell_function 80|-
scripts/f.sh|short_shell|-
'
while IFS='|' read -r path generator expected; do
  [ -n "$path" ] || continue
  dir=$work/case
  rm -rf "$dir"
  mkdir -p "$dir/src" "$dir/$(dirname "$path")"
  $generator >"$dir/$path"
  if out=$("$check" "$dir" 2>&1); then
    [ "$expected" = - ] || fail "check-size passes $path ($generator)"
  elif [ "$expected" = - ]; then
    fail "check-size refuses $path ($generator): $out"
  elif ! grep -qF "check-size: $expected " <<<"$out"; then
    fail "check-size does not say '$expected' for $generator: $out"
  fi
done <<<"$cases"

"$check" "$source_dir" || fail "the source tree holds files or functions over the limits (above)"
[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "check-size: every file and function over its limit named, every one at it passed"
