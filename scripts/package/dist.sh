# The release tarball, r_ediv32-<version>.tar.gz, and its SHA-256, in
# build/dist/: what a distribution builds its source package from.
# Sourced by scripts/package.sh, which defines fail and release_info.
#
# git archive of the last commit; when tracked files have changes not yet
# committed, of those as they are (git stash create), with a warning: such
# a tarball is dated now, not by the commit. It holds no debian/ (see
# .gitattributes): the source package adds it. NEWS and debian/changelog
# must start with project()'s version.

package_dist() {
  release_info
  local changelog
  changelog=$(dpkg-parsechangelog -l debian/changelog -S Version)
  [ "${changelog%-*}" = "$QPI_VERSION" ] ||
    fail "debian/changelog is at $changelog, project() at $QPI_VERSION"
  local news
  news=$(sed -n '1s/^r_ediv32 \([0-9.]*\) .*/\1/p' NEWS)
  [ "$news" = "$QPI_VERSION" ] || fail "NEWS starts with ${news:-no version}, project() is at $QPI_VERSION"
  local tree=HEAD
  if ! git diff --quiet HEAD --; then
    tree=$(git stash create)
    echo "package: the tarball holds the changes not yet committed" >&2
  fi
  dist_dir=$PWD/build/dist
  tarball=$dist_dir/r_ediv32-$QPI_VERSION.tar.gz
  mkdir -p "$dist_dir"
  # Modes 0755 and 0644 whatever the builder's umask or git's default, and
  # gzip -n: no name or time in the gzip header, so one commit always
  # gives the same bytes.
  git -c tar.umask=0022 archive --format=tar --prefix="r_ediv32-$QPI_VERSION/" "$tree" |
    gzip -9n >"$tarball"
  (cd "$dist_dir" && sha256sum "${tarball##*/}" >"${tarball##*/}.sha256")
  echo "package: $(cat "$tarball.sha256")"
}
