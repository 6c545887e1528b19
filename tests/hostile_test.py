#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlix-admin sync against a hostile CalDAV server: a small server on
loopback whose answers come from the table at the end, beside a second
server on another port that must never be asked anything.

Usage: hostile_test.py VORLIX_ADMIN MAKE_PLANNER_FOLDER [CASE...]

Every case checks what reached the servers (nothing off the calendar, no
password anywhere else, If-Match on every write of a known event), the
tool's exit code and message, its peak memory and wall time (generous
bounds: they catch a runaway, not a slow machine), and that the user's
notes are as the case expects.
"""
import base64
import datetime
import hashlib
import http.server
import os
import re
import resource
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback

HOST = "127.0.0.1"
USER, SECRET = "anna", "hostile-pw"
PASSWORD = b"s3cret\n"
CAL = "/anna/cal/"
AUTH = "Basic " + base64.b64encode(f"{USER}:{SECRET}".encode()).decode()
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
MB = 1024 * 1024
# Under the address sanitizer the tool needs far more memory and time, and
# no limit of its address space: the bounds of memory are not checked there.
SANITIZED = "ASAN_OPTIONS" in os.environ


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def event(uid, hour, summary, day=1):
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//hostile//EN\r\nBEGIN:VEVENT\r\n"
            f"UID:{uid}\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:202703{day:02d}T{hour:02d}0000\r\n"
            f"DTEND:202703{day:02d}T{hour + 1:02d}0000\r\nSUMMARY:{summary}\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n")


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def response(href, etag=None, data=None, status=None, raw=False):
    """One response element; raw: href, etag and data are XML already."""
    quote = (lambda t: t) if raw else xml_text
    if status:
        return f"<D:response><D:href>{quote(href)}</D:href><D:status>HTTP/1.1 {status}</D:status></D:response>"
    props = f"<D:getetag>{quote(etag)}</D:getetag>" if etag is not None else ""
    props += f"<C:calendar-data>{quote(data)}</C:calendar-data>" if data is not None else ""
    return (f"<D:response><D:href>{quote(href)}</D:href><D:propstat><D:prop>{props}</D:prop>"
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>")


def multistatus(responses, token=None, doctype=""):
    tail = f"<D:sync-token>{token}</D:sync-token>" if token else ""
    return (f'<?xml version="1.0" encoding="utf-8"?>\n{doctype}<D:multistatus xmlns:D="DAV:" '
            f'xmlns:C="urn:ietf:params:xml:ns:caldav">{"".join(responses)}{tail}</D:multistatus>')


class Calendar:
    """What the hostile server holds and answers, and what it was asked.
    A case changes the answers through the hooks below."""

    def __init__(self):
        self.members = {}  # path: (etag, data)
        self.requests = []  # (port, method, path, headers, body)
        self.version = 0
        self.offers_sync = False
        self.token = lambda: f"t{self.version}"  # the collection's sync-token now
        self.listing = None  # a function giving the body of a calendar-query answer
        self.hook = None  # a function (handler, method, path, body) -> True when it answered

    def put(self, path, data):
        self.version += 1
        self.members[path] = (f'"v{self.version}"', data)
        return self.members[path][0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        body = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        calendar = self.server.calendar
        calendar.requests.append((self.server.server_port, self.command, self.path,
                                  dict(self.headers.items()), body))
        if self.server.decoy:
            return self.answer(404)
        if self.headers.get("Authorization") != AUTH:
            return self.answer(401, headers=[("WWW-Authenticate", 'Basic realm="cal"')])
        if calendar.hook and calendar.hook(self, self.command, self.path, body):
            return None
        if self.command == "PROPFIND":
            sync = "<D:supported-report-set><D:supported-report><D:report><D:sync-collection/>" \
                   "</D:report></D:supported-report></D:supported-report-set>" \
                   f"<D:sync-token>{calendar.token()}</D:sync-token>" if calendar.offers_sync else ""
            return self.answer(207, multistatus([
                f"<D:response><D:href>{CAL}</D:href><D:propstat><D:prop><D:resourcetype>"
                "<D:collection/><C:calendar/></D:resourcetype>" + sync + "</D:prop>"
                "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"]))
        if self.command == "REPORT" and "calendar-multiget" in body:
            wanted = re.findall(r"<D:href>(.*?)</D:href>", body)
            found = [response(h, *calendar.members[h]) for h in wanted if h in calendar.members]
            return self.answer(207, multistatus(found))
        if self.command == "REPORT" and "calendar-query" in body:
            if calendar.listing:
                return self.answer(207, calendar.listing(body))
            return self.answer(207, multistatus([response(p, e, d if "calendar-data" in body else None)
                                                 for p, (e, d) in calendar.members.items()]))
        if self.command == "REPORT":
            return self.answer(500)
        if self.command == "PUT":
            etag = calendar.put(self.path, body)
            return self.answer(201, headers=[("ETag", etag)])
        if self.command == "DELETE":
            calendar.members.pop(self.path, None)
            return self.answer(204)
        return self.answer(405)

    do_PROPFIND = do_REPORT = do_PUT = do_DELETE = do_GET = do_POST = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, calendar, decoy):
        super().__init__((HOST, 0), Handler)
        self.calendar, self.decoy = calendar, decoy
        threading.Thread(target=self.serve_forever, daemon=True).start()


class Case:
    def __init__(self, tool, maker, root, tls=False):
        self.tool, self.maker, self.root = tool, maker, root
        self.planner = os.path.join(root, "planner")
        os.mkdir(self.planner)
        subprocess.run([maker, "--users"], cwd=self.planner, check=True)
        self.calendar = Calendar()
        self.server = Server(self.calendar, decoy=False)
        self.decoy = Server(self.calendar, decoy=True)
        self.port, self.other = self.server.server_port, self.decoy.server_port
        self.options = []
        if tls:
            cert, key = os.path.join(root, "cert.pem"), os.path.join(root, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", f"/CN={HOST}", "-addext", f"subjectAltName=IP:{HOST}",
                            "-keyout", key, "-out", cert], check=True, capture_output=True)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
            self.options = ["--cacert", cert]
        self.url = f"{'https' if tls else 'http'}://{HOST}:{self.port}{CAL}"
        self.netrc = os.path.join(root, "netrc")
        with open(self.netrc, "w") as f:
            f.write(f"machine {HOST} login {USER} password {SECRET}\n")
        os.chmod(self.netrc, 0o600)

    def stop(self):
        for server in (self.server, self.decoy):
            server.shutdown()
            server.server_close()

    def sync(self, *args, expect=0, seconds=60, megabytes=200, faster=None, limit=None, days=0):
        """Runs the sync with args; checks its exit code, wall time and
        peak memory. days: the tool's clock runs that many days ahead."""
        env = dict(os.environ)
        if faster:  # the clock runs this many times faster for the tool
            env.update(LD_PRELOAD=FAKETIME, FAKETIME=f"+0 x{faster}", FAKETIME_NO_CACHE="1")
        if days:
            env.update(LD_PRELOAD=FAKETIME, FAKETIME=f"+{days}d")
        if SANITIZED and (faster or days):
            env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
        if SANITIZED:
            seconds, megabytes, limit = seconds * 4, None, None

        def bounded():
            if limit:
                resource.setrlimit(resource.RLIMIT_AS, (limit * MB, limit * MB))
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            start = time.monotonic()
            run = subprocess.Popen([self.tool, "sync", USER, self.url, "--from", "03/01/27", "--to",
                                    "03/31/27", "--netrc", self.netrc, *self.options, *args],
                                   cwd=self.planner,
                                   stdin=subprocess.PIPE, stdout=out, stderr=err, env=env,
                                   preexec_fn=bounded)
            run.stdin.write(PASSWORD)
            run.stdin.close()
            # A tool that hangs is ended, and the case fails on its time.
            timer = threading.Timer(seconds + 30, run.kill)
            timer.start()
            _, status, usage = os.wait4(run.pid, 0)
            timer.cancel()
            run.returncode = os.waitstatus_to_exitcode(status)
            seconds_taken = time.monotonic() - start
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")
        code = os.waitstatus_to_exitcode(status)
        check(code == expect, f"sync exited {code}, not {expect}: {stdout}{stderr}")
        check(seconds_taken < seconds, f"sync took {seconds_taken:.1f} s")
        check(not megabytes or usage.ru_maxrss < megabytes * 1024,
              f"sync used {usage.ru_maxrss // 1024} MB")
        check(SECRET not in stdout + stderr, "the password was printed")
        for text in (stdout, stderr):
            check(not re.search(r"[\x00-\x08\x0b-\x1f\x7f\x80-\x9f\u202a-\u202e]", text),
                  f"raw control characters printed: {text!r}")
        return stdout, stderr

    def note(self, hour, text, day=1):
        subprocess.run([self.maker, "--note", f"03/{day:02d}/27", str(hour), text], cwd=self.planner,
                       check=True)

    def notes(self):
        run = subprocess.run([self.tool, "export", USER, "--format", "text"], cwd=self.planner,
                             input=PASSWORD, capture_output=True, check=True)
        return run.stdout.decode()

    def requests(self):
        return list(self.calendar.requests)

    def check_requests(self):
        """Nothing went to the decoy; every request to the server stayed on
        the calendar; the password went nowhere else; every write of an
        event that is there carries If-Match."""
        known = set()
        for port, method, path, headers, body in self.requests():
            check(port == self.port, f"{method} {path} went to another server")
            check(path.startswith(CAL), f"{method} {path} left the calendar")
            check(not any(name.lower() == "x-injected" for name in headers), "a header was injected")
            if method in ("PUT", "DELETE") and headers.get("Authorization"):
                if method == "DELETE" or path in known:
                    check(headers.get("If-Match", "").startswith('"'),
                          f"{method} {path} without If-Match: {headers}")
            if method == "PUT":
                known.add(path)


