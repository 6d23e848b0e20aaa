#!/bin/sh
# Runs a program where host names are never answered for:
#
#   unshare -n -m sh private_resolver.sh PROGRAM [ARG...]
#
# Inside the private network and mount namespaces that unshare made (as
# root): loopback up and nothing else, a resolv.conf bind-mounted over
# /etc/resolv.conf that names 127.0.0.1 alone (30 s per question, one
# attempt), and a UDP listener on 127.0.0.1:53 that reads nothing, so
# every question is left waiting. No packet can leave 127.0.0.0/8.
# PROGRAM's output and exit status are the script's.
set -eu
[ $# -ge 1 ] || { echo "usage: private_resolver.sh PROGRAM [ARG...]" >&2; exit 2; }

mount --make-rprivate /
ip link set lo up
dir=$(mktemp -d)
trap 'kill "$listener" 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:1\n' >"$dir/resolv.conf"
mount --bind "$dir/resolv.conf" /etc/resolv.conf

python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
open(sys.argv[1], "w").close()
while True:
    time.sleep(3600)
' "$dir/bound" &
listener=$!
i=0
while [ ! -e "$dir/bound" ]; do
  i=$((i + 1))
  [ $i -le 200 ] || { echo "private_resolver.sh: the listener did not start" >&2; exit 1; }
  sleep 0.05
done

status=0
"$@" || status=$?
exit $status
