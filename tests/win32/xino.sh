#!/bin/sh
# Runs the DLL's lookup under Wine in a directory whose inode numbers are
# over 32 bits: in a mount namespace of its own, the DLL and a description
# file as the lower layer of an overlay with xino, its layers on two file
# systems. The Wine prefix is overlaid too, so that its server for this
# run lives in the namespace (a server outside would not see the overlay)
# and the prefix itself stays as it was.
#
#   unshare -m sh tests/win32/xino.sh WINE-RUN ARCH PREFIX DLL PROGRAM
#
# Exits 77 when the overlay cannot be had (not root, no overlay file
# system, no inode number over 32 bits), else with PROGRAM's exit.
set -u
wine_run=$1 arch=$2 prefix=$3 dll=$4 program=$5
cannot() {
  echo "xino: $*; skipped" >&2
  exit 77
}
mount --make-rprivate / 2>/dev/null || cannot "no mount namespace of our own"
# A /tmp of our own, so that no server of the prefix outside is found.
mount -t tmpfs qpi-tmp /tmp || cannot "no private /tmp"
t=$(mktemp -d /tmp/qpi-xino.XXXXXX) || cannot "no temporary directory"
mkdir "$t/a" "$t/b" "$t/dir" "$t/tmp" || cannot "no directories"
mount -t tmpfs qpi-a "$t/a" && mount -t tmpfs qpi-b "$t/b" ||
  cannot "no tmpfs"
mkdir "$t/a/lower" "$t/b/upper" "$t/b/work" "$t/b/pupper" "$t/b/pwork"
cp "$dll" "$t/a/lower/R_EDIV32.DLL"
printf '%s\r\n' '[Install]' 'DRVNAME=Xino Driver' 'REGENTER="Q_PRUN","xino.exe"' \
  'REGENTER="Q_PENV","e"' 'REGENTER="Q_PTMS","t"' 'REGENTER="Q_PRCV","c"' \
  >"$t/a/lower/Q_P00001.DAT"
mount -t overlay qpi-xino \
  -o "lowerdir=$t/a/lower,upperdir=$t/b/upper,workdir=$t/b/work,xino=on" \
  "$t/dir" || cannot "no overlay file system"
ino=$(stat -c %i "$t/dir/Q_P00001.DAT")
awk -v i="$ino" 'BEGIN { exit !(i > 4294967295) }' ||
  cannot "inode number $ino fits 32 bits"
# The prefix, written to in the namespace only.
mount -t overlay qpi-prefix \
  -o "lowerdir=$prefix,upperdir=$t/b/pupper,workdir=$t/b/pwork" "$prefix" ||
  cannot "no overlay over the Wine prefix"
winpath=Z:$(printf '%s' "$t/dir" | tr / '\\')
QPI_TEST_XINO_DIR=$winpath "$wine_run" "$arch" "$prefix" "$program" \
  --gtest_filter='DllXino.*'
status=$?
WINEPREFIX=$prefix wineserver -k 2>/dev/null
exit $status