# The cases: each sets the server up, syncs, and checks.

def hrefs_off_the_calendar(case):
    other = f"http://{HOST}:{case.other}"
    bad = [f"{other}/stolen/abs.ics", f"//{HOST}:{case.other}/net.ics", f"{CAL}../../other/x.ics",
           f"{CAL}%2e%2e/%2E%2E/other/y.ics", f"https://{HOST}:{case.port}{CAL}tls.ics",
           f"http://{USER}:guess@{HOST}:{case.port}{CAL}user.ics", f"{CAL}a.ics?x=1"]
    for n, href in enumerate(bad):
        case.calendar.members[href] = (f'"b{n}"', event(f"bad{n}", 9 + n, f"Bad {n}"))
    case.calendar.members[f"{CAL}good.ics"] = ('"g"', event("good", 8, "Good"))
    # A relative href that reads like a host: a member of the calendar.
    case.calendar.members[f"@localhost:{case.other}/at.ics"] = ('"a"', event("at", 20, "At"))
    out, err = case.sync(expect=1)
    for href in bad:
        check(href in err, f"{href} not reported: {err}")
    check("leads to another server" in err and "outside the calendar" in err and "user name" in err, err)
    notes = case.notes()
    check("Good" in notes and "Bad" not in notes, notes)
    # An edit of the note that came from the good member goes back to it.
    case.note(8, "Good, changed")
    case.sync(expect=1)
    puts = [r for r in case.requests() if r[1] == "PUT"]
    check([r[2] for r in puts] == [f"{CAL}good.ics"], puts)


