#!/usr/bin/env bash
# Fails when a file of src/, tools/ or scripts/ is over 500 lines, or a
# function there over 80: past those sizes a file or a function is read in
# pieces, and its pieces want names of their own.
#
#   scripts/check-size.sh [DIR]   the tree DIR (default: this one)
#
# The files are the tracked ones in a git work tree, else all of them.
# C and C++ functions are found by Universal Ctags (their first and last
# lines); a shell function runs from its "name() {" to the "}" at the
# same indentation, or is the one line that holds both.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
export LC_ALL=C
max_lines=500 max_function=80

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- src tools scripts)
else
  mapfile -t files < <(find src tools scripts -type f 2>/dev/null | sort)
fi
status=0
over() { echo "check-size: $*"; status=1; }

sources=() shells=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  lines=$(wc -l <"$file")
  [ "$lines" -le $max_lines ] || over "$file: $lines lines (at most $max_lines)"
  case "$file" in
    *.c | *.h | *.cpp | *.hpp) sources+=("$file") ;;
    *.sh) shells+=("$file") ;;
  esac
done

if [ ${#sources[@]} -gt 0 ]; then
  command -v ctags >/dev/null ||
    { echo "check-size: needs Universal Ctags (scripts/install-deps.sh test)" >&2; exit 2; }
  # name, file, then the fields: kind, line:N, ..., end:M
  while IFS=$'\t' read -r file line name length; do
    over "$file:$line: $name is $length lines (at most $max_function)"
  done < <(ctags --languages=C,C++ --kinds-C=f --kinds-C++=f --fields=+ne \
    --sort=no -o - "${sources[@]}" |
    awk -F'\t' -v max=$max_function '{
      start = end = 0
      for (i = 4; i <= NF; i++) {
        if ($i ~ /^line:/) start = substr($i, 6)
        if ($i ~ /^end:/) end = substr($i, 5)
      }
      if (end && end - start + 1 > max) print $2 "\t" start "\t" $1 "\t" end - start + 1
    }')
fi

for file in "${shells[@]}"; do
  while IFS=$'\t' read -r line name length; do
    over "$file:$line: $name() is $length lines (at most $max_function)"
  done < <(awk -v max=$max_function '
    function close_at(n) { if (n - start + 1 > max) print start "\t" name "\t" n - start + 1 }
    !name && match($0, /^[ \t]*[A-Za-z_][A-Za-z0-9_:-]*[ \t]*\(\)[ \t]*\{/) {
      indent = $0; sub(/[^ \t].*/, "", indent)
      name = $0; sub(/^[ \t]*/, "", name); sub(/[ \t]*\(.*/, "", name)
      start = NR
      # A function on one line ends on it.
      if ($0 ~ /\}[ \t]*(#.*)?$/) { close_at(NR); name = "" }
      next
    }
    name && index($0, indent "}") == 1 && substr($0, length(indent) + 2) ~ /^[ \t;]*(#.*)?$/ {
      close_at(NR); name = ""
    }' "$file")
done

[ $status = 0 ] &&
  echo "check-size: ${#files[@]} files, none over $max_lines lines, no function over $max_function"
exit $status
