#!/usr/bin/env python3
"""A loopback HTTPS server for tests that download.

It serves the routes of a JSON file on 127.0.0.1 with the given certificate and writes
the port it listens on to --port-file (written whole, then renamed), then serves until it
is terminated. Every request is appended to --log as one JSON line (path, User-Agent).

Routes file: {"/path": route, ...}; a path that is not listed answers 404 Not Found.
A route is an object with any of:
  "file":     a file whose bytes are the body (status 200 unless "status" says otherwise)
  "body":     a text body
  "status":   the status code (its standard reason phrase is sent)
  "location": a Location header (use with a 3xx status)
  "announce": the Content-Length to announce instead of the body's true length
  "cut":      send only this many body bytes, then close the connection
  "stall":    seconds to wait before sending the body, or (with "stall_at") the rest of it
  "stall_at": how many body bytes go out before the stall, so a client sees progress first
  "unannounced": true: no Content-Length; the body ends when the connection closes
The routes file is read again for every request, so a test may change it while the
server runs.
"""

import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--routes", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log", default="")
    args = ap.parse_args()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *a):  # quiet: tests read --log instead
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if args.log:
                with log_lock, open(args.log, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"path": self.path,
                                        "user_agent": self.headers.get("User-Agent", "")}) + "\n")
            try:
                with open(args.routes, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            route = routes.get(path)
            if route is None:
                self.send_error(404)
                return
            if "file" in route:
                with open(route["file"], "rb") as f:
                    body = f.read()
            else:
                body = route.get("body", "").encode("utf-8")
            self.send_response(int(route.get("status", 200)))
            if "location" in route:
                self.send_header("Location", route["location"])
            self.send_header("Content-Type", "application/octet-stream")
            if route.get("unannounced"):
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(route.get("announce", len(body))))
            if "cut" in route:
                self.send_header("Connection", "close")
            self.end_headers()
            if "cut" in route:
                body = body[: int(route["cut"])]
                self.close_connection = True
            at = int(route.get("stall_at", 0))
            try:
                self.wfile.write(body[:at])
                self.wfile.flush()
                if route.get("stall"):
                    time.sleep(float(route["stall"]))
                self.wfile.write(body[at:])
                self.wfile.flush()
            except OSError:  # the client left during the stall (SSL errors are OSErrors too)
                self.close_connection = True

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
