#!/usr/bin/env python3
"""The server of the HTTP transport's contract (tests/common/HttpTransportContract.h).

One server for both adapters: the curl transport's tests run beside it on Linux, and the
WinHTTP transport's tests reach it from Wine over loopback, so it has to live on the Linux
side, and Python needs no build of its own in the cross-building preset.

test_server.py PORTS_FILE: serves HTTP on a free loopback port and, on a second one,
a bare TCP listener that only records whether a TLS handshake arrived. Once both
listen it writes "http=<port> tls=<port> closed=<port>" to PORTS_FILE, "closed" being a
port that was free a moment ago and that nothing listens on. Runs until killed.

Pages:
  /ok           "hello"
  /redirect     302 to /ok; /redirect-twice: 302 to /redirect
  /missing      404 with a body; /error: 500 with a body; /empty: 204
  /stall        waits 30 s before it answers anything
  /stall-body   sends its headers and half of its body, then waits 30 s
  /slow         "ab" four times, 300 ms apart
  /drip         announces 100 bytes and sends one every 100 ms
  /big          2 MiB (2097152 bytes): bytes i % 251
  /big-text     2 MiB of "x", but byte i is letter i / 1000 % 26 where i % 1000 == 0
  /zero         "ab", a zero byte, "cd"
  /bom          two UTF-8 byte-order marks, then "x"; /bom-once: one, then "x"
  /echo         the request's Content-Type, Referer and User-Agent lines, and its path
  /tls-seen     how many TLS handshakes the second port has seen
A request for an absolute URL (as a client sends it to its proxy) is answered with
"proxied " and that URL.
"""
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BIG = 2 * 1024 * 1024
# Pages that are one reply: status, body and any further headers.
PAGES = {
    "/ok": (200, b"hello"),
    "/redirect": (302, b"", [("Location", "/ok")]),
    "/redirect-twice": (302, b"", [("Location", "/redirect")]),
    "/missing": (404, b"not here"),
    "/error": (500, b"shouldupdate=1;"),
    "/empty": (204, b""),
    "/big": (200, (bytes(range(251)) * (BIG // 251 + 1))[:BIG]),
    "/big-text": (200, b"".join(bytes([ord("a") + k % 26]) + b"x" * 999 for k in range(BIG // 1000 + 1))[:BIG]),
    "/zero": (200, b"ab\0cd"),
    "/bom": (200, b"\xef\xbb\xbf\xef\xbb\xbfx"),
    "/bom-once": (200, b"\xef\xbb\xbfx"),
}
# Pages whose body comes in pieces: the length announced, then each piece after its pause (s).
TRICKLING = {
    "/stall-body": (8, [(0, b"half"), (30, b"rest")]),
    "/slow": (8, [(0.3, b"ab")] * 4),
    "/drip": (100, [(0.1, b"x")] * 100),
}

tls_seen = 0
tls_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # quiet
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def trickle(self, length, steps):
        self.send_response(200)
        self.send_header("Content-Length", str(length))
        self.end_headers()
        for pause, piece in steps:
            time.sleep(pause)
            self.wfile.write(piece)
            self.wfile.flush()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        try:
            if self.path.startswith("http://"):
                self.reply(200, ("proxied " + self.path).encode("utf-8"))
            elif path in PAGES:
                self.reply(*PAGES[path])
            elif path in TRICKLING:
                self.trickle(*TRICKLING[path])
            elif path == "/stall":
                time.sleep(30)
                self.reply(200, b"late")
            elif path == "/echo":
                lines = [
                    "Content-Type: " + self.headers.get("Content-Type", "(none)"),
                    "Referer: " + self.headers.get("Referer", "(none)"),
                    "User-Agent: " + self.headers.get("User-Agent", "(none)"),
                    "Path: " + self.path,
                ]
                self.reply(200, ("\n".join(lines) + "\n").encode("utf-8"))
            elif path == "/tls-seen":
                with tls_lock:
                    self.reply(200, str(tls_seen).encode())
            else:
                self.reply(404, b"no such page")
        except (BrokenPipeError, ConnectionResetError):
            pass


def tls_listener(listener):
    global tls_seen
    while True:
        connection, _ = listener.accept()
        with connection:
            connection.settimeout(5)
            try:
                first = connection.recv(3)
            except OSError:
                continue
            # A TLS record: handshake (0x16), protocol major version 3.
            if len(first) >= 2 and first[0] == 0x16 and first[1] == 0x03:
                with tls_lock:
                    tls_seen += 1


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    tls = socket.socket()
    tls.bind(("127.0.0.1", 0))
    tls.listen(8)
    threading.Thread(target=tls_listener, args=(tls,), daemon=True).start()
    ports = "http=%d tls=%d closed=%d\n" % (server.server_address[1], tls.getsockname()[1], free_port())
    with open(sys.argv[1] + ".tmp", "w") as out:
        out.write(ports)
    import os
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
