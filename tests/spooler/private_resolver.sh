#!/bin/sh
# Runs a program in a network of its own, where the resolver is one this
# script plays:
#
#   unshare -n -m sh private_resolver.sh PROGRAM [ARG...]
#
# Inside the private network and mount namespaces that unshare made (as
# root): loopback up and nothing else, a resolv.conf bind-mounted over
# /etc/resolv.conf that names 127.0.0.1 (and more loopback addresses, if
# asked), and a UDP listener on port 53 of each. No packet can leave
# 127.0.0.0/8. PROGRAM's output and exit status are the script's.
#
# The environment sets how the resolver behaves:
#   QPI_RESOLV_OPTIONS  resolv.conf's options line (unset or empty: none,
#                       the system's defaults)
#   QPI_RESOLV_SERVERS  how many name servers resolv.conf names, 127.0.0.1,
#                       127.0.0.2 and so on (unset: 1)
#   QPI_RESOLV_SEARCH   resolv.conf's search line (unset or empty: none)
#   QPI_RESOLVER_DELAY  unset: questions are read and never answered;
#                       a number of seconds: each question is answered
#                       after that long, an A question with 127.0.0.1 and
#                       any other with no address;
#                       "truncate": each question is answered at once with
#                       no records and the truncation bit set (try again
#                       over TCP), and 127.0.0.1:53 accepts TCP
#                       connections and never answers on them
# and PROGRAM finds in QPI_RESOLVER_LOG a file with one line per question
# the listener received ("A name", "AAAA name", ...).
set -eu
[ $# -ge 1 ] || { echo "usage: private_resolver.sh PROGRAM [ARG...]" >&2; exit 2; }

mount --make-rprivate /
ip link set lo up
dir=$(mktemp -d)
trap 'kill "$listener" 2>/dev/null || true; rm -rf "$dir"' EXIT
servers=${QPI_RESOLV_SERVERS:-1}
n=1
while [ $n -le "$servers" ]; do
  printf 'nameserver 127.0.0.%d\n' $n >>"$dir/resolv.conf"
  n=$((n + 1))
done
[ -z "${QPI_RESOLV_SEARCH:-}" ] ||
  printf 'search %s\n' "$QPI_RESOLV_SEARCH" >>"$dir/resolv.conf"
[ -z "${QPI_RESOLV_OPTIONS:-}" ] ||
  printf 'options %s\n' "$QPI_RESOLV_OPTIONS" >>"$dir/resolv.conf"
mount --bind "$dir/resolv.conf" /etc/resolv.conf
: >"$dir/questions"

python3 -c '
import socket, struct, sys, threading, time
import selectors
bound, log, delay = sys.argv[1], sys.argv[2], sys.argv[3]
servers = int(sys.argv[4])
sockets = selectors.DefaultSelector()
for n in range(1, servers + 1):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.%d" % n, 53))
    sockets.register(s, selectors.EVENT_READ)
held = []
if delay == "truncate":
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind(("127.0.0.1", 53))
    tcp.listen(16)
    def accept():
        while True:
            held.append(tcp.accept()[0])  # never answered, never closed
    threading.Thread(target=accept, daemon=True).start()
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

def answer(s, packet, peer):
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

def receive(s):
    packet, peer = s.recvfrom(4096)
    try:
        name, qtype, _ = question(packet)
    except Exception:
        return
    with open(log, "a") as out:
        out.write({1: "A", 28: "AAAA"}.get(qtype, str(qtype)) + " " + name + "\n")
    if delay == "truncate":
        # QR, TC, RD and RA set: the question alone, and truncated.
        s.sendto(packet[:2] + b"\x83\x80" + packet[4:], peer)
    elif delay != "":
        threading.Thread(target=answer, args=(s, packet, peer),
                         daemon=True).start()

while True:
    for key, _ in sockets.select():
        receive(key.fileobj)
' "$dir/bound" "$dir/questions" "${QPI_RESOLVER_DELAY:-}" "$servers" &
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
