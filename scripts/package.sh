#!/usr/bin/env bash
# Builds the packages and checks each the way a user meets it:
#   deb  the three Linux packages (libr-ediv32-1, libr-ediv32-dev,
#        qpi-info), built with dpkg-buildflags: their file lists and
#        relations, lintian --pedantic (any error or warning fails), the
#        symbols file against the library, no .comment or .note left;
#        qpi-info and two consumer programs (pkg-config, find_package)
#        built and run against the unpacked tree; a plain install and a
#        project that includes this one. Installed with dpkg into a scratch
#        root over a library directory that holds an administrator's
#        description file, upgraded and purged, the file's bytes checked
#        after each step; dpkg-shlibdeps on a consumer. The i386 library
#        packages cross-built and installed beside the native ones; a
#        second build elsewhere gives the same bytes. The machine's own
#        packages are never touched.
#   zip  the Windows .zip and .msi for x86 and x64: their file lists and
#        programs (machine, exports, imports, version resources), consumers
#        linked by mingw-w64 and by lld-link and qpi-info.exe run under
#        Wine, the .msi installed, upgraded and removed around an
#        administrator's description file, and a second build compared
#        byte for byte (scripts/package/zip.sh)
#
#   scripts/package.sh [deb [CHECK...]] [zip]     (default: both)
#
# deb's checks are named in scripts/package/deb.sh; after "deb", the names
# given run alone (the packages are built first in any case).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb zip)

groups=(native package)
for kind in "${kinds[@]}"; do
  [ "$kind" = zip ] && groups+=(wine)
done
scripts/install-deps.sh "${groups[@]}"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# Each package kind lives in its own file; common.sh holds what they share.
. scripts/package/common.sh
# A word after "deb" that is not a kind names one of its checks.
deb_only=()
while [ ${#kinds[@]} -gt 0 ]; do
  kind=${kinds[0]}
  kinds=("${kinds[@]:1}")
  echo "=== package $kind"
  case "$kind" in
    deb)
      while [ ${#kinds[@]} -gt 0 ] && [ "${kinds[0]}" != zip ]; do
        deb_only+=("${kinds[0]}")
        kinds=("${kinds[@]:1}")
      done
      . scripts/package/deb.sh
      package_deb "${deb_only[@]}" ;;
    zip) . scripts/package/zip.sh; package_zip ;;
    *) fail "unknown package kind '$kind'" ;;
  esac
done