def plain_http_from_a_tls_calendar(case):
    # The calendar is https: a member over http, on its own host and port
    # or on another, would carry the password in clear.
    bad = [f"http://{HOST}:{case.other}/stolen/abs.ics", f"http://{HOST}:{case.port}{CAL}plain.ics"]
    for n, href in enumerate(bad):
        case.calendar.members[href] = (f'"b{n}"', event(f"bad{n}", 9 + n, f"Bad {n}"))
    case.calendar.members[f"{CAL}good.ics"] = ('"g"', event("good", 8, "Good"))
    _, err = case.sync(expect=1)
    check(all(f"{href}: it leads to another server" in err for href in bad), err)
    notes = case.notes()
    check("Good" in notes and "Bad" not in notes, notes)


def a_relative_href(case):
    case.calendar.members["rel.ics"] = ('"r1"', event("rel", 10, "Relative"))
    case.sync()
    check("Relative" in case.notes(), case.notes())
    case.calendar.members[f"{CAL}rel.ics"] = case.calendar.members.pop("rel.ics")
    case.note(10, "Relative, changed")
    case.sync()
    puts = [r for r in case.requests() if r[1] == "PUT"]
    check(len(puts) == 1 and puts[0][2] == f"{CAL}rel.ics" and puts[0][3].get("If-Match") == '"r1"', puts)


def writes_carry_if_match(case):
    case.note(10, "Mine")
    case.sync()
    case.note(10, "Mine, changed")
    case.sync()
    case.note(10, "")
    case.sync()
    methods = [(r[1], r[3].get("If-Match"), r[3].get("If-None-Match")) for r in case.requests()
               if r[1] in ("PUT", "DELETE") and r[3].get("Authorization")]
    check(methods == [("PUT", None, "*"), ("PUT", '"v1"', None), ("DELETE", '"v2"', None)], methods)
    check(case.calendar.members == {}, case.calendar.members)


def an_etag_that_adds_a_header(case):
    case.calendar.listing = lambda body: multistatus([
        response(f"{CAL}inj.ics", '"x"&#13;&#10;X-Injected: yes', xml_text(event("inj", 11, "Injected"))
                 if "calendar-data" in body else None, raw=True),
        response(f"{CAL}plain.ics", "no-quotes", None)])
    case.calendar.members[f"{CAL}inj.ics"] = ('"x"\r\nX-Injected: yes', event("inj", 11, "Injected"))
    _, err = case.sync(expect=1)
    check("inj.ics: its ETag is not of the form" in err and "plain.ics: its ETag" in err, err)
    check("Injected" not in case.notes(), case.notes())


