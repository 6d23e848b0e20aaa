# The release tarball, r_ediv32-<version>.tar.gz, and its SHA-256, in
# build/dist/: what a distribution builds its source package from.
# Sourced by scripts/package.sh after scripts/package/common.sh, which
# defines fail.
#
# git archive of the last commit; when tracked files have changes not yet
# committed, of those as they are (git stash create), with a warning: such
# a tarball is dated now, not by the commit. It holds no debian/ (see
# .gitattributes): the source package adds it. NEWS and debian/changelog
# must start with project()'s version. Making it needs git and gzip
# besides the tools of Debian's essential packages: no compiler, no CMake,
# no dpkg-dev (the deb check makes it with no more on its PATH).

# The version project() states in CMakeLists.txt, read as text: the same
# QPI_VERSION that a configure (release_info) works out from it.
dist_version() {
  sed -n 's/^project(r_ediv32 VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt
}

package_dist() {
  local version
  version=$(dist_version)
  [ -n "$version" ] || fail "CMakeLists.txt's project() names no version"
  local changelog
  changelog=$(sed -n '1s/^r-ediv32 (\([^)]*\)).*/\1/p' debian/changelog)
  [ "${changelog%-*}" = "$version" ] ||
    fail "debian/changelog is at ${changelog:-no version}, project() at $version"
  local news
  news=$(sed -n '1s/^r_ediv32 \([0-9.]*\) .*/\1/p' NEWS)
  [ "$news" = "$version" ] || fail "NEWS starts with ${news:-no version}, project() is at $version"
  # No build product and no builder's path goes into the release.
  scripts/check-tree.sh || fail "the tree holds what a build left (above)"
  local tree=HEAD
  if ! git diff --quiet HEAD --; then
    tree=$(git stash create)
    echo "package: the tarball holds the changes not yet committed" >&2
  fi
  dist_dir=$PWD/build/dist
  tarball=$dist_dir/r_ediv32-$version.tar.gz
  mkdir -p "$dist_dir"
  # Modes 0755 and 0644 whatever the builder's umask or git's default, and
  # gzip -n: no name or time in the gzip header, so one commit always
  # gives the same bytes.
  git -c tar.umask=0022 archive --format=tar --prefix="r_ediv32-$version/" "$tree" |
    gzip -9n >"$tarball"
  (cd "$dist_dir" && sha256sum "${tarball##*/}" >"${tarball##*/}.sha256")
  echo "package: $(cat "$tarball.sha256")"
}
