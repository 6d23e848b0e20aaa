#!/usr/bin/env bash
# scripts/check-tree.sh against git trees made for it, one file a case:
# each leftover named, each sound file passed over; then against this
# source tree when it is a git checkout (a release tarball is not).
#
#   check_tree_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
check=$source_dir/scripts/check-tree.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

repo() { # dir: an empty repository with a README
  rm -rf "$1"
  git init -q "$1"
  echo 'A project.' >"$1/README.md"
}
commit() { # dir
  git -C "$1" add -A
  git -C "$1" -c user.name=t -c user.email=t@example.invalid commit -q -m t
}

# Leftovers: the path, then its content, in which ROOT/ stands for / (so
# that this file holds no such path itself).
bad='
CMakeCCompilerId.c##3dade3d2785c55360c14ed61c2df61fc.gcov|        -:    0:Source:CMakeCCompilerId.c
src/core/entry.gcda|counters
build/default/bin/qpi-info|a program
obj-x86_64-linux-gnu/Makefile|all:
tests/CMakeFiles/unit_tests.dir/flags.make|CXX_FLAGS =
CMakeCache.txt|CMAKE_BUILD_TYPE:STRING=Release
tools/cmake_install.cmake|# Install script
src/entry.o|object
libr_ediv32.so.1.0.0|ELF
bin/R_EDIV32.DLL|MZ
examples/bindings/csharp/Lookup.exe|MZ
examples/bindings/python/__pycache__/qpi.cpython-311.pyc|bytes
fuzz/crash-0123456789abcdef0123456789abcdef01234567|input
r_ediv32-1.0.0.tar.gz|archive
r-ediv32-1.0.0-x64.msi|package
debian/files|qpi-info_1.0.0-1_amd64.deb utils optional
debian/qpi-info.substvars|shlibs:Depends=libc6
debian/.debhelper/generated/qpi-info/installed-by-dh_install|x
debian/qpi-info/usr/bin/qpi-info|a program
Icon/Icon.r_ediv32.ico|icon
public_text_README.txt|r_ediv32 for Windows
doc/notes.txt|Graph:ROOT/work/wt/fault/build/coverage/a.gcno
tests/expected.txt|built in ROOT/home/builder/src/r_ediv32/build
res/flags.txt|-ffile-prefix-map=ROOT/root/r_ediv32=.
docs/log.txt|ROOT/build/r-ediv32-Xa1b/r_ediv32-1.0.0/obj-x86_64-linux-gnu
docs/tmp.txt|see ROOT/tmp/x/clone/build/coverage/CMakeFiles/3.25.1
'
# Sound files that name build folders relatively, or temporary names a
# program makes at run time.
good='
scripts/package.sh|out=$PWD/build/deb
CMakePresets.json|"binaryDir": "${sourceDir}/build/${presetName}"
doc/packaging.md|apt install ./build/deb/*.deb
tests/spooler/cups_spooler.cpp|char tmpl[] = "/tmp/qpi-cups.XXXXXX";
fuzz/README.md|-artifact_prefix=/tmp/min- CRASH
src/core/build_table.cpp|int build;
debian/qpi-info.install|usr/bin/qpi-info
debian/tests/control|Tests: qpi-info-check
res/r_ediv32.ico|icon
doc/home.md|/usr/share/doc/libr-ediv32-1/examples/
'

# One tree per case, so that each verdict is that case's alone.
case_tree() { # path content
  local dir=$work/case
  repo "$dir"
  mkdir -p "$dir/debian" "$dir/$(dirname "$1")"
  printf 'Source: t\n\nPackage: qpi-info\n' >"$dir/debian/control"
  printf '%s\n' "${2//ROOT\//\/}" >"$dir/$1"
  commit "$dir"
}
while IFS='|' read -r path content; do
  [ -n "$path" ] || continue
  case_tree "$path" "$content"
  if out=$("$check" "$work/case" 2>&1); then
    fail "check-tree passes a tree holding $path"
  elif ! grep -qF "check-tree: $path" <<<"$out"; then
    fail "check-tree does not name $path: $out"
  fi
done <<<"$bad"
while IFS='|' read -r path content; do
  [ -n "$path" ] || continue
  case_tree "$path" "$content"
  out=$("$check" "$work/case" 2>&1) || fail "check-tree refuses $path: $out"
done <<<"$good"

# The tree's own absolute path, wherever the tree lies.
case_tree doc/note.txt "the sources are in $work/case/src"
out=$("$check" "$work/case" 2>&1) && fail "check-tree passes a file naming the tree's own path: $out"
# A file that is ignored and untracked is no concern of the check.
case_tree README.md 'A project.'
mkdir -p "$work/case/build" && echo x >"$work/case/build/CMakeCache.txt"
echo 'build/' >"$work/case/.gitignore"
out=$("$check" "$work/case" 2>&1) || fail "check-tree judges untracked files: $out"

if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  "$check" "$source_dir" || fail "the source tree holds build products or build paths (above)"
else
  echo "not a git checkout: $source_dir itself is not checked"
fi
[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "check-tree: every leftover named, every sound file passed"
