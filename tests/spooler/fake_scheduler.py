#!/usr/bin/env python3
"""A hostile print scheduler on a unix socket, for the spooler tests.

    fake_scheduler.py MODE SOCKET [LOG]

MODE is how every connection is treated:
  deaf     accepts and never answers
  stall    sends an HTTP status line, then nothing
  trickle  sends an HTTP status line, then one byte a second, forever
  auth     answers every request with 401 and WWW-Authenticate: Basic
  chunked  answers a printer's make-and-model, "Fake Laser 1", in HTTP
           chunks of a few bytes
  closing  answers the same without a length, ending it by closing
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

Each request header received is appended to LOG, when given, one block
per request. The scheduler runs until it is killed.
"""
import os
import socket
import sys
import threading
import time


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data.split(b"\r\n\r\n", 1)[0]


def ipp_response(status=0):
    """A Get-Printer-Attributes response: version 2.0, the status
    (successful-ok unless told), request id 1, the operation attributes,
    then the printer's make-and-model."""
    def attr(tag, name, value):
        name, value = name.encode(), value.encode()
        return (bytes([tag]) + len(name).to_bytes(2, "big") + name +
                len(value).to_bytes(2, "big") + value)
    return (b"\x02\x00" + status.to_bytes(2, "big") + b"\x00\x00\x00\x01" +
            b"\x01" +
            attr(0x47, "attributes-charset", "utf-8") +
            attr(0x48, "attributes-natural-language", "en") + b"\x04" +
            attr(0x41, "printer-make-and-model", "Fake Laser 1") + b"\x03")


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
        head = read_head(conn)
        if log:
            with open(log, "ab") as out:
                out.write(head + b"\r\n\r\n")
        if mode == "stall":
            conn.sendall(b"HTTP/1.1 200 OK\r\n")
            while conn.recv(4096):
                pass
        elif mode == "trickle":
            conn.sendall(b"HTTP/1.1 200 OK\r\nX-Padding: ")
            while True:
                conn.sendall(b"x")
                time.sleep(1)
        elif mode == "chunked":
            body = ipp_response()
            out = b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n" \
                  b"Transfer-Encoding: chunked\r\n\r\n"
            for i in range(0, len(body), 7):
                piece = body[i:i + 7]
                out += b"%x\r\n" % len(piece) + piece + b"\r\n"
            conn.sendall(out + b"0\r\n\r\n")
        elif mode == "closing":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/ipp"
                         b"\r\n\r\n" + ipp_response())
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
            body = ipp_response()
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp"
                         b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        elif mode == "overread":
            start = b"HTTP/1.1 200 OK\r\nX-Padding: "
            end = b"\r\nContent-Length:\r\n\r\n"
            conn.sendall(start + b"x" * (8192 - len(start) - len(end)) + end)
        elif mode == "status":
            body = ipp_response(0x8000)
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


def main():
    mode, path = sys.argv[1], sys.argv[2]
    log = sys.argv[3] if len(sys.argv) > 3 else None
    if mode not in ("deaf", "stall", "trickle", "auth", "chunked", "closing",
                    "hangup", "garbage", "huge", "drip", "slow", "overread",
                    "status"):
        sys.exit("unknown mode " + mode)
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(64)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, mode, log),
                         daemon=True).start()


if __name__ == "__main__":
    main()
