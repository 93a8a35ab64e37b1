#!/usr/bin/env python3
"""An update server that never finishes an answer, for the online scenario.

slow_server.py: serves HTTP on a free loopback port, prints its base URL
("http://127.0.0.1:<port>/") on a line of its own, and ends by itself after 10 minutes.
Every wait is bounded, so no connection outlives the server by more than a second.

Under the base URL:
  stall/...        accepts the request and sends nothing, for up to 60 s
  drip/...         a 200 reply that announces 200 bytes and sends one a second
  dl-stall/...     an immediate "newer database" reply whose database link is a stall/ page
  dl-drip/...      the same, with the link a drip/ page
  late/...         a 200 reply "已收到" after 3.5 s (an upload the server takes its time over,
                   within the upload's 5 s wait for an answer)
"""
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LIFETIME_S = 600
STALL_S = 60
DRIP_BYTES = 200
LATE_S = 3.5

stopping = threading.Event()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # quiet
        pass

    def stall(self):
        stopping.wait(STALL_S)

    def drip(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(DRIP_BYTES))
        self.end_headers()
        self.wfile.flush()
        for _ in range(DRIP_BYTES):
            if stopping.wait(1):
                return
            self.wfile.write(b"x")
            self.wfile.flush()

    def reply(self, body, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def late(self):
        if stopping.wait(LATE_S):
            return
        self.reply("已收到".encode(), "text/plain; charset=utf-8")

    def newer_database(self, kind):
        host, port = self.server.server_address[:2]
        self.reply(f"shouldupdate=1;addatabase=http://{host}:{port}/{kind}/PublicData.txt;".encode(), "text/plain")

    def do_GET(self):
        try:
            first = self.path.lstrip("/").split("/", 1)[0]
            if first == "stall":
                self.stall()
            elif first == "drip":
                self.drip()
            elif first == "late":
                self.late()
            elif first in ("dl-stall", "dl-drip"):
                self.newer_database(first[3:])
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up, as it should
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)

    def end_later():
        time.sleep(LIFETIME_S)
        server.shutdown()

    threading.Thread(target=end_later, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        stopping.set()
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
