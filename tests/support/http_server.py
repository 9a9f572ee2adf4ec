#!/usr/bin/env python3
"""HTTP server for tests, on 127.0.0.1 with a free port.

Serves the files of the folder given as the first argument, and these
special paths:
  /_test/status/<code>        that status, body "status <code>"
  /_test/redirect/<path>      302 to /<path>
  /_test/loop                 302 to itself, forever
  /_test/elsewhere/<url>      302 to <url> (any scheme)
  /_test/empty                200 with an empty body
  /_test/slow/<ms>            waits <ms> ms, then 200 "slow"
  /_test/late/<ms>/<path>     waits <ms> ms, then serves the file /<path>
  /_test/stream/<n>           200 with n bytes "x" and no Content-Length
  /_test/auth/<user>/<pass>   200 "welcome" with those basic credentials, else 401
Prints the port on the first line of its output, then serves until killed.
"""
import base64
import http.server
import os
import sys
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if not path.startswith("/_test/"):
            return super().do_GET()
        parts = path[len("/_test/"):].split("/")
        kind, rest = parts[0], parts[1:]
        if kind == "status":
            code = int(rest[0])
            self.reply(code, b"status %d" % code)
        elif kind == "redirect":
            self.reply(302, headers=[("Location", "/" + "/".join(rest))])
        elif kind == "loop":
            self.reply(302, headers=[("Location", "/_test/loop")])
        elif kind == "elsewhere":
            self.reply(302, headers=[("Location", urllib.parse.unquote("/".join(rest)))])
        elif kind == "empty":
            self.reply(200)
        elif kind == "slow":
            time.sleep(int(rest[0]) / 1000.0)
            self.reply(200, b"slow")
        elif kind == "late":
            time.sleep(int(rest[0]) / 1000.0)
            self.path = "/" + "/".join(rest[1:])
            return super().do_GET()
        elif kind == "stream":
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"x" * int(rest[0]))
        elif kind == "auth":
            expected = "Basic " + base64.b64encode(("%s:%s" % (rest[0], rest[1])).encode()).decode()
            if self.headers.get("Authorization") == expected:
                self.reply(200, b"welcome")
            else:
                self.reply(401, b"who?", [("WWW-Authenticate", 'Basic realm="test"')])
        else:
            self.reply(404, b"no such test path")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    os.chdir(root)
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
