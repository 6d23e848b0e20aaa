#!/usr/bin/env bash
# Fails when a tracked file is something a build, a test or a package run
# leaves behind, or holds the absolute path of a build tree: such a file
# would go into the release tarball (git archive) and from there into
# every distribution's source package.
#
#   scripts/check-tree.sh [DIR]   the git work tree DIR (default: this one)
#
# Needs bash, git and grep alone (scripts/package.sh dist runs it).
set -euo pipefail
top=$(git -C "${1:-$(dirname "$0")/..}" rev-parse --show-toplevel)
cd "$top"
export LC_ALL=C

# Build products by name, one extended regular expression a line (matched
# against the path, case-insensitively) and what it is.
products='
(^|/)build/                                    a build tree (the presets build in build/)
^obj-[^/]+/                                    dh_auto_build'"'"'s build tree
(^|/)(CMakeFiles|_CPack_Packages|Testing)/     CMake'"'"'s or CTest'"'"'s working files
(^|/)(CMakeCache\.txt|cmake_install\.cmake|CTestTestfile\.cmake|install_manifest\.txt|compile_commands\.json)$  a file CMake writes into its build tree
\.(o|obj|a|so(\.[0-9]+)*|dll|exe|lib|pdb|dylib)$  a compiled object, library or program
\.(gcov|gcda|gcno)$                            gcc'"'"'s coverage counters or a gcov report
(^|/)__pycache__/|\.py[co]$                    Python'"'"'s compiled modules
(^|/)(crash|leak|timeout|oom|slow-unit)-[0-9a-f]{40}$  what libFuzzer leaves in the folder it ran in
(^|/)vgcore\.[0-9]+$|(^|/)core(\.[0-9]+)?$     a core dump
\.(deb|ddeb|dsc|changes|buildinfo|msi|tar\.(gz|xz|bz2)|zip)$  a package or release archive
^debian/(\.debhelper/|tmp/|files$|debhelper-build-stamp$|.*\.substvars$|.*\.debhelper\.log$)  what dpkg-buildpackage leaves in debian/
^Icon/                                         msiinfo export'"'"'s copy of an MSI'"'"'s icons (res/ holds the icon)
(^|/)public_text_README\.txt$                  a README that cmake -P PublicText.cmake wrote where it ran
'
# Each package's staging folder debian/PACKAGE/, as dh_install fills it.
if [ -f debian/control ]; then
  while read -r package; do
    products+="^debian/${package//./\\.}/  dh_install's staging folder of $package"$'\n'
  done < <(sed -n 's/^Package: *//p' debian/control)
fi

status=0
files=$(git ls-files)
while read -r pattern what; do
  [ -n "$pattern" ] || continue
  while read -r file; do
    [ -n "$file" ] || continue
    echo "check-tree: $file: $what"
    status=1
  done < <(grep -iE -- "$pattern" <<<"$files" || true)
done <<<"$products"

# Absolute paths of a build tree: a builder's own directories (/home,
# /root, /work, and sbuild's /build), a build folder in a temporary
# directory, or this very tree. A relative path (build/deb, $PWD/build) is
# no such path, nor a name a program makes at run time (/tmp/qpi-cups.XXXXXX).
edge='(^|[^[:alnum:]_.$}/~-])'
paths="$edge/(home|root|work|build)/[[:alnum:]_.+-]"
paths+="|$edge/(var/)?tmp/[^[:space:]\"'<>]*/(build|CMakeFiles|obj-[^/[:space:]]+)/"
paths+="|$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$top")/"
# Binary files too: an unstripped program carries its build folder.
while IFS= read -r hit; do
  file=${hit%%:*} hit=${hit#*:}
  path=${hit#*:}
  echo "check-tree: $file:${hit%%:*}: an absolute path of a build tree (/${path#*/}...)"
  status=1
done < <(git grep -a -n -o -E -e "$paths" -- . || true)

if [ "$status" = 0 ]; then
  echo "check-tree: $(wc -l <<<"$files") tracked files, no build product or build path among them"
fi
exit $status
