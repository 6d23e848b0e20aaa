#!/bin/sh
# Runs a program in a network of its own, where the resolver is one this
# script plays:
#
#   unshare -n -m sh private_resolver.sh PROGRAM [ARG...]
#
# Inside the private network and mount namespaces that unshare made (as
# root): loopback up and nothing else, a resolv.conf bind-mounted over
# /etc/resolv.conf that names 127.0.0.1 alone, and a UDP listener on
# 127.0.0.1:53. No packet can leave 127.0.0.0/8. PROGRAM's output and
# exit status are the script's.
#
# The environment sets how the resolver behaves:
#   QPI_RESOLV_OPTIONS  resolv.conf's options line (unset or empty: none,
#                       the system's defaults)
#   QPI_RESOLVER_DELAY  unset: questions are read and never answered;
#                       a number of seconds: each question is answered
#                       after that long, an A question with 127.0.0.1 and
#                       any other with no address
# and PROGRAM finds in QPI_RESOLVER_LOG a file with one line per question
# the listener received ("A name", "AAAA name", ...).
set -eu
[ $# -ge 1 ] || { echo "usage: private_resolver.sh PROGRAM [ARG...]" >&2; exit 2; }

mount --make-rprivate /
ip link set lo up
dir=$(mktemp -d)
trap 'kill "$listener" 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'nameserver 127.0.0.1\n' >"$dir/resolv.conf"
[ -z "${QPI_RESOLV_OPTIONS:-}" ] ||
  printf 'options %s\n' "$QPI_RESOLV_OPTIONS" >>"$dir/resolv.conf"
mount --bind "$dir/resolv.conf" /etc/resolv.conf
: >"$dir/questions"

python3 -c '
import socket, struct, sys, threading, time
bound, log, delay = sys.argv[1], sys.argv[2], sys.argv[3]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
open(bound, "w").close()

def question(packet):
    """The name and type of the first question."""
    labels, i = [], 12
    while i < len(packet) and packet[i] != 0:
        n = packet[i]
        labels.append(packet[i + 1:i + 1 + n].decode("ascii", "replace"))
        i += 1 + n
    qtype = struct.unpack(">H", packet[i + 1:i + 3])[0]
    return ".".join(labels), qtype, i + 5

def answer(packet, peer):
    name, qtype, end = question(packet)
    # A response: the id, QR and RD and RA set, no error, the question.
    head = packet[:2] + b"\x81\x80" + b"\x00\x01"
    if qtype == 1:
        body = (b"\xc0\x0c\x00\x01\x00\x01" + struct.pack(">I", 60) +
                b"\x00\x04" + socket.inet_aton("127.0.0.1"))
        head += b"\x00\x01\x00\x00\x00\x00"
    else:
        body = b""
        head += b"\x00\x00\x00\x00\x00\x00"
    time.sleep(float(delay))
    s.sendto(head + packet[12:end] + body, peer)

while True:
    packet, peer = s.recvfrom(4096)
    try:
        name, qtype, _ = question(packet)
    except Exception:
        continue
    with open(log, "a") as out:
        out.write({1: "A", 28: "AAAA"}.get(qtype, str(qtype)) + " " + name + "\n")
    if delay != "":
        threading.Thread(target=answer, args=(packet, peer), daemon=True).start()
' "$dir/bound" "$dir/questions" "${QPI_RESOLVER_DELAY:-}" &
listener=$!
i=0
while [ ! -e "$dir/bound" ]; do
  i=$((i + 1))
  [ $i -le 200 ] || { echo "private_resolver.sh: the listener did not start" >&2; exit 1; }
  sleep 0.05
done

status=0
QPI_RESOLVER_LOG="$dir/questions" "$@" || status=$?
exit $status