def a_put_answered_with_a_bare_etag(case):
    # An ETag without its quotes is none: the tool reads the event's ETag
    # back instead of keeping that one.
    def put(handler, method, path, body):
        if method != "PUT":
            return False
        handler.answer(201, headers=[("ETag", case.calendar.put(path, body).strip('"'))])
        return True
    case.calendar.hook = put
    case.note(10, "Mine")
    case.sync()
    sent = [r for r in case.requests() if r[3].get("Authorization")]
    puts = [n for n, r in enumerate(sent) if r[1] == "PUT"]
    check(len(puts) == 1 and any(r[1] == "REPORT" and f"<D:href>{sent[puts[0]][2]}</D:href>" in r[4]
                                 for r in sent[puts[0] + 1:]), [r[1:3] for r in sent])


BIG_ENTITY = "x" * 100000
ENTITY_BOMB = multistatus([response(f"{CAL}e.ics", '"e"', "&big;" * 20000, raw=True)],
                          doctype=f'<!DOCTYPE m [<!ENTITY big "{BIG_ENTITY}">]>')


def entities_are_never_expanded(case):
    case.calendar.listing = lambda body: ENTITY_BOMB
    case.note(10, "Stays")
    before = case.notes()
    _, err = case.sync(expect=1, seconds=20, megabytes=150)
    check("DOCTYPE" in err, err)
    check(case.notes() == before, case.notes())


def a_long_line(case):
    line = "DESCRIPTION:" + "y" * (8 * MB)
    case.calendar.members[f"{CAL}long.ics"] = ('"l"', event("long", 12, "Long").replace(
        "SUMMARY:", line + "\r\nSUMMARY:"))
    case.calendar.members[f"{CAL}fine.ics"] = ('"f"', event("fine", 13, "Fine"))
    _, err = case.sync(expect=1, seconds=20, megabytes=300)
    check("long.ics: its calendar text is larger than 1 MB" in err, err)
    notes = case.notes()
    check("Fine" in notes and "Long" not in notes, notes)


def endless(handler, status):
    """Starts an answer of no stated length: it ends when the server
    closes the connection."""
    handler.send_response(status)
    handler.send_header("Connection", "close")
    handler.end_headers()
    handler.close_connection = True


def streamed(handler, size):
    endless(handler, 207)
    head = multistatus([]).split("</D:multistatus>")[0].encode()
    handler.wfile.write(head)
    chunk = b"<!-- " + b"z" * MB + b" -->"
    sent = len(head)
    try:
        while sent < size:
            handler.wfile.write(chunk)
            sent += len(chunk)
    except OSError:
        pass
    return True


def a_huge_answer(case):
    case.calendar.hook = lambda h, method, path, body: method == "REPORT" and streamed(h, 800 * MB)
    case.note(10, "Stays")
    before = case.notes()
    _, err = case.sync(expect=1, seconds=60, megabytes=300)
    check("the answer is larger than 64 MB" in err, err)
    # Under a memory limit, no exception ends the tool: it says so.
    _, err = case.sync(expect=1, seconds=60, megabytes=300, limit=160)
    check(SANITIZED or "there is no memory for the answer" in err, err)
    check(case.notes() == before, case.notes())


def too_large_for_a_month(case):
    # A listing of the whole range is too large; one of a few days is not.
    case.calendar.members[f"{CAL}one.ics"] = ('"1"', event("one", 10, "One", day=3))
    case.calendar.members[f"{CAL}two.ics"] = ('"2"', event("two", 11, "Two", day=20))

    def listing(handler, method, path, body):
        found = re.search(r'start="(\w+)" end="(\w+)"', body)
        days = found and (datetime.datetime.strptime(found.group(2), "%Y%m%dT%H%M%SZ") -
                          datetime.datetime.strptime(found.group(1), "%Y%m%dT%H%M%SZ")).days
        return found and days > 5 and streamed(handler, 800 * MB)
    case.calendar.hook = listing
    _, err = case.sync(seconds=60, megabytes=300)
    notes = case.notes()
    check("One" in notes and "Two" in notes, notes + err)


def trickle(handler, gap, piece):
    endless(handler, 207)
    try:
        while True:
            handler.wfile.write(piece)
            handler.wfile.flush()
            time.sleep(gap)
    except OSError:
        pass
    return True


def a_trickling_server(case):
    case.note(10, "Stays")
    before = case.notes()
    # Fifty bytes a second here, five on the tool's clock, which runs ten
    # times faster (its 30 s are 3 s here): under the minimum speed.
    case.calendar.hook = lambda h, method, path, body: method == "REPORT" and trickle(h, 0.1, b" " * 5)
    holder = {}

    # An import beside the stalled sync is not held up by it.
    empty = os.path.join(case.planner, "..", "empty.ics")
    with open(empty, "w") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nEND:VCALENDAR\r\n")

    def probe():
        time.sleep(1)
        run = subprocess.run([case.tool, "import", USER, empty], cwd=case.planner,
                             input=PASSWORD, capture_output=True)
        holder["import"] = (run.returncode, run.stderr.decode())
    threading.Thread(target=probe).start()
    _, err = case.sync(expect=1, seconds=15, faster=10)
    check("too slow" in err, err)
    code, message = holder["import"]
    check(code == 0, message)
    # Fast enough (some 400 bytes a second on the tool's clock), but never
    # done: the deadline of the request, 30 s here, ends it.
    case.calendar.hook = lambda h, method, path, body: method == "REPORT" and trickle(h, 0.01, b" " * 40)
    _, err = case.sync(expect=1, seconds=45, faster=10)
    check("too slow" in err, err)
    check(case.notes() == before, case.notes())


