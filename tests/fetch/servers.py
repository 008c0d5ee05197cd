"""The servers of the fetch tests, all on 127.0.0.1 and nowhere else.

Nginx: Debian's nginx on a free loopback port with a configuration of its own in a temporary
directory (pid, logs and temporary paths all inside it), serving one directory; its access log
gives every request with its status, the bytes sent and the range asked for.

FaultProxy: a small threaded HTTP proxy in front of it, on another loopback port, that spoils
the answers to chosen requests (a cut connection, a corrupted byte, 500 or 404, a stall, a body
shorter than it should be, the whole file for a range) and can slow every answer down; it records each request.
"""
import http.client
import os
import re
import shutil
import socket
import socketserver
import subprocess
import threading
import time

LOOPBACK = "127.0.0.1"


def free_port():
    with socket.socket() as s:
        s.bind((LOOPBACK, 0))
        return s.getsockname()[1]


def wait_for_port(port, process, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process is not None and process.poll() is not None:
            return False
        try:
            with socket.create_connection((LOOPBACK, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


class Nginx:
    """nginx serving root on a free loopback port, in the foreground of a child process."""

    LOG_FORMAT = '$request_method $uri $status $body_bytes_sent "$http_range"'

    def __init__(self, workdir, root, tls=None):
        self.dir = os.path.join(workdir, "nginx")
        self.root = root
        self.tls = tls  # (certificate, key) for HTTPS
        self.process = None
        self.port = None
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        if not os.path.exists(nginx):
            raise RuntimeError("nginx is not installed (scripts/deps.sh installs it)")
        self.binary = nginx

    @property
    def url(self):
        return "%s://%s:%d" % ("https" if self.tls else "http", LOOPBACK, self.port)

    def _config(self):
        d = self.dir
        listen = "%s:%d" % (LOOPBACK, self.port)
        ssl = ""
        if self.tls:
            listen += " ssl"
            ssl = "ssl_certificate %s; ssl_certificate_key %s;" % self.tls
        # As root, nginx would hand its workers to an unprivileged user that may not read the
        # temporary directory: they stay root (only ever listening on loopback).
        user = "user root;" if os.geteuid() == 0 else ""
        temp = " ".join("%s_temp_path %s/tmp/%s;" % (k, d, k)
                        for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        return """daemon off;
%s
worker_processes 2;
pid %s/nginx.pid;
error_log %s/error.log;
events { worker_connections 256; }
http {
  log_format fetch '%s';
  access_log %s/access.log fetch;
  %s
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 10000;
  server { listen %s; root %s; %s }
}
""" % (user, d, d, self.LOG_FORMAT, d, temp, listen, self.root, ssl)

    def start(self):
        os.makedirs(os.path.join(self.dir, "tmp"), exist_ok=True)
        for attempt in range(5):
            self.port = free_port()
            conf = os.path.join(self.dir, "nginx.conf")
            with open(conf, "w") as f:
                f.write(self._config())
            self.process = subprocess.Popen(
                [self.binary, "-p", self.dir, "-c", conf, "-e", os.path.join(self.dir, "error.log")],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for_port(self.port, self.process):
                return self
            self.stop()
        with open(os.path.join(self.dir, "error.log")) as f:
            raise RuntimeError("nginx did not start:\n" + f.read())

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def serve(self, root):
        """Starts again serving another directory (a new publication); returns how many
        requests the log held before."""
        self.stop()
        self.root = root
        self.start()
        return len(self.requests())

    def requests(self):
        """Every request so far: (method, path, status, bytes sent, range or None)."""
        pattern = re.compile(r'^(\S+) (\S+) (\d+) (\d+) "(.*)"$')
        out = []
        path = os.path.join(self.dir, "access.log")
        if os.path.exists(path):
            with open(path) as f:
                for line in f:
                    m = pattern.match(line.strip())
                    if m:
                        rng = None if m.group(5) == "-" else m.group(5)
                        out.append((m.group(1), m.group(2), int(m.group(3)), int(m.group(4)), rng))
        return out

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class Fault:
    """What the proxy does to the next `times` requests whose path matches."""

    CUT, CORRUPT, STATUS, STALL, SHORT = "cut", "corrupt", "status", "stall", "short"
    WHOLE = "whole"  # a range request answered with the whole file, as by a server without ranges

    def __init__(self, path, kind, times=1, status=500, stall=None):
        self.path, self.kind, self.times = path, kind, times
        self.status, self.stall = status, stall
        self.hits = 0


class FaultProxy:
    """A threaded proxy on a free loopback port in front of the upstream port."""

    def __init__(self, upstream_port, delay_per_chunk=0.0, chunk=65536):
        self.upstream = upstream_port
        self.delay = delay_per_chunk  # seconds between chunks of every body: a slow server
        self.chunk = chunk
        self.faults = []
        self.log = []  # (path, range or None, fault kind or None, when: monotonic seconds)
        self.lock = threading.Lock()
        self.closing = threading.Event()
        proxy = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                try:
                    proxy._serve(self.request)
                except OSError:
                    pass

        class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server((LOOPBACK, 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = None

    @property
    def url(self):
        return "http://%s:%d" % (LOOPBACK, self.port)

    def add(self, fault):
        with self.lock:
            self.faults.append(fault)
        return fault

    def requests(self, path=None):
        with self.lock:
            return [r for r in self.log if path is None or r[0] == path]

    def _pick(self, path):
        with self.lock:
            for fault in self.faults:
                if fault.hits < fault.times and re.fullmatch(fault.path, path):
                    fault.hits += 1
                    return fault
        return None

    def _serve(self, sock):
        sock.settimeout(30)
        head = b""
        while b"\r\n\r\n" not in head:
            data = sock.recv(65536)
            if not data:
                return
            head += data
            if len(head) > 65536:
                return
        lines = head.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
        method, path = lines[0].split(" ")[:2]
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        rng = headers.get("range")
        fault = self._pick(path)
        with self.lock:
            self.log.append((path, rng, fault.kind if fault else None, round(time.monotonic(), 2)))
        if fault and fault.kind == Fault.STATUS:
            body = b"spoiled\n"
            sock.sendall(b"HTTP/1.1 %d Spoiled\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                         % (fault.status, len(body)) + body)
            return
        upstream = http.client.HTTPConnection(LOOPBACK, self.upstream, timeout=30)
        forwarded = {"Range": rng} if rng and not (fault and fault.kind == Fault.WHOLE) else {}
        upstream.request(method, path, headers=forwarded)
        answer = upstream.getresponse()
        body = answer.read()
        upstream.close()
        length = len(body)
        if fault and fault.kind == Fault.SHORT:
            body = body[:length // 2]
            length = len(body)
        if fault and fault.kind == Fault.CORRUPT and body:
            middle = len(body) // 2
            body = body[:middle] + bytes([body[middle] ^ 0x5A]) + body[middle + 1:]
        out = ["HTTP/1.1 %d %s" % (answer.status, answer.reason),
               "Content-Length: %d" % length, "Connection: close"]
        for name in ("Content-Range", "Content-Type", "Last-Modified", "ETag"):
            if answer.getheader(name):
                out.append("%s: %s" % (name, answer.getheader(name)))
        sock.sendall(("\r\n".join(out) + "\r\n\r\n").encode("latin-1"))
        if fault and fault.kind in (Fault.CUT, Fault.STALL):
            # Part of the body (at least one chunk's worth when there is one), then the end.
            part = body[:max(len(body) // 3, min(len(body), 1))]
            sock.sendall(part)
            if fault.kind == Fault.STALL:
                self.closing.wait(fault.stall)
            return
        for at in range(0, len(body), self.chunk):
            sock.sendall(body[at:at + self.chunk])
            if self.delay:
                if self.closing.wait(self.delay):
                    return

    def start(self):
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        return self

    def stop(self):
        self.closing.set()
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
