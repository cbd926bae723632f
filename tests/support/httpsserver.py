#!/usr/bin/python3
"""A static HTTPS file server for the upgrade tests.

    httpsserver.py ROOT CERT KEY [--cut NAME]... [--slow NAME]... [--timeout SECONDS]

Serves the files of ROOT on 127.0.0.1 (a free port) over TLS with CERT/KEY.
--cut NAME: the file NAME (path below ROOT) is announced with its full length,
but only its first half is sent before the connection is closed.
--slow NAME: the file NAME is sent in small pieces with pauses (about 1 KiB
every 50 ms), so that a test can cancel in the middle.
Every request path is appended to ROOT/../requests.log.
Prints "READY PORT" once listening, then runs until its standard input closes
or the timeout (default 120 s) passes.
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("root")
    p.add_argument("cert")
    p.add_argument("key")
    p.add_argument("--cut", action="append", default=[])
    p.add_argument("--slow", action="append", default=[])
    p.add_argument("--timeout", type=float, default=120.0)
    a = p.parse_args()
    root = os.path.abspath(a.root)
    log = os.path.join(os.path.dirname(root), "requests.log")
    cut = set("/" + n.lstrip("/") for n in a.cut)
    slow = set("/" + n.lstrip("/") for n in a.slow)

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def log_message(self, *args):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            with open(log, "a") as f:
                f.write(path + "\n")
            if path in cut or path in slow:
                from urllib.parse import unquote
                fn = os.path.join(root, unquote(path).lstrip("/"))
                try:
                    with open(fn, "rb") as f:
                        data = f.read()
                except OSError:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                if path in cut:
                    self.wfile.write(data[: len(data) // 2])
                    self.wfile.flush()
                    self.close_connection = True
                    return
                for i in range(0, len(data), 1024):
                    self.wfile.write(data[i:i + 1024])
                    self.wfile.flush()
                    time.sleep(0.05)
                return
            super().do_GET()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY %d" % server.server_address[1], flush=True)

    done = threading.Event()

    def watch_stdin():
        try:
            sys.stdin.read()
        except Exception:
            pass
        done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    done.wait(a.timeout)
    server.shutdown()


if __name__ == "__main__":
    main()
