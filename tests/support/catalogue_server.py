#!/usr/bin/env python3
"""A catalogue server for tests: serves a directory over HTTP on 127.0.0.1.

Every request's path, as the client sent it (still percent-encoded), is
appended to the log file, one line each, before the answer goes out, so
that a test can check what the server was asked for.

Faults on request, each for one exact request path:
  --status PATH=CODE   answer CODE (such as 404) with a short body
  --short PATH         announce the whole file but send only its first half,
                       then close the connection
  --slow PATH          read the request and answer nothing for an hour
  --close PATH         read the request and close the connection unanswered
  --redirect PATH=TO   answer 302 with "Location: TO"
  --content-disposition PATH=NAME
                       serve the file with "Content-Disposition: attachment;
                       filename="NAME"", a name of the server's choosing
  --catch-all          answer a request for a file that is not there with
                       its own path as the body, instead of 404
  --endless PATH       answer 200 with a body that never ends (lines of
                       "x"), until the client goes away
  --large PATH=BYTES   answer 200 with a body of BYTES bytes (lines of "x")
  --record-header NAME append the value of the request header NAME (or
                       "-" when there is none) to the log file LOG.headers,
                       one line per request

  --tls-cert FILE --tls-key FILE
                       serve HTTPS with this certificate and key (PEM)

Once it accepts connections the server prints "listening PORT" on its
standard output (useful with --port 0); it ends on SIGTERM or SIGINT, and
with --until-stdin-closes also when its standard input reaches its end: a
test holds a pipe's writing end, so that the server goes with the test
even when the test is killed and cannot stop it, instead of keeping the
port from every later test.
Standard library only.
"""

import argparse
import functools
import http.server
import os
import signal
import ssl
import sys
import threading
import time


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="directory to serve")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", required=True, help="request log file")
    parser.add_argument("--status", action="append", default=[],
                        metavar="PATH=CODE")
    parser.add_argument("--short", action="append", default=[],
                        metavar="PATH")
    parser.add_argument("--slow", action="append", default=[],
                        metavar="PATH")
    parser.add_argument("--close", action="append", default=[],
                        metavar="PATH")
    parser.add_argument("--redirect", action="append", default=[],
                        metavar="PATH=TO")
    parser.add_argument("--content-disposition", action="append", default=[],
                        metavar="PATH=NAME")
    parser.add_argument("--catch-all", action="store_true")
    parser.add_argument("--endless", action="append", default=[],
                        metavar="PATH")
    parser.add_argument("--large", action="append", default=[],
                        metavar="PATH=BYTES")
    parser.add_argument("--record-header", default=None, metavar="NAME")
    parser.add_argument("--tls-cert", metavar="FILE")
    parser.add_argument("--tls-key", metavar="FILE")
    parser.add_argument("--until-stdin-closes", action="store_true")
    return parser.parse_args()


# A line of a body that is only there to be long.
FILLER = b"x" * 98 + b"\r\n"


def pairs(items):
    """PATH=VALUE arguments as a dictionary; the value may hold "=" itself."""
    return dict(item.partition("=")[::2] for item in items)


class Handler(http.server.SimpleHTTPRequestHandler):
    # Set per server in main().
    log_path = None
    statuses = {}
    short_paths = set()
    slow_paths = set()
    closed_paths = set()
    redirects = {}
    dispositions = {}
    catch_all = False
    endless_paths = set()
    large = {}
    recorded_header = None

    def do_GET(self):
        with open(self.log_path, "a", encoding="latin-1") as log:
            log.write(self.path + "\n")
        if self.recorded_header is not None:
            value = self.headers.get(self.recorded_header, "-")
            with open(self.log_path + ".headers", "a",
                      encoding="latin-1") as log:
                log.write(value + "\n")
        if self.path in self.endless_paths:
            self.send_endless()
            return
        if self.path in self.large:
            self.send_large(self.large[self.path])
            return
        if self.path in self.statuses:
            self.send_error(self.statuses[self.path])
            return
        if self.path in self.short_paths:
            self.send_short()
            return
        if self.path in self.slow_paths:
            # A daemon thread: the server's end does not wait for it.
            time.sleep(3600)
            return
        if self.path in self.closed_paths:
            self.close_connection = True
            return
        if self.path in self.redirects:
            self.send_response(302)
            self.send_header("Location", self.redirects[self.path])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path in self.dispositions:
            self.send_named(self.dispositions[self.path])
            return
        if self.catch_all and not os.path.isfile(self.translate_path(self.path)):
            body = self.path.encode("latin-1") + b"\n"
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def send_named(self, name):
        with open(self.translate_path(self.path), "rb") as source:
            body = source.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition",
                         'attachment; filename="%s"' % name)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_short(self):
        file_path = self.translate_path(self.path)
        with open(file_path, "rb") as source:
            body = source.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True

    def send_endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        self.close_connection = True
        block = FILLER * 640
        try:
            while True:
                self.wfile.write(block)
        except OSError:
            pass

    def send_large(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        body = (FILLER * (size // len(FILLER) + 1))[:size]
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def log_message(self, format, *args):
        pass


def main():
    arguments = parse_arguments()
    Handler.log_path = arguments.log
    for item in arguments.status:
        path, _, code = item.rpartition("=")
        Handler.statuses[path] = int(code)
    Handler.short_paths = set(arguments.short)
    Handler.slow_paths = set(arguments.slow)
    Handler.closed_paths = set(arguments.close)
    Handler.redirects = pairs(arguments.redirect)
    Handler.dispositions = pairs(arguments.content_disposition)
    Handler.catch_all = arguments.catch_all
    Handler.endless_paths = set(arguments.endless)
    Handler.large = {path: int(size) for path, size in
                     (item.rsplit("=", 1) for item in arguments.large)}
    Handler.recorded_header = arguments.record_header
    handler = functools.partial(Handler, directory=arguments.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", arguments.port),
                                             handler)
    server.daemon_threads = True
    if arguments.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(arguments.tls_cert, arguments.tls_key)
        # The handshake happens at accept; a client that refuses the
        # certificate fails it there, and the server goes on.
        server.socket = context.wrap_socket(server.socket, server_side=True)

    def stop(signum, frame):
        # Once: a second SIGTERM (the closed standard input's, say) would
        # interrupt the closing below.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    if arguments.until_stdin_closes:
        def watch_stdin():
            while sys.stdin.buffer.read(4096):
                pass
            os.kill(os.getpid(), signal.SIGTERM)

        threading.Thread(target=watch_stdin, daemon=True).start()
    print("listening", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
