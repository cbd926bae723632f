#!/usr/bin/python3
"""A small SMTP server for the mail tests (Debian's python3-aiosmtpd).

    smtpserver.py PORT USER PASSWORD OUTDIR [--cert CERT --key KEY] [--login-only]
                  [--timeout SECONDS]

Listens on 127.0.0.1:PORT (0 picks a free port), requires AUTH (PLAIN or
LOGIN) with USER/PASSWORD, also over a connection without TLS. With a
certificate it offers STARTTLS. --login-only offers AUTH LOGIN alone. Every
message received is written into OUTDIR as msg-N.eml (the raw bytes); every
AUTH attempt is appended to OUTDIR/auth.log as "MECHANISM tls=0|1 ok=0|1".
A recipient whose address begins with "refused" is refused (550), so tests
can make one message of a run fail.
Prints "READY PORT" once listening, then runs until its standard input closes
or the timeout (default 60 s) passes.
"""
import argparse
import os
import socket
import ssl
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Saver:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refused"):
            return "550 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        path = os.path.join(self.outdir, "msg-%d.eml" % n)
        tmp = path + ".part"
        with open(tmp, "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.replace(tmp, path)
        return "250 OK"


def make_authenticator(user, password, outdir):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        tls = 1 if session.ssl is not None else 0
        with open(os.path.join(outdir, "auth.log"), "a") as f:
            f.write("%s tls=%d ok=%d\n" % (mechanism, tls, 1 if ok else 0))
        return AuthResult(success=ok, handled=False)
    return authenticate


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("user")
    p.add_argument("password")
    p.add_argument("outdir")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--login-only", action="store_true")
    p.add_argument("--timeout", type=float, default=60.0)
    a = p.parse_args()
    warnings.simplefilter("ignore")
    import logging
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    os.makedirs(a.outdir, exist_ok=True)
    port = a.port or free_port()
    kwargs = dict(
        authenticator=make_authenticator(a.user, a.password, a.outdir),
        auth_required=True,
        auth_require_tls=False,
    )
    if a.login_only:
        kwargs["auth_exclude_mechanism"] = ["PLAIN"]
    if a.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.cert, a.key)
        kwargs["tls_context"] = ctx
    controller = Controller(Saver(a.outdir), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print("READY %d" % port, flush=True)

    stop = threading.Event()

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            stop.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    stop.wait(a.timeout)
    controller.stop()


if __name__ == "__main__":
    main()
