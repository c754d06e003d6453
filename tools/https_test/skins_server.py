#!/usr/bin/python3
"""A loopback HTTPS server for the example-skins download tests.

    skins_server.py CERT KEY ROOT

Serves the files under ROOT on 127.0.0.1 at a free port, which it prints as the first
line of its output. Besides plain files it knows a few paths that misbehave on purpose:
  /cut/NAME    announces NAME's full length, sends half of it and closes the connection
  /slow/NAME   sends the first 256 KiB of NAME, then nothing more until the client leaves
  /to-http     redirects to a plain http:// address
Everything else that does not exist is a 404. Ends when its standard input closes.
"""

import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, fmt, *args):
        pass

    def _file(self, name):
        path = os.path.realpath(os.path.join(self.root, name))
        if not path.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        p = self.path.lstrip("/")
        if p == "to-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:9/skins.zip")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        mode = None
        for m in ("cut/", "slow/"):
            if p.startswith(m):
                mode, p = m[:-1], p[len(m):]
        data = self._file(p)
        if data is None:
            body = b"<html><body>Not here</body></html>"
            self.send_response(404)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if mode == "cut":
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "slow":
            self.wfile.write(data[: 256 * 1024])
            self.wfile.flush()
            time.sleep(120)  # the client gives up (or cancels) long before this
            return
        self.wfile.write(data)


def main():
    cert, key, root = sys.argv[1:4]
    Handler.root = root
    srv = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    srv.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    print(srv.server_address[1], flush=True)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    sys.stdin.read()
    srv.shutdown()


if __name__ == "__main__":
    main()