def a_redirect_elsewhere(case):
    target = f"http://{HOST}:{case.other}/elsewhere/"

    def redirect(handler, method, path, body):
        handler.answer(301, headers=[("Location", target)])
        return True
    case.calendar.hook = redirect
    _, err = case.sync(expect=1)
    check(f"to {target}" in err, err)


def hrefs_that_would_write_lines(case):
    case.calendar.listing = lambda body: multistatus([
        response(f"{CAL}a&#10;sync: 99 sent, 0 received&#10;.ics", '"a"', None, raw=True),
        response(f"http://{HOST}:{case.other}/&#x9b;2J&#x202e;%1b]0;owned.ics", '"b"', None, raw=True),
        response(f"http://{HOST}:{case.other}/" + "long" * 1000, '"c"', None)])
    out, err = case.sync(expect=1)
    check(not any(line.startswith("sync: 99") for line in (out + err).splitlines()), out + err)
    check(all(len(line) < 400 for line in err.splitlines()), err)
    check("\u2026" in err, err)


def a_listing_cut_short(case):
    case.calendar.members[f"{CAL}kept.ics"] = ('"k"', event("kept", 10, "Kept"))
    case.sync()
    check("Kept" in case.notes(), case.notes())
    # Now every listing is cut short and leaves the event out.
    # (The collection's own href without its closing slash, as some
    # servers write it.)
    case.calendar.listing = lambda body: multistatus([response(CAL.rstrip("/"),
                                                               status="507 Insufficient Storage")])
    _, err = case.sync()
    check("cut its listing of the calendar short" in err, err)
    check("Kept" in case.notes(), "an event left out of a listing cut short was taken for deleted")
    queries = [r for r in case.requests() if r[1] == "REPORT" and "calendar-query" in r[4]]
    check(len(queries) > 2, "the listing was not asked again in parts")


def a_sync_collection_cut_short(case):
    case.calendar.offers_sync = True
    case.calendar.members[f"{CAL}one.ics"] = ('"1"', event("one", 10, "One"))
    case.sync()
    case.calendar.members[f"{CAL}two.ics"] = ('"2"', event("two", 11, "Two"))
    case.calendar.members[f"{CAL}three.ics"] = ('"3"', event("three", 12, "Three"))
    case.calendar.version += 1
    tokens = []

    def changes(handler, method, path, body):
        if method != "REPORT" or "sync-collection" not in body:
            return False
        token = re.search(r"<D:sync-token>(.*?)</D:sync-token>", body).group(1)
        tokens.append(token)
        if token == "next":
            handler.answer(207, multistatus([response(f"{CAL}three.ics", '"3"')], token="last"))
        else:
            handler.answer(207, multistatus([response(f"{CAL}two.ics", '"2"'),
                                             response(CAL, status="507 Insufficient Storage")],
                                            token="next"))
        return True
    case.calendar.hook = changes
    case.sync()
    check(tokens[:2] == ["t0", "next"], tokens)
    notes = case.notes()
    check("Two" in notes and "Three" in notes, notes)


def a_member_named_again_later(case):
    # An event that a sync-collection continued names twice, changed and
    # then removed: the later answer stands, and it is not read.
    case.calendar.offers_sync = True
    case.calendar.members[f"{CAL}one.ics"] = ('"1"', event("one", 10, "One"))
    case.sync()
    case.calendar.members[f"{CAL}two.ics"] = ('"2"', event("two", 11, "Two"))
    case.calendar.version += 1

    def changes(handler, method, path, body):
        if method != "REPORT" or "sync-collection" not in body:
            return False
        if "<D:sync-token>next</D:sync-token>" in body:
            handler.answer(207, multistatus([response(f"{CAL}two.ics", status="404 Not Found")],
                                            token="last"))
        else:
            handler.answer(207, multistatus([response(f"{CAL}two.ics", '"2"'),
                                             response(CAL, status="507 Insufficient Storage")],
                                            token="next"))
        return True
    case.calendar.hook = changes
    case.sync()
    notes = case.notes()
    check("One" in notes and "Two" not in notes, notes)


