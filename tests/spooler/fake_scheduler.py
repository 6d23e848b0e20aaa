#!/usr/bin/env python3
"""A hostile print scheduler on a unix socket, for the spooler tests.

    fake_scheduler.py MODE SOCKET [LOG]

MODE is how every connection is treated:
  deaf     accepts and never answers
  stall    sends an HTTP status line, then nothing
  trickle  sends an HTTP status line, then one byte a second, forever
  auth     answers every request with 401 and WWW-Authenticate: Basic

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


def serve(conn, mode, log):
    held = []
    try:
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
    if mode not in ("deaf", "stall", "trickle", "auth"):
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
