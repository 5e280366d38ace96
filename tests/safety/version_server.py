#!/usr/bin/python3
"""A version endpoint for the version check's tests, on 127.0.0.1 at a free port.

Prints "PORT <n>" once listening, then one line "GET <path> UA=<user agent>" per request received.
Routes:
  /body/<percent-encoded bytes>   200 with exactly those bytes
  /status/<n>                     status n (204 and 304 without a body, others with a short page)
  /redirect/<percent-encoded url> 302 to that address
  /big/<n>                        200 with n bytes "3" (Content-Length given)
  /bigchunked/<n>                 200 with n bytes "3", chunked, no length
  /slow/<seconds>/<encoded bytes> 200 with those bytes (Content-Length given), each sent after waiting <seconds>
  /silent                         headers never come
  /trickle                        200, then a header that grows by one byte every 0.3 s, for ever
Stops when its standard input closes.
"""

import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STOP = threading.Event()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(body)

    def do_GET(self):
        print("GET %s UA=%s" % (self.path, self.headers.get("User-Agent", "")), flush=True)
        parts = self.path.split("/", 2)
        route = parts[1] if len(parts) > 1 else ""
        arg = parts[2] if len(parts) > 2 else ""
        if route == "body":
            self.answer(200, urllib.parse.unquote_to_bytes(arg))
        elif route == "status":
            self.answer(int(arg), b"<html><body>status page</body></html>")
        elif route == "redirect":
            self.answer(302, b"moved", [("Location", urllib.parse.unquote(arg))])
        elif route == "big":
            self.answer(200, b"3" * int(arg))
        elif route == "bigchunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            left = int(arg)
            try:
                while left > 0:
                    n = min(left, 100)
                    self.wfile.write(b"%x\r\n%s\r\n" % (n, b"3" * n))
                    left -= n
                self.wfile.write(b"0\r\n\r\n")
            except OSError:
                pass  # the client stopped reading, as it should
        elif route == "slow":
            seconds, _, encoded = arg.partition("/")
            body = urllib.parse.unquote_to_bytes(encoded)
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            try:
                for byte in body:
                    if STOP.wait(float(seconds)):
                        return
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
            except OSError:
                pass  # the client gave up, as it may
        elif route == "silent":
            STOP.wait()
        elif route == "trickle":
            try:
                self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Slow: ")
                while not STOP.is_set():
                    self.wfile.write(b"s")
                    self.wfile.flush()
                    time.sleep(0.3)
            except OSError:
                pass
        else:
            self.answer(404, b"no such route")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    STOP.set()
    server.shutdown()


if __name__ == "__main__":
    main()