def a_failing_sync_collection(case):
    case.calendar.offers_sync = True
    case.calendar.members[f"{CAL}one.ics"] = ('"1"', event("one", 10, "One"))
    case.sync()
    case.calendar.members[f"{CAL}two.ics"] = ('"2"', event("two", 11, "Two"))
    case.calendar.version += 1
    # As a server answers a token it does not know: 500, not 403 or 409.
    _, err = case.sync()
    check("the server answered 500; the calendar is listed instead" in err, err)
    check("Two" in case.notes(), case.notes())


# The budget of a whole sync (vorlix-admin(1)); a case that reaches it
# sees the sync stop with its line and exit 1.
BUDGET_MEMBERS = 1000000


def reached(err, bound):
    """The budget's line was said once, naming the bound, and the sync
    said nothing else after it."""
    lines = [line for line in err.splitlines() if "reached its bound" in line]
    check(len(lines) == 1 and bound in lines[0] and err.rstrip().endswith(lines[0]), err)


def member(n):
    return f"{CAL}m{n:07d}.ics"


def members_answer(numbers, token=None, cut=False, data=False):
    """A multistatus of members with ETags (and events) made of their
    numbers, cut short with a 507 of the collection when cut."""
    parts = [response(member(n), f'"e{n}"', xml_text(event(f"m{n}", 8 + n % 13, f"M {n}",
                                                           day=1 + n % 28)) if data else None)
             for n in numbers]
    if cut:
        parts.append(response(CAL, status="507 Insufficient Storage"))
    return multistatus(parts, token=token)


