#!/usr/bin/env python3
"""A little web server for the browser test, on loopback.

It serves a page that pulls an image and a script, sets a cookie with the
page, and records the path and header lines of every request it receives as
one JSON object a line, so the test can check what reached the server.
With --cert and --key it speaks TLS instead and serves a marker page.
The port it got is written to --port-file once it listens.
"""

import argparse
import base64
import json
import os
import ssl
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE = b"""<!doctype html>
<html><head><title>proxy page</title></head>
<body>
<p id="script-state">script did not run</p>
<img id="picture" src="/picture.png" alt="" onload="document.body.dataset.picture = 'loaded'">
<script src="/app.js"></script>
</body></html>
"""

SCRIPT = b"document.getElementById('script-state').textContent = 'script ran';\n"

# A 1x1 transparent PNG.
PICTURE = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="
)

TLS_PAGE = b"<!doctype html><html><body><p>TLS-TUNNEL-OK</p></body></html>\n"

write_lock = threading.Lock()


def make_handler(record_path, tls):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            with write_lock, open(record_path, "a", encoding="utf-8") as record:
                record.write(json.dumps({"path": self.path, "headers": list(self.headers.items())}) + "\n")
            extra = []
            if tls:
                body, kind = TLS_PAGE, "text/html"
            elif self.path == "/":
                body, kind = PAGE, "text/html"
                extra.append(("Set-Cookie", "session=secret-value; Path=/"))
            elif self.path == "/app.js":
                body, kind = SCRIPT, "application/javascript"
            elif self.path == "/picture.png":
                body, kind = PICTURE, "image/png"
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    tls = bool(args.cert)
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(args.record, tls))
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".part", "w") as port_file:
        port_file.write(str(server.server_address[1]))
    # Renamed into place so that a reader never sees half a number.
    os.replace(args.port_file + ".part", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
