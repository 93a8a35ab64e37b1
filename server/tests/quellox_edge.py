"""Starts quellox-server behind nginx with the shipped edge settings, on loopback only,
in a temporary folder; both are stopped and the folder removed by stop()."""
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

DEPLOY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "deploy")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kib(pid):
    """Resident memory of a process and its children (nginx's workers), in KiB."""
    total = 0
    pids = [pid]
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            pids += [int(p) for p in f.read().split()]
    except OSError:
        pass
    for p in pids:
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class Edge:
    def __init__(self, server_exe, database=None, server_args=(), with_nginx=True):
        self.work = tempfile.mkdtemp(prefix="quellox-edge.")
        os.chmod(self.work, 0o755)
        self.procs = []
        try:
            self._start(server_exe, database, list(server_args), with_nginx)
        except BaseException:
            self.stop()
            raise

    def _start(self, server_exe, database, server_args, with_nginx):
        data = os.path.join(self.work, "data")
        os.mkdir(data)
        if database is not None:
            with open(os.path.join(data, "PublicData.txt"), "wb") as f:
                f.write(database)
        self.nginx_port = free_port() if with_nginx else None
        args = [server_exe, "--address", "127.0.0.1", "--port", "0", "--data-dir", data]
        if with_nginx:
            args += ["--public-url", f"http://127.0.0.1:{self.nginx_port}/", "--trusted-proxy", "127.0.0.1"]
        log = open(os.path.join(self.work, "server.log"), "w+")
        self.server = subprocess.Popen(args + server_args, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.procs.append(self.server)
        deadline = time.monotonic() + 20
        while True:
            log.seek(0)
            found = re.search(r"http://127\.0\.0\.1:(\d+)/", log.read())
            if found:
                self.server_port = int(found.group(1))
                break
            if self.server.poll() is not None or time.monotonic() > deadline:
                log.seek(0)
                raise RuntimeError("quellox-server did not start: " + log.read())
            time.sleep(0.05)
        self.port = self.server_port
        if not with_nginx:
            return
        conf = os.path.join(self.work, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""
daemon off;
worker_processes 1;
pid {self.work}/nginx.pid;
error_log {self.work}/nginx-error.log warn;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  client_body_temp_path {self.work}/body;
  proxy_temp_path {self.work}/proxy;
  fastcgi_temp_path {self.work}/fastcgi;
  uwsgi_temp_path {self.work}/uwsgi;
  scgi_temp_path {self.work}/scgi;
  include {DEPLOY}/quellox-edge.conf;
  upstream quellox {{
    server 127.0.0.1:{self.server_port};
  }}
  server {{
    listen 127.0.0.1:{self.nginx_port};
    include {DEPLOY}/quellox-proxy.conf;
  }}
}}
""")
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        nlog = open(os.path.join(self.work, "nginx.log"), "w+")
        self.nginx = subprocess.Popen([nginx, "-e", os.path.join(self.work, "nginx-error.log"), "-p", self.work,
                                       "-c", conf], stdin=subprocess.DEVNULL, stdout=nlog, stderr=nlog)
        self.procs.append(self.nginx)
        deadline = time.monotonic() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.nginx_port), timeout=1).close()
                break
            except OSError:
                if self.nginx.poll() is not None or time.monotonic() > deadline:
                    with open(os.path.join(self.work, "nginx-error.log")) as f:
                        raise RuntimeError("nginx did not start: " + f.read())
                time.sleep(0.05)
        self.port = self.nginx_port

    def pids(self):
        return [p.pid for p in self.procs]

    def stop(self):
        for p in self.procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in self.procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(self.work, ignore_errors=True)