def a_growing_token_at_every_507(case):
    # Each sync-collection answer brings 100,000 new members, a 507 and a
    # token to go on from: the budget's members end it, long before the
    # thousand rounds that each answer's own bounds allow.
    case.calendar.offers_sync = True
    case.note(10, "Stays")
    case.sync()
    case.calendar.version += 1
    rounds = []

    def changes(handler, method, path, body):
        if method != "REPORT" or "sync-collection" not in body:
            return False
        first = len(rounds) * 100000
        rounds.append(first)
        handler.answer(207, members_answer(range(first, first + 100000), token=f"g{len(rounds)}",
                                           cut=True))
        return True
    case.calendar.hook = changes
    _, err = case.sync(expect=1, seconds=120, megabytes=640, limit=1500)
    reached(err, f"{BUDGET_MEMBERS} events listed (--max-members)")
    check(len(rounds) <= BUDGET_MEMBERS // 100000 + 1, f"{len(rounds)} rounds")
    check("Stays" in case.notes(), case.notes())


def always_507_to_every_calendar_query(case):
    # Every range, however short, is cut short: the halving ends at days,
    # and the budget's requests end it before that.
    case.note(10, "Stays")
    before = case.notes()
    case.calendar.listing = lambda body: multistatus([response(CAL, status="507 Insufficient Storage")])
    _, err = case.sync("--max-requests", "20", expect=1)
    reached(err, "20 requests (--max-requests)")
    check(len([r for r in case.requests() if r[3].get("Authorization")]) == 20, case.requests())
    check(case.notes() == before, case.notes())
    # The time of the budget ends a server that is slow besides: a quarter
    # of a second a range, 15 s on the tool's clock, which runs sixty times
    # faster (each request is fast enough for its own limits).
    asked = len(case.requests())

    def slow(handler, method, path, body):
        if method != "REPORT":
            return False
        time.sleep(0.25)
        handler.answer(207, multistatus([response(CAL, status="507 Insufficient Storage")]))
        return True
    case.calendar.hook = slow
    _, err = case.sync("--max-minutes", "2", expect=1, faster=60)
    reached(err, "2 minutes (--max-minutes)")
    check(len(case.requests()) - asked < 12, len(case.requests()) - asked)
    check(case.notes() == before, case.notes())


def a_budget_reached_midway(case):
    # Ten notes to send and requests for half of them: what was sent is
    # recorded, and the next sync sends the rest, nothing twice.
    for day in range(1, 11):
        case.note(9, f"Note {day}", day=day)
    _, err = case.sync("--max-requests", "7", expect=1)
    reached(err, "7 requests (--max-requests)")
    sent = sorted(path for path in case.calendar.members)
    check(len(sent) == 5, sent)
    case.sync()
    puts = [r[2] for r in case.requests() if r[1] == "PUT" and r[3].get("Authorization")]
    check(len(puts) == 10 and len(set(puts)) == 10 and len(case.calendar.members) == 10, puts)


def a_million_members(case):
    # A calendar of a million events, which the server lists a day at a
    # time (a longer range is cut short): the budget's members end the
    # sync, within the memory of what it allows.
    case.note(10, "Mine")
    case.sync()
    count = 1000000

    def listing(handler, method, path, body):
        if method != "REPORT" or "calendar-query" not in body:
            return False
        found = re.search(r'start="(\w+)" end="(\w+)"', body)
        start, end = (datetime.datetime.strptime(t, "%Y%m%dT%H%M%SZ") for t in found.groups())
        days = [d for d in range(1, 29) if start <= datetime.datetime(2027, 3, d) < end]
        if len(days) > 1:
            handler.answer(207, multistatus([response(CAL, status="507 Insufficient Storage")]))
        else:
            handler.answer(207, members_answer([n for d in days for n in range(d - 1, count, 28)],
                                               data="calendar-data" in body))
        return True
    case.calendar.hook = listing
    _, err = case.sync(expect=1, seconds=180, megabytes=640, limit=1500)
    reached(err, f"{BUDGET_MEMBERS} events listed (--max-members)")
    check("Mine" in case.notes(), case.notes())


def etags_of_a_megabyte(case):
    # Forty events with ETags of a megabyte, and one named by an href of
    # 2,000 bytes: refused and reported, and never kept in the state.
    for n in range(40):
        case.calendar.members[member(n)] = ('"' + "e" * MB + f'{n}"', event(f"m{n}", 8 + n % 13,
                                                                         f"Big {n}", day=1 + n % 28))
    case.calendar.members[CAL + "h" * 2000 + ".ics"] = ('"h"', event("h", 9, "Long href", day=2))
    case.calendar.members[f"{CAL}fine.ics"] = ('"f"', event("fine", 13, "Fine"))
    _, err = case.sync(expect=1, megabytes=300)
    check(err.count("its ETag is longer than 256 bytes") == 40, err[:2000])
    check("its href is longer than 1024 bytes" in err, err[:2000])
    check(len(err) < 100000, f"{len(err)} bytes of messages")
    notes = case.notes()
    check("Fine" in notes and "Big" not in notes and "Long href" not in notes, notes)
    state = os.path.getsize(os.path.join(case.planner, USER, "caldav.state"))
    check(state < 10000, f"caldav.state holds {state} bytes")

def openssl(root, *args, when=None):
    """Runs openssl in root; when: the date its clock shows."""
    env = dict(os.environ, LD_PRELOAD=FAKETIME, FAKETIME=f"@{when} 00:00:00") if when else None
    subprocess.run(["openssl", *args], cwd=root, env=env, check=True, capture_output=True)


def certificate(root, name, subject, issuer=None, when=None):
    """A key and a certificate name.pem for subject, a subjectAltName:
    self-signed, or signed by the certificate authority issuer.pem."""
    key, cert = f"{name}.key", f"{name}.pem"
    if issuer is None:
        openssl(root, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                f"/CN={name}", "-addext", f"subjectAltName={subject}", "-keyout", key, "-out", cert,
                when=when)
    else:
        openssl(root, "req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}", "-keyout",
                key, "-out", f"{name}.csr")
        with open(os.path.join(root, f"{name}.ext"), "w") as f:
            f.write(f"subjectAltName={subject}\n")
        openssl(root, "x509", "-req", "-in", f"{name}.csr", "-CA", f"{issuer}.pem", "-CAkey",
                f"{issuer}.key", "-CAcreateserial", "-days", "2", "-extfile", f"{name}.ext",
                "-out", cert)
    return os.path.join(root, cert), os.path.join(root, key)


def certificates_refused_say_why(case):
    root = case.root
    ca, _ = certificate(root, "ca", "DNS:ca.invalid")
    made = {
        "expired": certificate(root, "expired", f"IP:{HOST}", when="2020-01-01"),
        "self": certificate(root, "self", f"IP:{HOST}"),
        "elsewhere": certificate(root, "elsewhere", "DNS:calendar.invalid"),
        "issued": certificate(root, "issued", f"IP:{HOST}", issuer="ca"),
    }
    # What the sync is given, and what its message must say.
    cases = [("expired", ["--cacert", made["expired"][0]], "has expired", False),
             ("self", [], "is self-signed", True),
             ("elsewhere", ["--cacert", made["elsewhere"][0]], "another host name", False),
             ("issued", [], "unknown issuer", True),
             ("issued", ["--cacert", os.path.join(root, "ca.key")], "cannot be read", True),
             ("issued", ["--cacert", ca], None, False)]
    for name, options, why, cacert in cases:
        server = Server(case.calendar, decoy=False)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*made[name])
        server.socket = context.wrap_socket(server.socket, server_side=True)
        case.port = server.server_port
        case.url = f"https://{HOST}:{case.port}{CAL}"
        case.options = options
        try:
            _, err = case.sync(expect=1 if why else 0)
        finally:
            server.shutdown()
            server.server_close()
        check(not why or (why in err and ("--cacert FILE" in err) == cacert and
                          "SSL peer" not in err and "run it again" not in err),
              f"{name} {options}: {err}")


