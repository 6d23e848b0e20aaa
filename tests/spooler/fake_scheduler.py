#!/usr/bin/env python3
"""A hostile print scheduler on a unix socket, for the spooler tests.

    fake_scheduler.py MODE SOCKET [LOG]

SOCKET is a unix socket's path, or tcp:127.0.0.1:PORT for a TCP
listener on the loopback interface. Every answer carries the request-id
of the request it answers, unless the mode says otherwise.

MODE is how every connection is treated:
  ok       answers the make-and-model at once, with a Content-Length
  deaf     accepts and never answers
  stall    sends an HTTP status line, then nothing
  trickle  sends an HTTP status line, then one byte a second, forever
  auth     answers every request with 401 and WWW-Authenticate: Basic
  chunked  answers a printer's make-and-model, "Fake Laser 1", in HTTP
           chunks of a few bytes
  closing  answers the same without a length, ending it by closing
  chunked_open
           answers the same in chunks, with a trailer field, and keeps
           the connection open until the client closes it
  chunk_huge
           answers chunked with a first chunk of more than 1 MiB, sending
           its size line and nothing more, and keeps the connection open
  hangup   closes every connection at once, reading nothing
  garbage  answers 200 with a body that is no IPP message
  huge     answers 200 with a Content-Length of 100 MB, and then nothing
  drip     sends an HTTP status line and 512 KiB of a header that never
           ends, then one byte every 20 microseconds, as long as the
           connection lasts
  slow     answers the make-and-model completely, but only 4.5 s after
           the request came
  overread answers with a header of exactly 8192 bytes whose last field is
           an empty Content-Length, then closes
  status   answers 200 with an IPP message whose status is 0x8000, a
           value that names no IPP status
  bare_cr  answers with "X: a\rContent-Length: 1" as one header line, a
           reader that splits lines at a bare CR reading a body of 1 byte
  other_id answers the make-and-model with a request-id that is not the
           request's
  late     answers with 100,000 values in one attribute (under 1 MiB),
           the last byte 4.9 s after the request came
  late_mib answers the same with as many values as make the answer just
           under 1 MiB, the most the client reads, its last byte 4.5 s
           after the request came
  ipp-status-0xNNNN
           answers 200 with an IPP message of that status
  model-tag-0xNN
           answers the make-and-model with that value tag
  model-none
           answers without a make-and-model
  by-name  treats each connection as the mode the asked printer is named
           after (printer-uri ipp://localhost/printers/MODE), so that
           callers in one process, which share the environment's
           CUPS_SERVER, each meet the scheduler of their own choosing

Each request header received is appended to LOG, when given, one block
per request. The scheduler runs until it is killed.
"""
import os
import socket
import sys
import threading
import time


