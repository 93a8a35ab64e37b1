"""A squid of its own on loopback, in a temporary folder, as the shared cache in front
of the update server; stopped and the folder removed by stop()."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from quellox_edge import free_port


class Squid:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="quellox-squid.")
        # As root squid drops to its own user, which writes its log and pid here.
        os.chmod(self.work, 0o777)
        self.port = free_port()
        conf = os.path.join(self.work, "squid.conf")
        with open(conf, "w") as f:
            f.write(f"""
http_port 127.0.0.1:{self.port}
acl loopback src 127.0.0.0/8
http_access allow loopback
http_access deny all
cache_mem 16 MB
maximum_object_size_in_memory 4 MB
cache deny !all
cache allow all
pid_filename {self.work}/squid.pid
cache_log {self.work}/cache.log
access_log none
cache_store_log none
coredump_dir {self.work}
netdb_filename none
logfile_rotate 0
shutdown_lifetime 0 seconds
dns_nameservers 127.0.0.1
forwarded_for delete
via off
""")
        squid = shutil.which("squid") or "/usr/sbin/squid"
        self.log = open(os.path.join(self.work, "squid.out"), "w+")
        self.proc = subprocess.Popen([squid, "-N", "-f", conf], stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=self.log)
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError("squid did not start")
                time.sleep(0.1)

    def get(self, url, headers=""):
        """Status, headers (lower-case names) and body, as a client reads them, of a GET of url
        through the cache."""
        s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        try:
            s.sendall(f"GET {url} HTTP/1.1\r\nHost: {url.split('/')[2]}\r\nConnection: close\r\n{headers}\r\n"
                      .encode())
            s.settimeout(10)
            reply = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
        finally:
            s.close()
        head, _, body = reply.partition(b"\r\n\r\n")
        lines = head.decode("latin1").split("\r\n")
        try:
            status = int(lines[0].split(" ", 2)[1])
        except (IndexError, ValueError):
            status = 0
        fields = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        # What a client takes as the body: as many bytes as the reply says it has.
        if "content-length" in fields:
            body = body[:int(fields["content-length"])]
        return status, fields, body

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.work, ignore_errors=True)
