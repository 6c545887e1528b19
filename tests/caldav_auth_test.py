#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The credentials of the netrc file as vorlix-admin sync sends them, to a
small HTTP server of the test's own on a free loopback port that records
every request, over https (a certificate made for the test) and plain
http. Over https Basic goes with the very first request (no refused
request first); over http nothing goes before the server's challenge, and
a server that asks for Digest never sees Basic. A server that asks for
Digest gets Digest. The server answers 404 to every request that carries
credentials, which ends the sync; only what it was sent is checked.

Usage: caldav_auth_test.py VORLIX_ADMIN MAKE_PLANNER_FOLDER
"""
import base64
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading

HOST, USER, SECRET = "127.0.0.1", "anna", "Server-pw"
PASSWORD = b"s3cret\n"


class Recorder(http.server.BaseHTTPRequestHandler):
    scheme = "Basic"  # what the server asks for
    seen = []  # (method, Authorization header or "") of every request

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        auth = self.headers.get("Authorization") or ""
        Recorder.seen.append((self.command, auth))
        if not auth.startswith(Recorder.scheme + " "):
            self.send_response(401)
            challenge = ('Basic realm="test"' if Recorder.scheme == "Basic" else
                         'Digest realm="test", nonce="0123456789abcdef", qop="auth"')
            self.send_header("WWW-Authenticate", challenge)
        else:
            self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_PROPFIND = do_REPORT = do_GET = do_PUT = do_DELETE = do_OPTIONS = answer

    def log_message(self, *args):
        pass


def sync(tool, planner, url, netrc, cacert):
    return subprocess.run([tool, "sync", "anna", url, "--from", "01/01/27", "--to", "01/31/27",
                           "--netrc", netrc, "--cacert", cacert], cwd=planner, input=PASSWORD,
                          capture_output=True, timeout=60)


def serve(root, secure):
    """A recording server on a free port; its calendar URL."""
    server = http.server.ThreadingHTTPServer((HOST, 0), Recorder)
    if secure:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(root, "cert.pem"), os.path.join(root, "key.pem"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    scheme = "https" if secure else "http"
    return server, f"{scheme}://{HOST}:{server.server_address[1]}/anna/planner/"


def main():
    tool, maker = (os.path.abspath(p) for p in sys.argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory() as root:
        planner = os.path.join(root, "planner")
        os.mkdir(planner)
        subprocess.run([maker, "--users"], cwd=planner, check=True)
        netrc = os.path.join(root, "netrc")
        with open(netrc, "w") as f:
            f.write(f"machine {HOST} login {USER} password {SECRET}\n")
        os.chmod(netrc, 0o600)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", f"/CN={HOST}", "-addext", f"subjectAltName=IP:{HOST}",
                        "-keyout", os.path.join(root, "key.pem"),
                        "-out", os.path.join(root, "cert.pem")],
                       check=True, capture_output=True)
        cacert = os.path.join(root, "cert.pem")
        basic = "Basic " + base64.b64encode(f"{USER}:{SECRET}".encode()).decode()
        for secure in (True, False):
            server, url = serve(root, secure)
            for scheme in ("Basic", "Digest"):
                case = f"{'https' if secure else 'http'} {scheme}"
                Recorder.scheme, Recorder.seen = scheme, []
                run = sync(tool, planner, url, netrc, cacert)
                seen = Recorder.seen
                if run.returncode == 0 or not seen:
                    failures.append(f"{case}: the sync ended with {run.returncode}, "
                                    f"{len(seen)} requests: {run.stderr.decode()}")
                    continue
                if secure and scheme == "Basic" and seen[0][1] != basic:
                    failures.append(f"{case}: the first request carried '{seen[0][1]}'")
                if secure and scheme == "Basic" and any(auth != basic for _, auth in seen):
                    failures.append(f"{case}: a request went without the credentials: {seen}")
                if not secure and seen[0][1] != "":
                    failures.append(f"{case}: credentials before the challenge: '{seen[0][1]}'")
                if not secure and scheme == "Digest" and any(auth.startswith("Basic ")
                                                             for _, auth in seen):
                    failures.append(f"{case}: the password went in the clear: {seen}")
                if scheme == "Digest" and not any(auth.startswith("Digest ") and
                                                  f'username="{USER}"' in auth
                                                  for _, auth in seen):
                    failures.append(f"{case}: no Digest answer to the challenge: {seen}")
                if SECRET.encode() in run.stdout + run.stderr:
                    failures.append(f"{case}: the server password was printed")
            server.shutdown()
    for failure in failures:
        print("FAIL " + failure)
    failed = len({failure.split(":")[0] for failure in failures})
    print(f"{4 - failed} passed, {failed} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