def read_request(conn):
    """The request's header, and its request-id (1 when the body does
    not come with the header)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or b"0")
    conn.settimeout(5)
    try:
        while len(body) < min(length, 8):
            chunk = conn.recv(4096)
            if not chunk:
                break
            body += chunk
    except OSError:
        pass
    conn.settimeout(None)
    request_id = int.from_bytes(body[4:8], "big") if len(body) >= 8 else 1
    return head, request_id


def read_head(conn):
    return read_request(conn)[0]


def attr(tag, name, value):
    name = name.encode()
    value = value.encode() if isinstance(value, str) else value
    return (bytes([tag]) + len(name).to_bytes(2, "big") + name +
            len(value).to_bytes(2, "big") + value)


def ipp_response(status=0, request_id=1, extra=b"", model_tag=0x41):
    """A Get-Printer-Attributes response: version 2.0, the status
    (successful-ok unless told), the request id, the operation
    attributes, then the printer's make-and-model (with the value tag
    given; None: none)."""
    model = (attr(model_tag, "printer-make-and-model", "Fake Laser 1")
             if model_tag is not None else b"")
    return (b"\x02\x00" + status.to_bytes(2, "big") +
            request_id.to_bytes(4, "big") + b"\x01" +
            attr(0x47, "attributes-charset", "utf-8") +
            attr(0x48, "attributes-natural-language", "en") + b"\x04" +
            model + extra + b"\x03")


def many_values(count):
    """One attribute of `count` integer values: the first with its name,
    each further one as an additional value (an empty name)."""
    out = attr(0x21, "qpi-padding", (0).to_bytes(4, "big"))
    more = b"\x21\x00\x00\x00\x04" + (1).to_bytes(4, "big")
    return out + more * (count - 1)


def serve(conn, mode, log):
    held = []
    try:
        if mode == "hangup":
            return
        if mode == "deaf":
            held.append(conn)  # never answered, never closed
            while conn.recv(4096):
                pass
            return
        head, request_id = read_request(conn)
        if log:
            with open(log, "ab") as out:
                out.write(head + b"\r\n\r\n")
        if mode == "ok" or mode.startswith(("ipp-status-", "model-")):
            if mode.startswith("ipp-status-"):
                body = ipp_response(status=int(mode[11:], 16),
                                    request_id=request_id)
            elif mode == "model-none":
                body = ipp_response(request_id=request_id, model_tag=None)
            elif mode.startswith("model-tag-"):
                body = ipp_response(request_id=request_id,
                                    model_tag=int(mode[10:], 16))
            else:
                body = ipp_response(request_id=request_id)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp"
                         b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        elif mode == "bare_cr":
            body = ipp_response(request_id=request_id)
            conn.sendall(b"HTTP/1.1 200 OK\r\nX: a\rContent-Length: 1\r\n"
                         b"\r\n" + body)
        elif mode == "other_id":
            body = ipp_response(request_id=request_id + 1000)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n"
                         % len(body) + body)
        elif mode in ("late", "late_mib"):
            came = time.monotonic()
            body = ipp_response(request_id=request_id,
                                extra=many_values(
                                    100000 if mode == "late" else 116000))
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n"
                         % len(body) + body[:-1])
            # late_mib leaves room for this script coming to the request
            # late on a busy machine, with 16 of them at once, and for
            # reading 16 MiB in a build without optimisation.
            time.sleep(max(0, came + (4.9 if mode == "late" else 4.5) -
                           time.monotonic()))
            conn.sendall(body[-1:])
        elif mode == "stall":
            conn.sendall(b"HTTP/1.1 200 OK\r\n")
            while conn.recv(4096):
                pass
        elif mode == "trickle":
            conn.sendall(b"HTTP/1.1 200 OK\r\nX-Padding: ")
            while True:
                conn.sendall(b"x")
                time.sleep(1)
        elif mode in ("chunked", "chunked_open"):
            body = ipp_response(request_id=request_id)
            out = b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n" \
                  b"Transfer-Encoding: chunked\r\n\r\n"
            for i in range(0, len(body), 7):
                piece = body[i:i + 7]
                out += b"%x\r\n" % len(piece) + piece + b"\r\n"
            if mode == "chunked":
                conn.sendall(out + b"0\r\n\r\n")
            else:
                conn.sendall(out + b"0\r\nX-Trailer: done\r\n\r\n")
                while conn.recv(4096):
                    pass
        elif mode == "chunk_huge":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp"
                         b"\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n")
            while conn.recv(4096):
                pass
        elif mode == "closing":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/ipp"
                         b"\r\n\r\n" + ipp_response(request_id=request_id))
        elif mode == "drip":
            conn.sendall(b"HTTP/1.1 200 OK\r\nX-Padding: " +
                         b"x" * (512 * 1024))
            # Busy-waited: a sleep this short would last far longer.
            due = time.perf_counter()
            while True:
                due += 0.00002
                while time.perf_counter() < due:
                    pass
                conn.send(b"x")
        elif mode == "slow":
            time.sleep(4.5)
            body = ipp_response(request_id=request_id)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp"
                         b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        elif mode == "overread":
            start = b"HTTP/1.1 200 OK\r\nX-Padding: "
            end = b"\r\nContent-Length:\r\n\r\n"
            conn.sendall(start + b"x" * (8192 - len(start) - len(end)) + end)
        elif mode == "status":
            body = ipp_response(0x8000, request_id)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n"
                         % len(body) + body)
        elif mode == "garbage":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
        elif mode == "huge":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000000"
                         b"\r\n\r\n")
            while conn.recv(4096):
                pass
        elif mode == "auth":
            conn.sendall(b"HTTP/1.1 401 Unauthorized\r\n"
                         b"WWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                         b"Content-Length: 0\r\n\r\n")
            # A client that answers the challenge does so on this
            # connection: its next request is logged too.
            conn.settimeout(5)
            while True:
                head = read_head(conn)
                if not head:
                    break
                if log:
                    with open(log, "ab") as out:
                        out.write(head + b"\r\n\r\n")
    except OSError:
        pass
    finally:
        if mode != "deaf":
            conn.close()


def printer_mode(conn):
    """The printer name of the request on `conn`, peeked at without
    taking its bytes: "hangup" when the request ends before naming one."""
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        data = conn.recv(65536, socket.MSG_PEEK)
        at = data.find(b"printer-uri")
        if at >= 0 and len(data) >= at + 13:
            size = int.from_bytes(data[at + 11:at + 13], "big")
            if len(data) >= at + 13 + size:
                uri = data[at + 13:at + 13 + size]
                return uri.rsplit(b"/", 1)[-1].decode()
        if not data:
            break
        time.sleep(0.001)
    return "hangup"


def serve_by_name(conn, log):
    serve(conn, printer_mode(conn), log)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    log = sys.argv[3] if len(sys.argv) > 3 else None
    if mode not in ("ok", "deaf", "stall", "trickle", "auth", "chunked",
                    "chunked_open", "chunk_huge", "closing", "hangup", "garbage", "huge", "drip", "slow",
                    "overread", "status", "bare_cr", "other_id", "late",
                    "late_mib", "model-none", "by-name") and not mode.startswith(
                        ("ipp-status-0x", "model-tag-0x")):
        sys.exit("unknown mode " + mode)
    if path.startswith("tcp:"):
        host, port = path[4:].rsplit(":", 1)
        if not host.startswith("127."):
            sys.exit("only the loopback interface: " + host)
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((host, int(port)))
    else:
        if os.path.exists(path):
            os.unlink(path)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
    server.listen(64)
    while True:
        conn, _ = server.accept()
        if mode == "by-name":
            threading.Thread(target=serve_by_name, args=(conn, log),
                             daemon=True).start()
        else:
            threading.Thread(target=serve, args=(conn, mode, log),
                             daemon=True).start()


if __name__ == "__main__":
    main()