class AnyToken:
    """Sync-collection as sabre/dav 4.x answers it: a token it issued
    with the members changed since (by the version in their ETags), any
    other token, even one it never issued, with no change and the token
    itself echoed back. made_again() deletes the calendar and makes it
    again at the same URL: its tokens start again (numbered, as sabre's
    are) or go on (opaque)."""

    def __init__(self, calendar, numbered):
        self.calendar, self.numbered = calendar, numbered
        self.issued = {}  # token: version
        self.base = 0
        calendar.offers_sync = True
        calendar.token = self.token
        calendar.hook = self.changes

    def token(self):
        version = self.calendar.version
        token = (f"http://sabre.io/ns/sync/{version - self.base + 1}" if self.numbered else
                 f"urn:x-sync:{hashlib.sha1(f'{self.base}.{version}'.encode()).hexdigest()}")
        self.issued[token] = version
        return token

    def made_again(self):
        self.calendar.members.clear()
        self.issued.clear()
        self.calendar.version += 1
        self.base = self.calendar.version

    def changes(self, handler, method, path, body):
        if method != "REPORT" or "sync-collection" not in body:
            return False
        since = re.search(r"<D:sync-token>(.*?)</D:sync-token>", body).group(1)
        if since not in self.issued:
            handler.answer(207, multistatus([], token=since))
            return True
        changed = [response(p, e) for p, (e, _) in self.calendar.members.items()
                   if int(e.strip('"v')) > self.issued[since]]
        handler.answer(207, multistatus(changed, token=self.token()))
        return True


def a_calendar_made_again_on_a_server_that_takes_any_token(case):
    for numbered in (True, False):
        server = AnyToken(case.calendar, numbered)
        case.note(10, f"First {numbered}")
        case.note(11, f"Second {numbered}")
        case.sync()
        case.sync()
        # The calendar made again holds none of the events written so far.
        case.check_requests()
        case.calendar.requests.clear()
        server.made_again()
        _, err = case.sync(expect=1)
        check("the calendar holds none of the 2 events" in err and "--reset" in err, err)
        check(f"First {numbered}" in case.notes(), case.notes())
        case.sync("--reset")
        texts = sorted(d for _, d in case.calendar.members.values())
        check(len(texts) == 2 and f"SUMMARY:First {numbered}" in texts[0], texts)


def a_server_that_forgets_quietly(case):
    # An event the server's changes never name (restored from a backup
    # behind the token, say) arrives with the first sync of the next day,
    # which lists the calendar whole.
    AnyToken(case.calendar, True)
    case.note(10, "Mine")
    case.sync()
    case.calendar.members[f"{CAL}quiet.ics"] = ('"v0"', event("quiet", 12, "Quiet"))
    case.calendar.put(f"{CAL}loud.ics", event("loud", 13, "Loud"))
    out, _ = case.sync()
    check("Loud" in case.notes() and "Quiet" not in case.notes(), out + case.notes())
    queries = len([r for r in case.requests() if "calendar-query" in r[4]])
    case.sync(days=1)
    check("Quiet" in case.notes(), case.notes())
    check(len([r for r in case.requests() if "calendar-query" in r[4]]) == queries + 1,
          "the next day's sync did not list the calendar")

CASES = [
    hrefs_off_the_calendar,
    plain_http_from_a_tls_calendar,
    a_relative_href,
    writes_carry_if_match,
    an_etag_that_adds_a_header,
    a_put_answered_with_a_bare_etag,
    entities_are_never_expanded,
    a_long_line,
    a_huge_answer,
    too_large_for_a_month,
    a_trickling_server,
    a_redirect_elsewhere,
    hrefs_that_would_write_lines,
    a_listing_cut_short,
    a_sync_collection_cut_short,
    a_member_named_again_later,
    a_failing_sync_collection,
    a_growing_token_at_every_507,
    always_507_to_every_calendar_query,
    a_budget_reached_midway,
    a_million_members,
    etags_of_a_megabyte,
    a_calendar_made_again_on_a_server_that_takes_any_token,
    a_server_that_forgets_quietly,
    certificates_refused_say_why,
]

TLS_CASES = {plain_http_from_a_tls_calendar}


def main():
    tool, maker = (os.path.abspath(p) for p in sys.argv[1:3])
    chosen = sys.argv[3:]
    failed = 0
    for run in CASES:
        if chosen and run.__name__ not in chosen:
            continue
        with tempfile.TemporaryDirectory() as root:
            case = None
            try:
                case = Case(tool, maker, root, tls=run in TLS_CASES)
                run(case)
                case.check_requests()
                print(f"ok   {run.__name__}")
            except Exception as error:  # one case's failure must not hide the others
                failed += 1
                print(f"FAIL {run.__name__}: {str(error)[:2000]}")
                if not isinstance(error, Failure):
                    traceback.print_exc()
            finally:
                if case:
                    case.stop()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
