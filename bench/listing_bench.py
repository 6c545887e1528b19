#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlix-admin sync of a calendar of many events, from a small server on
loopback: a sync that lists 100,000 and then 1,000,000 events it does not
know yet and reads each of them (the server answers that they are gone
by then, so that the sync has nothing else to do). Its time per event
shows whether the members of a listing are gathered in linear time.

Usage: listing_bench.py BUILD WORK  (prints the figures; table.py calls run_listing)
"""
import datetime
import http.server
import os
import re
import shutil
import subprocess
import sys
import threading

from sync_bench import HOST, PASSWORD, USER, timed

CAL = "/anna/cal/"
DAYS = 28
SIZES = (100000, 1000000)
HEAD = ('<?xml version="1.0" encoding="utf-8"?>\n<D:multistatus xmlns:D="DAV:" '
        'xmlns:C="urn:ietf:params:xml:ns:caldav">')
TAIL = "</D:multistatus>"
CUT = (f"{HEAD}<D:response><D:href>{CAL}</D:href><D:status>HTTP/1.1 507 Insufficient Storage"
       f"</D:status></D:response>{TAIL}").encode()


def listed(href, etag):
    return (f"<D:response><D:href>{href}</D:href><D:propstat><D:prop><D:getetag>{etag}</D:getetag>"
            "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>")


class Calendar:
    """The events of the server: the note the first sync sends, then
    count others, listed a day at a time (a longer range is cut short)."""

    def __init__(self):
        self.count = 0
        self.sent = {}  # href: ETag of what the sync put
        self.days = {}  # day: the body of its listing

    def fill(self, count):
        self.count = count
        for day in range(1, DAYS + 1):
            parts = [listed(f"{CAL}m{n:07d}.ics", f'"e{n}"') for n in range(day - 1, count, DAYS)]
            if day == 1:
                parts += [listed(href, etag) for href, etag in self.sent.items()]
            self.days[day] = (HEAD + "".join(parts) + TAIL).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The head and the body of an answer go out at once, without waiting
    # for the ACK of the head.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode() if length else ""
        calendar = self.server.calendar
        if self.command == "PROPFIND":
            return self.answer(207, (f"{HEAD}<D:response><D:href>{CAL}</D:href><D:propstat><D:prop>"
                                     "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype>"
                                     "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                                     f"</D:response>{TAIL}").encode())
        if self.command == "PUT":
            etag = f'"s{len(calendar.sent)}"'
            calendar.sent[self.path] = etag
            return self.answer(201, headers=[("ETag", etag)])
        if "calendar-multiget" in body:
            # Every event the sync did not send is gone by now.
            return self.answer(207, (HEAD + "".join(
                f"<D:response><D:href>{href}</D:href><D:status>HTTP/1.1 404 Not Found</D:status>"
                "</D:response>" for href in re.findall(r"<D:href>(.*?)</D:href>", body)) + TAIL).encode())
        if "calendar-query" in body:
            start, end = (datetime.datetime.strptime(t, "%Y%m%dT%H%M%SZ")
                          for t in re.search(r'start="(\w+)" end="(\w+)"', body).groups())
            days = [d for d in calendar.days if start <= datetime.datetime(2027, 3, d) < end]
            if len(days) > 1:
                return self.answer(207, CUT)
            return self.answer(207, calendar.days[days[0]] if days else (HEAD + TAIL).encode())
        return self.answer(405)

    do_PROPFIND = do_REPORT = do_PUT = handle_any


def run_size(build, work, count):
    """Seconds of the sync that lists count events and reads them."""
    planner = os.path.join(work, f"listing{count}")
    shutil.rmtree(planner, ignore_errors=True)
    os.makedirs(planner)
    calendar = Calendar()
    server = http.server.ThreadingHTTPServer((HOST, 0), Handler)
    server.calendar = calendar
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        subprocess.run([os.path.join(build, "bench", "sync_bench_folder"), "--users"], cwd=planner,
                       check=True)
        subprocess.run([os.path.join(build, "bench", "sync_bench_folder"), "--note", "03/01/27", "10",
                        "Mine"], cwd=planner, check=True)
        netrc = os.path.join(planner, "netrc")
        with open(netrc, "w") as f:
            f.write(f"machine {HOST} login {USER} password secret\n")
        os.chmod(netrc, 0o600)
        sync = [os.path.join(build, "tools", "vorlix-admin"), "sync", USER,
                f"http://{HOST}:{server.server_port}{CAL}", "--from", "03/01/27", "--to", "03/28/27",
                "--netrc", netrc, "--max-members", str(3 * count)]
        timed(build, sync, cwd=planner, input=PASSWORD)
        calendar.fill(count)
        return timed(build, sync, cwd=planner, input=PASSWORD)
    finally:
        server.shutdown()
        server.server_close()


def run_listing(build, work):
    """{events: seconds} of the syncs of SIZES events."""
    work = os.path.join(work, "listing")
    os.makedirs(work, exist_ok=True)
    return {count: run_size(build, work, count) for count in SIZES}


def main():
    build, work = (os.path.abspath(p) for p in sys.argv[1:3])
    for count, seconds in run_listing(build, work).items():
        print(f"{count} events: {seconds:.3f} s, {seconds / count * 1e6:.2f} µs an event")


if __name__ == "__main__":
    main()
