#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The credentials of the netrc file as vorlix-admin sync sends them, to a
small HTTP server of the test's own on a free loopback port that records
every request: with Basic they go with the very first request (no
refused request first), and a server that asks for Digest gets Digest.
The server answers 404 to every request that carries credentials, which
ends the sync; only what it was sent is checked.

Usage: caldav_auth_test.py VORLIX_ADMIN MAKE_PLANNER_FOLDER
"""
import base64
import http.server
import os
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


def sync(tool, planner, url, netrc):
    return subprocess.run([tool, "sync", "anna", url, "--from", "01/01/27", "--to", "01/31/27",
                           "--netrc", netrc], cwd=planner, input=PASSWORD, capture_output=True,
                          timeout=60)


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
        server = http.server.ThreadingHTTPServer((HOST, 0), Recorder)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://{HOST}:{server.server_address[1]}/anna/planner/"
        basic = "Basic " + base64.b64encode(f"{USER}:{SECRET}".encode()).decode()
        for scheme in ("Basic", "Digest"):
            Recorder.scheme, Recorder.seen = scheme, []
            run = sync(tool, planner, url, netrc)
            seen = Recorder.seen
            if run.returncode == 0 or not seen:
                failures.append(f"{scheme}: the sync ended with {run.returncode}, {len(seen)} requests")
                continue
            if scheme == "Basic" and seen[0][1] != basic:
                failures.append(f"Basic: the first request carried '{seen[0][1]}'")
            if scheme == "Basic" and any(auth != basic for _, auth in seen):
                failures.append(f"Basic: a request went without the credentials: {seen}")
            if scheme == "Digest" and not any(auth.startswith("Digest ") and f'username="{USER}"'
                                              in auth for _, auth in seen):
                failures.append(f"Digest: no Digest answer to the challenge: {seen}")
            if SECRET.encode() in run.stdout + run.stderr:
                failures.append(f"{scheme}: the server password was printed")
        server.shutdown()
    for failure in failures:
        print("FAIL " + failure)
    failed = len({failure.split(":")[0] for failure in failures})
    print(f"{2 - failed} passed, {failed} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
