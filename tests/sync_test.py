#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlix-admin sync against real CalDAV servers, Radicale, Xandikos and
Debian's sabre/dav 1.8 (under PHP's own web server), with python3-caldav
as a second client on the same calendar.

Usage: sync_test.py VORLIX_ADMIN MAKE_PLANNER_FOLDER [CASE...]

Every case starts its own server on a free loopback port with a temporary
storage folder (Radicale with an htpasswd user), and a planner folder made
by the planner's own code. The cases are the table at the end, each run
against every server that has what it needs (SERVERS, with what each
offers, and ON_EVERY_SERVER, the cases that run on sabre/dav too).
"""
import datetime
import fcntl
import hashlib
import itertools
import os
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback
import zoneinfo

import caldav
import icalendar

PASSWORD = b"s3cret\n"
USER, SECRET = "anna", "Radicale-pw"
HOST = "127.0.0.1"
UID_TAIL = "-616e6e61@vorlix-admin.invalid"  # the hex of "anna"
AGAIN = "run it again"  # where another run finishes what one could not


def free_port():
    with socket.socket() as probe:
        probe.bind((HOST, 0))
        return probe.getsockname()[1]


class Radicale:
    """A Radicale server of one test case."""

    name = "radicale"
    lists_only = False  # it names what it removed since a sync token

    def __init__(self, folder, tls=False, hook=None):
        self.folder = folder
        self.port = free_port()
        self.tls = tls
        users = os.path.join(folder, "users")
        subprocess.run(["htpasswd", "-bcm", users, USER, SECRET], check=True, capture_output=True)
        self.args = [sys.executable, "-m", "radicale", "--config", "",
                     "--server-hosts", f"{HOST}:{self.port}",
                     "--auth-type", "htpasswd", "--auth-htpasswd-filename", users,
                     "--auth-htpasswd-encryption", "md5",
                     "--storage-filesystem-folder", os.path.join(folder, "storage"),
                     "--logging-level", "warning"]
        if hook:
            self.args += ["--storage-hook", f"{sys.executable} {hook}"]
        if tls:
            self.cert = os.path.join(folder, "cert.pem")
            key = os.path.join(folder, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", f"/CN={HOST}", "-addext", f"subjectAltName=IP:{HOST}",
                            "-keyout", key, "-out", self.cert], check=True, capture_output=True)
            self.args += ["--server-ssl", "--server-certificate", self.cert, "--server-key", key]
        self.process = None
        self.start()
        scheme = "https" if tls else "http"
        self.root = f"{scheme}://{HOST}:{self.port}/"
        self.principal = self.home = f"{self.root}{USER}/"
        self.url = f"{self.home}planner/"

    def start(self):
        log = os.path.join(self.folder, "server.log")
        self.process = subprocess.Popen(self.args, stdout=subprocess.DEVNULL, stderr=open(log, "ab"))
        # Up to thirty seconds for a loaded machine. A server that ended
        # did not get the port (another program took it after the probe),
        # and what answers there is not this case's server.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                socket.create_connection((HOST, self.port), timeout=0.1).close()
                if self.process.poll() is None:
                    return
            except OSError:
                time.sleep(0.05)
        with open(log, errors="replace") as text:
            raise RuntimeError(f"{self.args[0]} did not start on port {self.port}: {text.read()}")

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()

    def items(self):
        folder = os.path.join(self.folder, "storage", "collection-root", USER, "planner")
        return [n for n in os.listdir(folder) if n.endswith(".ics")] if os.path.isdir(folder) else []


class Xandikos:
    """A Xandikos server of one test case: no login of its own (it is run
    behind a proxy that has one), its calendars under the user's home."""

    name = "xandikos"
    lists_only = False

    def __init__(self, folder, tls=False, hook=None):
        assert not tls and not hook
        self.folder = folder
        self.port = free_port()
        self.args = ["xandikos", "-d", os.path.join(folder, "storage"), "--defaults",
                     "-l", HOST, "-p", str(self.port)]
        self.process = None
        self.start()
        self.root = f"http://{HOST}:{self.port}/"
        self.principal = f"{self.root}user/"
        self.home = f"{self.root}user/calendars/"
        self.url = f"{self.home}planner/"

    def start(self):
        # A Xandikos killed during a write leaves the lock files of its git
        # repository behind (of the index, of a ref); its administrator
        # removes them before starting it again.
        for folder, _, files in os.walk(os.path.join(self.folder, "storage")):
            for name in files:
                if name.endswith(".lock") and f"{os.sep}.git" in folder:
                    os.remove(os.path.join(folder, name))
        Radicale.start(self)

    kill = Radicale.kill
    stop = Radicale.stop

    def items(self):
        folder = os.path.join(self.folder, "storage", "user", "calendars", "planner")
        return [n for n in os.listdir(folder) if n.endswith(".ics")] if os.path.isdir(folder) else []


SABRE_SERVER = r"""<?php
// sabre/dav with its SQLite backends, the users' passwords checked over
// Basic against the digests of the users table.
require_once 'Sabre/autoload.php';
date_default_timezone_set('UTC');
$pdo = new PDO('sqlite:' . __DIR__ . '/db.sqlite');
$pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
class Users extends \Sabre\DAV\Auth\Backend\AbstractBasic {
    private $pdo;
    function __construct($pdo) { $this->pdo = $pdo; }
    protected function validateUserPass($username, $password) {
        $stmt = $this->pdo->prepare('SELECT digesta1 FROM users WHERE username = ?');
        $stmt->execute([$username]);
        $digest = $stmt->fetchColumn();
        return $digest !== false && hash_equals($digest, md5("$username:SabreDAV:$password"));
    }
}
$principals = new \Sabre\DAVACL\PrincipalBackend\PDO($pdo);
$server = new \Sabre\DAV\Server([
    new \Sabre\CalDAV\Principal\Collection($principals),
    new \Sabre\CalDAV\CalendarRootNode($principals, new \Sabre\CalDAV\Backend\PDO($pdo)),
]);
$server->setBaseUri('/');
$server->addPlugin(new \Sabre\DAV\Auth\Plugin(new Users($pdo), 'SabreDAV'));
$server->addPlugin(new \Sabre\DAVACL\Plugin());
$server->addPlugin(new \Sabre\CalDAV\Plugin());
$server->exec();
"""

# The tables of sabre/dav's SQLite backends that a calendar server uses.
SABRE_TABLES = """
CREATE TABLE calendarobjects (id integer primary key asc, calendardata blob, uri text,
    calendarid integer, lastmodified integer, etag text, size integer, componenttype text,
    firstoccurence integer, lastoccurence integer);
CREATE TABLE calendars (id integer primary key asc, principaluri text, displayname text, uri text,
    ctag integer, description text, calendarorder integer, calendarcolor text, timezone text,
    components text, transparent bool);
CREATE TABLE principals (id INTEGER PRIMARY KEY ASC, uri TEXT, email TEXT, displayname TEXT,
    vcardurl TEXT, UNIQUE(uri));
CREATE TABLE groupmembers (id INTEGER PRIMARY KEY ASC, principal_id INTEGER, member_id INTEGER,
    UNIQUE(principal_id, member_id));
CREATE TABLE users (id integer primary key asc, username TEXT, digesta1 TEXT, UNIQUE(username));
"""


class SabreDav:
    """Debian's sabre/dav (1.8: getctag, no sync-collection) of one test
    case, run by PHP's own web server with its SQLite backends, the user
    and their principal in the database."""

    name = "sabredav"
    lists_only = True  # no sync-collection: it cannot name what it removed

    def __init__(self, folder, tls=False, hook=None):
        assert not tls and not hook
        self.folder = folder
        self.port = free_port()
        self.db = os.path.join(folder, "sabre", "db.sqlite")
        os.mkdir(os.path.dirname(self.db))
        with open(os.path.join(folder, "sabre", "server.php"), "w") as f:
            f.write(SABRE_SERVER)
        digest = hashlib.md5(f"{USER}:SabreDAV:{SECRET}".encode()).hexdigest()
        with sqlite3.connect(self.db) as db:
            db.executescript(SABRE_TABLES)
            db.execute("INSERT INTO users (username, digesta1) VALUES (?, ?)", (USER, digest))
            for uri in ("", "/calendar-proxy-read", "/calendar-proxy-write"):
                db.execute("INSERT INTO principals (uri) VALUES (?)", (f"principals/{USER}{uri}",))
        db.close()
        self.args = ["php", "-d", "include_path=.:/usr/share/php", "-S", f"{HOST}:{self.port}",
                     "-t", os.path.dirname(self.db), os.path.join(os.path.dirname(self.db), "server.php")]
        self.process = None
        self.start()
        self.root = f"http://{HOST}:{self.port}/"
        self.principal = f"{self.root}principals/{USER}/"
        self.home = f"{self.root}calendars/{USER}/"
        self.url = f"{self.home}planner/"

    start = Radicale.start
    kill = Radicale.kill
    stop = Radicale.stop

    def items(self):
        with sqlite3.connect(self.db) as db:
            rows = db.execute("SELECT uri FROM calendarobjects").fetchall()
        db.close()
        return [uri for (uri,) in rows]


class Case:
    """The planner folder, the server and the second client of one case."""

    started = []  # every server, stopped when its case ends

    def __init__(self, tool, maker, root, kind, tls=False, hook=None):
        self.tool, self.maker = tool, maker
        self.planner = os.path.join(root, "planner")
        os.mkdir(self.planner)
        subprocess.run([maker, "--users"], cwd=self.planner, check=True)
        self.root = root
        if hook:
            with open(os.path.join(root, "hook.py"), "w") as f:
                f.write(hook)
        self.server = kind(root, tls, hook and os.path.join(root, "hook.py"))
        Case.started.append(self.server)
        self.netrc = os.path.join(root, "netrc")
        with open(self.netrc, "w") as f:
            f.write(f"machine {HOST} login {USER} password {SECRET}\n")
        os.chmod(self.netrc, 0o600)
        self.client = caldav.DAVClient(self.server.root, username=USER, password=SECRET,
                                       ssl_verify_cert=self.server.cert if tls else True)
        self.client.principal().make_calendar(name="Planner", cal_id="planner")
        self.calendar = self.client.calendar(url=self.server.url)

    def sync(self, *args, expect=0, netrc=None, url=None, last_url=False, dates=True):
        url = [] if last_url else [url or self.server.url]
        dates = ["--from", "01/01/27", "--to", "12/31/27"] if dates else []
        run = subprocess.run([self.tool, "sync", "anna", *url, *dates,
                              "--netrc", netrc or self.netrc, *args],
                             cwd=self.planner, input=PASSWORD, capture_output=True, timeout=600)
        out, err = run.stdout.decode(), run.stderr.decode()
        check(run.returncode == expect, f"sync {' '.join(args)} exited {run.returncode}: {out}{err}")
        check(SECRET not in out + err, "the server password was printed")
        return out, err

    def status(self):
        """What sync --status lists, with the server stopped: it asks it
        nothing, and changes no file."""
        folder = os.path.join(self.planner, "anna")
        before = {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)}
        self.server.stop()
        try:
            run = subprocess.run([self.tool, "sync", "anna", "--status"], cwd=self.planner,
                                 input=PASSWORD, capture_output=True, timeout=60)
        finally:
            self.server.start()
        check(run.returncode == 0, f"sync --status exited {run.returncode}: {run.stderr}")
        after = {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)}
        check(after == before, "sync --status changed a file")
        return run.stdout.decode()

    def note(self, date, hour, text):
        subprocess.run([self.maker, "--note", date, str(hour), text], cwd=self.planner, check=True)

    def import_notes(self, notes):
        """Many notes at once, through vorlix-admin import."""
        path = os.path.join(self.planner, "..", "notes.ics")
        with open(path, "w") as f:
            f.write(calendar_text([event_text(f"in{n}", when, text) for n, (when, text)
                                   in enumerate(notes)]))
        run = subprocess.run([self.tool, "import", "anna", path], cwd=self.planner,
                             input=PASSWORD, capture_output=True)
        check(run.returncode == 0, f"import failed: {run.stderr.decode()}")

    def notes(self):
        """The planner's notes as {(date, hour): text}."""
        run = subprocess.run([self.tool, "export", "anna", "--format", "text"], cwd=self.planner,
                             input=PASSWORD, capture_output=True, check=True)
        notes = {}
        for line in run.stdout.decode().splitlines():
            when = datetime.datetime.strptime(line[:16], "%Y-%m-%d %H:%M")
            notes[when] = line[18:]
        return notes

    def events(self):
        """The server's events as {uid: event component}, read by python3-caldav."""
        found = {}
        for item in self.calendar.events():
            for component in item.icalendar_instance.walk("VEVENT"):
                found[str(component["UID"])] = component
        return found

    def add(self, uid, start, summary, extra=""):
        self.calendar.save_event(calendar_text([event_text(uid, start, summary, extra)]))

    def edit(self, uid, summary):
        event = self.calendar.event_by_uid(uid)
        event.icalendar_instance.walk("VEVENT")[0]["SUMMARY"] = summary
        event.save()


def event_text(uid, start, summary, extra="", hours=1):
    end = start + datetime.timedelta(hours=hours)
    return (f"BEGIN:VEVENT\r\nUID:{uid}\r\nDTSTAMP:20260101T000000Z\r\n"
            f"DTSTART:{start:%Y%m%dT%H%M%S}\r\nDTEND:{end:%Y%m%dT%H%M%S}\r\n"
            f"SUMMARY:{summary}\r\n{extra}END:VEVENT\r\n")


def calendar_text(events):
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//sync test//EN\r\n" + "".join(events) + \
        "END:VCALENDAR\r\n"


class Failure(Exception):
    pass


class Skipped(Exception):
    """A case that cannot run here, and why."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def at(day, hour):
    return datetime.datetime(2027, 3, day, hour)


def wall(moment):
    """A start as the tool's page reads it: a time of a zone as wall time
    of the tool's zone (TZ, else the system's), a floating one as it is."""
    if moment.tzinfo is None:
        return moment
    name = os.environ.get("TZ")
    return moment.astimezone(zoneinfo.ZoneInfo(name) if name else None).replace(tzinfo=None)


def earlier_form(state):
    """A state file's text as version 2 wrote it: no listed line, its kept
    lines without where their events lie and why, and its end line without
    the checksum, which lets a case change the file by hand."""
    lines = ["\t".join(line.split("\t")[:5]).rstrip("\n") + "\n" if line.startswith("kept\t")
             else line for line in state.splitlines(keepends=True)[1:-1]
             if not line.startswith("listed\t")]
    return "".join(["vorlix-admin sync state 2\n", *lines, f"end\t{len(lines) + 1}\n"])


def resummed(state):
    """A state file's text changed by hand, with its end line made anew:
    the count of its lines and their checksum."""
    body = state[:state.rindex("end\t")]
    total = hashlib.blake2b(body.encode(), digest_size=32).hexdigest()
    return body + f"end\t{body.count(chr(10))}\t{total}\n"


def summaries(case):
    """The server's events as {start: [summaries]}, at the tool's wall times."""
    found = {}
    for component in case.events().values():
        found.setdefault(wall(component.decoded("DTSTART")), []).append(str(component["SUMMARY"]))
    return found


def first_sync_of_a_week_both_ways(case):
    # Monday to Wednesday in the planner, Thursday to Sunday on the server.
    for day in (1, 2, 3):
        for hour in (8, 12, 20):
            case.note(f"03/{day:02d}/27", hour, f"Planner {day} {hour}")
    for day in (4, 5, 6, 7):
        for hour in (9, 17):
            case.add(f"phone-{day}-{hour}", at(day, hour), f"Phone {day} {hour}")
    out, _ = case.sync()
    check("9 sent, 8 received" in out, out)
    notes = case.notes()
    check(len(notes) == 17, notes)
    check(notes[at(4, 9)] == "Phone 4 9" and notes[at(1, 8)] == "Planner 1 8", notes)
    events = case.events()
    check(len(events) == 17, sorted(events))
    mine = events["20270301T080000" + UID_TAIL]
    check(str(mine["SUMMARY"]) == "Planner 1 8", mine)
    # In the user's zone, the system's here (TZ is not set).
    check(wall(mine.decoded("DTSTART")) == at(1, 8) and mine.decoded("DTSTART").tzinfo is not None,
          mine)
    check(mine.decoded("DTEND") - mine.decoded("DTSTART") == datetime.timedelta(hours=1), mine)
    check("VALARM" not in mine.to_ical().decode(), "an alarm without --alarm")
    # A sync that changes nothing leaves the state file as it was: every
    # write of it renames a new file into place.
    state = os.path.join(case.planner, "anna", "caldav.state")
    before, names = os.stat(state), sorted(os.listdir(os.path.dirname(state)))
    out, _ = case.sync()
    check(out.strip().endswith("0 sent, 0 received, 0 deleted on the server, 0 emptied in the planner, "
                               "0 conflicts, 0 left on the server"), out)
    after = os.stat(state)
    check((after.st_ino, after.st_mtime_ns, after.st_ctime_ns) ==
          (before.st_ino, before.st_mtime_ns, before.st_ctime_ns),
          "a sync with nothing changed wrote its state again")
    check(sorted(os.listdir(os.path.dirname(state))) == names, "a sync left a file behind")
    # check knows the state file, and tells a damaged one.
    check_run = subprocess.run([case.tool, "check"], cwd=case.planner, capture_output=True)
    check(check_run.returncode == 0, check_run.stdout)
    with open(state, "a") as f:
        f.write("garbage\n")
    check_run = subprocess.run([case.tool, "check"], cwd=case.planner, capture_output=True)
    check(check_run.returncode == 1 and b"anna/caldav.state: no sync state" in check_run.stdout,
          check_run.stdout)
    with open(os.path.join(case.planner, "anna", "caldav.conf"), "a") as f:
        f.write("garbage\n")
    check_run = subprocess.run([case.tool, "check"], cwd=case.planner, capture_output=True)
    check(b"anna/caldav.conf: no sync configuration" in check_run.stdout, check_run.stdout)


def a_change_on_each_side(case):
    case.note("03/01/27", 10, "Before")
    case.add("phone-1", at(2, 11), "Phone before")
    case.sync()
    # Texts that iCalendar escapes, and characters of two to four bytes.
    mine, theirs = "After; in the planner, \\ Grüße ☕ 🙂", "After, on the phone; ü \\ ☕"
    case.note("03/01/27", 10, mine)
    case.edit("phone-1", theirs)
    out, _ = case.sync()
    check(f"send     2027-03-01 10:00  {mine}" in out, out)
    check(f"receive  2027-03-02 11:00  {theirs}" in out, out)
    check(case.notes()[at(2, 11)] == theirs, case.notes())
    check(summaries(case)[at(1, 10)] == [mine], summaries(case))
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def deletions_both_ways(case):
    case.note("03/01/27", 10, "Goes in the planner")
    case.add("phone-1", at(2, 11), "Goes on the phone")
    case.sync()
    case.note("03/01/27", 10, "")
    case.calendar.event_by_uid("phone-1").delete()
    out, _ = case.sync()
    check("delete   2027-03-01 10:00" in out and "empty    2027-03-02 11:00" in out, out)
    check(case.notes() == {}, case.notes())
    check(case.events() == {}, sorted(case.events()))
    # Other dates than the last sync's: the server's listing, not its
    # sync token, shows what went.
    case.add("phone-2", at(3, 12), "Listed, then gone")
    case.sync()
    case.calendar.event_by_uid("phone-2").delete()
    out, _ = case.sync("--from", "02/01/27")
    check("empty    2027-03-03 12:00" in out, out)
    check(case.notes() == {}, case.notes())


def a_conflict(case):
    case.note("03/01/27", 10, "Original")
    case.sync()
    case.note("03/01/27", 10, "Planner's version")
    case.edit("20270301T100000" + UID_TAIL, "Phone's version")
    out, _ = case.sync()
    check("conflict 2027-03-01 10:00" in out and "1 conflict," in out, out)
    check(case.notes()[at(1, 10)] == "Planner's version", case.notes())
    events = case.events()
    check(str(events["20270301T100000" + UID_TAIL]["SUMMARY"]) == "Planner's version", events)
    check(sorted(summaries(case)[at(1, 10)]) == ["Phone's version", "Planner's version"], summaries(case))
    out, _ = case.sync()
    check("0 conflicts, 1 left" in out, out)


def events_the_page_cannot_hold(case):
    case.add("allday", at(1, 0), "All day", )
    case.calendar.save_event(calendar_text([
        "BEGIN:VEVENT\r\nUID:allday2\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20270302\r\n"
        "SUMMARY:Whole day\r\nEND:VEVENT\r\n"]))
    case.add("half", at(3, 10).replace(minute=30), "Half past")
    case.add("early", at(3, 7), "Too early")
    case.add("weekly", at(4, 9), "Every week", "RRULE:FREQ=WEEKLY;COUNT=3\r\n")
    case.calendar.save_event(calendar_text([event_text("long", at(5, 9), "Three hours", hours=3)]))
    before = {uid: e.to_ical() for uid, e in case.events().items()}
    out, _ = case.sync()
    for why in ("does not start on the hour", "lasts the whole day", "recurs", "longer than an hour"):
        check(why in out, f"{why}: {out}")
    check("6 left on the server" in out, out)
    check(case.notes() == {}, case.notes())
    check({uid: e.to_ical() for uid, e in case.events().items()} == before, "the server's events changed")
    # Counted again at every sync, as a timer's journal shows it, and
    # reported only the first time.
    out, _ = case.sync()
    check("6 left on the server" in out and not reported(out, "leave"), out)
    status = case.status().splitlines()
    check(status[-1] == "6 left on the server" and len(status) == 7, status)
    check('2027-03-03 10:30  "Half past": it does not start on the hour' in status, status)
    check(any('"Every week": it recurs' in line for line in status), status)


def left_events_come_once_their_hour_is_free(case):
    """A phone's event at an hour that holds a note stays on the server,
    counted by each sync and listed by --status; once the planner frees the
    hour, the next sync brings it."""
    case.note("03/01/27", 10, "Dentist")
    case.sync()
    case.add("phone-1", at(1, 10), "Phone call")
    out, _ = case.sync()
    check("holds another note" in out and "1 left on the server" in out, out)
    out, _ = case.sync()
    check("0 received" in out and "1 left on the server" in out, out)
    status = case.status()
    check(status == '2027-03-01 10:00  "Phone call": the hour holds another note\n'
          "1 left on the server\n", status)
    case.note("03/01/27", 10, "")
    out, _ = case.sync()
    check("receive  2027-03-01 10:00  Phone call" in out and "0 left on the server" in out, out)
    check(case.notes() == {at(1, 10): "Phone call"}, case.notes())
    check(summaries(case) == {at(1, 10): ["Phone call"]}, summaries(case))
    check(case.status() == "0 left on the server\n", case.status())
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def a_conflicts_second_event_after_the_first_went(case):
    """The phone's side of a conflict stays on the server as a second
    event; when the phone deletes the first, the planner's, the next sync
    brings the second into the hour."""
    case.note("03/01/27", 10, "Original")
    case.sync()
    case.note("03/01/27", 10, "Planner's version")
    case.edit("20270301T100000" + UID_TAIL, "Phone's version")
    out, _ = case.sync()
    check("1 conflict, 1 left" in out, out)
    status = case.status()
    check('2027-03-01 10:00  "Phone\'s version": the second event of a conflict' in status, status)
    case.calendar.event_by_uid("20270301T100000" + UID_TAIL).delete()
    out, _ = case.sync()
    check("receive  2027-03-01 10:00  Phone's version" in out and "0 left" in out, out)
    check(case.notes() == {at(1, 10): "Phone's version"}, case.notes())
    check(summaries(case) == {at(1, 10): ["Phone's version"]}, summaries(case))
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def a_phone_edit_of_a_note_deleted_in_the_planner(case):
    """A note emptied in the planner while the phone changed its event: the
    phone's change comes to the planner, as a conflict, rather than stay on
    the server where the planner shows a free hour."""
    case.note("03/01/27", 10, "Dentist")
    case.sync()
    case.note("03/01/27", 10, "")
    case.edit("20270301T100000" + UID_TAIL, "Dentist at 10:30")
    out, _ = case.sync()
    check("conflict 2027-03-01 10:00" in out and "0 left on the server" in out, out)
    check(case.notes() == {at(1, 10): "Dentist at 10:30"}, case.notes())
    check(summaries(case) == {at(1, 10): ["Dentist at 10:30"]}, summaries(case))
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def a_server_killed_mid_sync(case):
    notes = [(at(day, hour), f"Note {day} {hour}") for day in range(1, 29) for hour in range(8, 21)]
    case.import_notes(notes)
    password = tempfile.TemporaryFile()
    password.write(PASSWORD)
    password.seek(0)
    sync = subprocess.Popen([case.tool, "sync", "anna", case.server.url, "--from", "01/01/27",
                             "--to", "12/31/27", "--netrc", case.netrc], cwd=case.planner,
                            stdin=password, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    while len(case.server.items()) < 40 and sync.poll() is None:
        time.sleep(0.01)
    case.server.kill()
    out, err = sync.communicate(timeout=120)
    check(sync.returncode == 1, f"the sync went on without its server: {out} {err}")
    check(AGAIN.encode() in err, err)
    case.server.start()
    out, _ = case.sync()
    events = case.events()
    check(len(events) == len(notes), f"{len(events)} events for {len(notes)} notes")
    check(sorted(summaries(case).items()) == sorted((w, [t]) for w, t in notes), "events differ from notes")
    check(case.notes() == dict(notes), "the planner's notes changed")
    out, _ = case.sync()
    check("0 sent, 0 received" in out and "0 conflicts" in out, out)


def behind_the_sync(old, new):
    """Radicale runs its storage hook after each write, before it answers.
    Once armed, this one replaces old by new in the event of 2 March right
    after the sync's first PUT, between the sync's reading and its writing
    of that event."""
    return f"""
import os
if os.path.exists("../armed"):
    os.remove("../armed")
    path = "collection-root/anna/planner/20270302T100000-616e6e61_vorlix-admin.invalid.ics"
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(text.replace({old!r}, {new!r}))
"""


CHANGE_BEHIND_THE_SYNC = behind_the_sync("SUMMARY:Second", "SUMMARY:Changed elsewhere")
# A reminder dismissed: a new ETag, the same text.
DISMISS_BEHIND_THE_SYNC = behind_the_sync("END:VEVENT", "X-MOZ-LASTACK:20270302T090000Z\nEND:VEVENT")


def two_changes_behind_an_armed_hook(case):
    """Two notes synced and changed; the sync of the changes, with the hook
    armed."""
    case.note("03/01/27", 10, "First")
    case.note("03/02/27", 10, "Second")
    case.sync()
    case.note("03/01/27", 10, "First, later")
    case.note("03/02/27", 10, "Second, later")
    open(os.path.join(case.root, "armed"), "w").close()
    out, _ = case.sync()
    check(not os.path.exists(os.path.join(case.root, "armed")), "the hook did not run")
    return out


def a_change_on_the_server_during_the_sync(case):
    out = two_changes_behind_an_armed_hook(case)
    check("conflict 2027-03-02 10:00  changed on the server during this sync" in out, out)
    check(summaries(case)[at(2, 10)] == ["Changed elsewhere"], "If-Match did not hold the PUT back")
    check(summaries(case)[at(1, 10)] == ["First, later"], summaries(case))
    out, _ = case.sync()
    check("conflict 2027-03-02 10:00  the planner keeps" in out, out)
    check(sorted(summaries(case)[at(2, 10)]) == ["Changed elsewhere", "Second, later"], summaries(case))
    check(case.notes()[at(2, 10)] == "Second, later", case.notes())


def wrong_credentials(case):
    case.note("03/01/27", 10, "Stays here")
    wrong = case.netrc + ".wrong"
    with open(wrong, "w") as f:
        f.write(f"machine {HOST} login {USER} password not-the-password\n")
    os.chmod(wrong, 0o600)
    _, err = case.sync(expect=1, netrc=wrong)
    check("refused the credentials" in err and "not-the-password" not in err, err)
    check(AGAIN not in err, err)
    empty = case.netrc + ".empty"
    open(empty, "w").close()
    os.chmod(empty, 0o600)
    _, err = case.sync(expect=1, netrc=empty)
    check("refused the credentials" in err, err)
    # A netrc file that others may read is refused, as other netrc users do.
    os.chmod(case.netrc, 0o640)
    _, err = case.sync(expect=1)
    check("others may read the netrc file" in err, err)
    os.chmod(case.netrc, 0o600)
    # Nor is one that is no regular file: a named pipe, which nothing
    # writes to, would hold the sync until a signal.
    fifo = case.netrc + ".fifo"
    os.mkfifo(fifo, 0o600)
    for netrc in (fifo, case.planner):
        try:
            run = subprocess.run([case.tool, "sync", "anna", case.server.url, "--netrc", netrc],
                                 cwd=case.planner, input=PASSWORD, capture_output=True, timeout=60)
            err = run.stderr.decode()
            check(run.returncode == 1 and f"the netrc file {netrc} is no regular file" in err,
                  f"{run.returncode}: {err}")
        except subprocess.TimeoutExpired:
            check(False, f"the sync waited for the netrc {netrc}")
    _, err = case.sync(expect=1, netrc=case.netrc + ".missing")
    check("cannot read " + case.netrc + ".missing" in err, err)
    check(case.events() == {}, "something was sent")
    check(not os.path.exists(os.path.join(case.planner, "anna", "caldav.state")), "a state was written")


def tls_with_a_self_signed_certificate(case):
    case.note("03/01/27", 10, "Over TLS")
    _, err = case.sync(expect=1)
    check("certificate" in err.lower() and AGAIN not in err, err)
    check(case.events() == {}, "sent over an unverified connection")
    # Given relative to the planner folder, the file is kept by its whole path.
    out, _ = case.sync("--cacert", os.path.relpath(case.server.cert, case.planner))
    check("1 sent" in out, out)
    with open(os.path.join(case.planner, "anna", "caldav.conf")) as f:
        check(f"cacert\t{case.server.cert}\n" in f.read(), "the CA file is not kept")
    # As the timer runs it, with the CA of the last sync; --no-cacert goes
    # back to the system's, which refuse the server, and so is not kept.
    case.note("03/01/27", 10, "Over TLS, later")
    out, _ = case.sync(last_url=True)
    check("1 sent" in out, out)
    _, err = case.sync("--no-cacert", last_url=True, expect=1)
    check("certificate" in err.lower(), err)
    out, _ = case.sync(last_url=True)
    check("0 sent, 0 received" in out, out)


def alarms(case):
    case.note("03/01/27", 10, "Dentist")
    case.sync()
    out, _ = case.sync("--alarm", "15")
    check("1 sent" in out, out)
    event = case.events()["20270301T100000" + UID_TAIL]
    alarm = event.walk("VALARM")
    check(len(alarm) == 1, event.to_ical())
    check(str(alarm[0]["ACTION"]) == "DISPLAY", alarm[0])
    check(alarm[0].decoded("TRIGGER") == -datetime.timedelta(minutes=15), alarm[0])
    check(str(alarm[0]["DESCRIPTION"]) == "Dentist", alarm[0])
    out, _ = case.sync("--alarm", "15")
    check("0 sent" in out, out)
    # The next syncs keep the alarm of the last, as the timer runs them,
    # until --no-alarm.
    case.note("03/01/27", 10, "Dentist at ten")
    out, _ = case.sync(last_url=True)
    check("1 sent" in out, out)
    event = case.events()["20270301T100000" + UID_TAIL]
    check([a.decoded("TRIGGER") for a in event.walk("VALARM")] == [-datetime.timedelta(minutes=15)],
          event.to_ical())
    # After --no-alarm a new note's event has none; an event keeps the
    # alarm it has when its note changes, as it keeps all else.
    case.sync("--no-alarm", last_url=True)
    case.note("03/01/27", 10, "Dentist at eleven")
    case.note("03/01/27", 11, "Lunch")
    out, _ = case.sync(last_url=True)
    check("2 sent" in out, out)
    event = case.events()["20270301T100000" + UID_TAIL]
    check(str(event["SUMMARY"]) == "Dentist at eleven", event.to_ical())
    check([a.decoded("TRIGGER") for a in event.walk("VALARM")] == [-datetime.timedelta(minutes=15)],
          event.to_ical())
    event = case.events()["20270301T110000" + UID_TAIL]
    check(not event.walk("VALARM"), event.to_ical())


def a_dry_run_and_a_planner_beside(case):
    case.note("03/01/27", 10, "Mine")
    case.add("phone-1", at(2, 11), "Theirs")
    files = sorted(os.listdir(os.path.join(case.planner, "anna")))
    out, _ = case.sync("--dry-run")
    check("send     2027-03-01 10:00  Mine" in out and "receive  2027-03-02 11:00  Theirs" in out, out)
    check("dry run" in out, out)
    check(sorted(os.listdir(os.path.join(case.planner, "anna"))) == files, "the dry run wrote a file")
    check(sorted(case.events()) == ["phone-1"], "the dry run sent something")
    # A planner open in the folder holds its lock; the sync runs beside it.
    folder = os.open(case.planner, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(folder, fcntl.LOCK_EX)
    out, _ = case.sync()
    check("1 sent, 1 received" in out, out)
    os.close(folder)
    check(len(case.events()) == 2, "not sent beside the planner")


def a_sync_with_the_last_url(case):
    _, err = case.sync(expect=1, last_url=True)
    check("never synced" in err, err)
    case.add("phone-1", at(2, 11), "Phone")
    case.sync()
    case.edit("phone-1", "Changed on the phone")
    out, _ = case.sync(last_url=True)
    check("0 sent, 1 received" in out, out)
    check(case.notes()[at(2, 11)] == "Changed on the phone", case.notes())
    # As a service runs it: nothing changed, one line.
    out, _ = case.sync(last_url=True)
    check(len(out.splitlines()) == 1 and out.startswith("sync: 0 sent, 0 received"), out)
    # A folder of a version that kept no configuration: the state's URL.
    os.remove(os.path.join(case.planner, "anna", "caldav.conf"))
    case.edit("phone-1", "Changed again")
    out, _ = case.sync(last_url=True)
    check("0 sent, 1 received" in out, out)


def the_dates_of_the_last_sync(case):
    """Dates given stay those dates; days from today move with today."""
    case.note("03/01/27", 10, "Inside")
    case.note("03/05/27", 10, "Outside")
    out, _ = case.sync("--from", "03/01/27", "--to", "03/02/27", dates=False)
    check("1 sent" in out, out)
    out, _ = case.sync(last_url=True, dates=False)
    check("0 sent, 0 received" in out, out)
    case.note("03/05/27", 10, "")
    today = datetime.date.today()
    for days, text in ((-3, "Three days back"), (5, "In five days"), (20, "In twenty days")):
        case.note(f"{today + datetime.timedelta(days=days):%m/%d/%y}", 12, text)
    out, _ = case.sync("--from", "-3", "--to", "+10", dates=False)
    check("2 sent" in out and "In twenty days" not in out, out)
    with open(os.path.join(case.planner, "anna", "caldav.conf")) as f:
        text = f.read()
    check("from\tdays\t-3\n" in text and "to\tdays\t10\n" in text, text)
    out, _ = case.sync("--to", "+30", last_url=True, dates=False)
    check("1 sent" in out and "In twenty days" in out, out)


class Terminal:
    """The real planner in a terminal of tmux, on a server of its own."""

    def __init__(self, planner, folder):
        self.tm = ["tmux", "-L", f"vorlix-sync-test-{os.getpid()}", "-f", "/dev/null"]
        env = dict(os.environ, LC_ALL="C.UTF-8")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        subprocess.run(self.tm + ["new-session", "-d", "-x", "80", "-y", "24", "-c", folder,
                                  planner], env=env, check=True)

    def screen(self):
        return subprocess.run(self.tm + ["capture-pane", "-p"], capture_output=True,
                              text=True).stdout

    def wait_for(self, pattern):
        for _ in range(200):
            if re.search(pattern, self.screen(), re.MULTILINE):
                return
            time.sleep(0.05)
        raise Failure(f"the planner never showed /{pattern}/:\n{self.screen()}")

    def keys(self, *keys, literal=False):
        subprocess.run(self.tm + ["send-keys"] + (["-l"] if literal else []) + list(keys),
                       check=True)

    def says(self, text):
        """Waits until a notice on the screen holds text, read across its
        lines inside its frame."""
        for _ in range(200):
            inside = re.findall("\u2502(.*)\u2502", self.screen())
            if text in " ".join(" ".join(inside).split()):
                return
            time.sleep(0.05)
        raise Failure(f"the planner never said {text!r}:\n{self.screen()}")

    def close(self):
        """Ends the planner (with the SIGHUP of its terminal, after which
        it saves and writes its files) and waits until it has ended."""
        pane = subprocess.run(self.tm + ["display-message", "-p", "#{pane_pid}"],
                              capture_output=True, text=True).stdout.strip()
        subprocess.run(self.tm + ["kill-server"], capture_output=True)
        for _ in range(200):
            try:
                os.kill(int(pane), 0)
            except (OSError, ValueError):
                return
            time.sleep(0.05)


def planner_on(case, day):
    """The real planner in a terminal on the planner folder, anna logged on
    and the page of day of March 2027 shown."""
    planner = os.environ.get("VORLIX_PLANNER")
    if not planner:
        raise Skipped("no VORLIX_PLANNER")
    screen = Terminal(planner, case.planner)
    try:
        screen.wait_for("User ID")
        screen.keys("anna", literal=True)
        screen.keys("Tab")
        screen.keys(PASSWORD.decode().strip(), literal=True)
        screen.keys("Enter")
        screen.wait_for("Access granted")
        screen.keys("Enter")
        screen.wait_for(" 8:00P")
        days = (at(day, 0).date() - datetime.date.today()).days
        screen.keys(*(["NPage"] * days))
        screen.wait_for(f"MARCH {day}, 2027")
    except BaseException:
        screen.close()
        raise
    return screen


def a_planner_open_beside_the_sync(case):
    """With the planner open on a day, a change made on the phone appears on
    the page after a sync run from elsewhere, no key pressed; a note typed
    and saved on the page reaches the server at the next sync."""
    case.add("phone-1", at(2, 11), "Phone first")
    case.sync()
    screen = planner_on(case, 2)
    try:
        screen.wait_for(r"^11:00A +Phone first")
        case.edit("phone-1", "Moved on the phone")
        out, _ = case.sync()
        check("1 received" in out, out)
        screen.wait_for(r"^11:00A +Moved on the phone")
        # The focus row is the 8:00A row; a day step saves the page.
        screen.keys("Enter")
        screen.wait_for("Accept")
        screen.keys("Typed on the page", literal=True)
        screen.keys("Enter")
        screen.wait_for(r"^ 8:00A +Typed on the page")
        screen.keys("NPage")
        screen.wait_for("MARCH 3, 2027")
        out, _ = case.sync()
        check("1 sent" in out, out)
        check(summaries(case)[at(2, 8)] == ["Typed on the page"], summaries(case))
        check(summaries(case)[at(2, 11)] == ["Moved on the phone"], summaries(case))
    finally:
        screen.close()


def record_of(case):
    return os.path.join(case.planner, "anna", "conflicts.rec")


def saved_with_a_record(case):
    """Waits until the planner's save has written the conflict record."""
    for _ in range(200):
        if os.path.exists(record_of(case)):
            return
        time.sleep(0.05)
    raise Failure("the save wrote no conflict record")


def both_kept_after_the_save(case, when, mine, theirs):
    """The sync after a save that kept mine over theirs at the page: both
    texts on the server, as after a conflict of the sync, and the conflict
    record settled."""
    out, _ = case.sync()
    check(f'conflict {when:%Y-%m-%d %H:%M}  the planner kept its note over "{theirs}"' in out
          and "1 conflict," in out, out)
    check(case.notes()[when] == mine, case.notes())
    check(sorted(summaries(case)[when]) == sorted([mine, theirs]), summaries(case))
    check(not os.path.exists(record_of(case)), "the conflict record stayed")
    out, _ = case.sync()
    check("0 sent, 0 received" in out and "0 conflicts" in out, out)


def a_conflict_at_the_page(case):
    """A page left open with a note typed while a sync brings the phone's
    edit of the same row: its save keeps its note and the phone's in the
    conflict record, scrambled, which check accepts; the next sync keeps
    the phone's on the server as a second event."""
    case.note("03/01/27", 10, "Before")
    case.sync()
    page = subprocess.Popen([case.maker, "--note-beside", "03/01/27", "10", "Typed in the planner"],
                            cwd=case.planner, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        check(page.stdout.readline() == b"entered\n", "the page was not opened")
        case.edit("20270301T100000" + UID_TAIL, "Phone's edit")
        out, _ = case.sync()
        check("receive  2027-03-01 10:00  Phone's edit" in out, out)
    finally:
        page.communicate(b"\n", timeout=60)
    check(page.returncode == 0, "the page was not saved")
    with open(record_of(case), "rb") as record:
        check(b"Phone" not in record.read(), "the conflict record holds note text in clear")
    check_run = subprocess.run([case.tool, "check"], cwd=case.planner, capture_output=True)
    check(check_run.returncode == 0, check_run.stdout)
    both_kept_after_the_save(case, at(1, 10), "Typed in the planner", "Phone's edit")


def a_conflict_on_the_open_page(case):
    """The planner open on a day with a note typed on a row, unsaved, when a
    sync brings the phone's new event at that hour: the page keeps the
    note and says the phone's is kept too; after the save the next sync puts
    both on the server."""
    screen = planner_on(case, 2)
    try:
        screen.keys("Enter")
        screen.wait_for("Accept")
        screen.keys("Typed on the page", literal=True)
        screen.keys("Enter")
        screen.wait_for(r"^ 8:00A +Typed on the page")
        case.add("phone-1", at(2, 8), "Phone's eight")
        out, _ = case.sync()
        check("receive  2027-03-02 08:00  Phone's eight" in out, out)
        screen.says('the other notes were: 8:00A "Phone\'s eight". They are kept too')
        screen.keys("Enter")
        screen.keys("C-s")
        saved_with_a_record(case)
        both_kept_after_the_save(case, at(2, 8), "Typed on the page", "Phone's eight")
    finally:
        screen.close()


def the_note_dialog_over_a_changed_row(case):
    """The note dialog open on an empty row when a sync brings the phone's
    new event at that hour: its close says so, and the accepted note counts
    as a conflict, both texts going to the server after the save."""
    screen = planner_on(case, 3)
    try:
        screen.keys("Enter")
        screen.wait_for("Accept")
        case.add("phone-1", at(3, 8), "Phone's while open")
        out, _ = case.sync()
        check("receive  2027-03-03 08:00  Phone's while open" in out, out)
        # The page, unchanged, takes the new note beside the dialog.
        screen.wait_for(r"^ 8:00A +Phone's while open")
        screen.keys("Typed in the dialog", literal=True)
        screen.keys("Enter")
        screen.says('while its note dialog was open: 8:00A "Phone\'s while open". The row keeps')
        screen.keys("Enter")
        screen.wait_for(r"^ 8:00A +Typed in the dialog")
        screen.keys("C-s")
        saved_with_a_record(case)
        both_kept_after_the_save(case, at(3, 8), "Typed in the dialog", "Phone's while open")
    finally:
        screen.close()


def calendars_found_from_above(case):
    # From the server's root, the user's principal or the calendar home,
    # the calendars are found the standard way and named with their names.
    case.client.principal().make_calendar(name="Work \u2615", cal_id="work")
    for url in (case.server.root, case.server.principal, case.server.home):
        _, err = case.sync(expect=1, url=url)
        check(f"{url} is no calendar collection" in err and AGAIN not in err, err)
        check(f'{case.server.url} ("Planner")' in err, err)
        check(f'{case.server.home}work/ ("Work \u2615")' in err, err)


def a_token_the_server_no_longer_knows(case):
    case.note("03/01/27", 10, "Mine")
    case.sync()
    case.add("phone-1", at(2, 11), "After the token")
    # The server forgets the token (a restored backup, a cleaned cache):
    # one server says so as the standard says, another answers 500. The
    # sync lists the calendar instead, in the same run.
    path = os.path.join(case.planner, "anna", "caldav.state")
    with open(path) as f:
        state = f.read()
    forgotten = resummed(re.sub(r"^(token\t)(\S*)",
                                lambda m: m.group(1) + m.group(2)[:-6] + "abcdef", state,
                                flags=re.M))
    check(forgotten != state, state)
    with open(path, "w") as f:
        f.write(forgotten)
    out, err = case.sync()
    check("receive  2027-03-02 11:00  After the token" in out, out + err)
    check(case.server.name == "radicale" or "the calendar is listed instead" in err, err)
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


TOKYO = ("BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
         "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nTZNAME:JST\r\nEND:STANDARD\r\n"
         "END:VTIMEZONE\r\n")


def in_berlin(run):
    """Runs a case with the tool's local zone Europe/Berlin."""
    def case_in_berlin(case):
        old = os.environ.get("TZ")
        os.environ["TZ"] = "Europe/Berlin"
        try:
            run(case)
        finally:
            if old is None:
                del os.environ["TZ"]
            else:
                os.environ["TZ"] = old
    case_in_berlin.__name__ = run.__name__
    return case_in_berlin


@in_berlin
def another_zone_at_its_local_hour(case):
    # 17:00 in Tokyo is 09:00 in Berlin, for sync as for import; the zone
    # stands behind the event in the calendar object.
    text = calendar_text([
        "BEGIN:VEVENT\r\nUID:tokyo-1\r\nDTSTAMP:20260101T000000Z\r\n"
        "DTSTART;TZID=Asia/Tokyo:20270302T170000\r\nDTEND;TZID=Asia/Tokyo:20270302T180000\r\n"
        "SUMMARY:Call Tokyo\r\nEND:VEVENT\r\n" + TOKYO])
    case.calendar.save_event(text)
    out, _ = case.sync()
    check("receive  2027-03-02 09:00  Call Tokyo" in out, out)
    check(case.notes() == {at(2, 9): "Call Tokyo"}, case.notes())
    path = os.path.join(case.root, "tokyo.ics")
    with open(path, "w", newline="") as f:
        f.write(text)
    run = subprocess.run([case.tool, "import", "anna", "--from", "03/01/27", "--to", "03/31/27",
                          path], cwd=case.planner, input=PASSWORD, capture_output=True)
    check(b"0 notes added, 1 already there" in run.stderr, run.stderr)
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


@in_berlin
def a_zone_made_up_by_the_server(case):
    # Radicale stores a fixed +0500 as the VTIMEZONE of Asia/Kolkata for an
    # upload that carries none; the system's zone data is +0530, and an
    # 18:30 call there is 14:00 in Berlin.
    case.calendar.save_event(calendar_text([
        "BEGIN:VEVENT\r\nUID:kolkata-1\r\nDTSTAMP:20260101T000000Z\r\n"
        "DTSTART;TZID=Asia/Kolkata:20270302T183000\r\n"
        "DTEND;TZID=Asia/Kolkata:20270302T193000\r\nSUMMARY:Call Kolkata\r\nEND:VEVENT\r\n"]))
    if case.server.name == "radicale":
        folder = os.path.join(case.root, "storage", "collection-root", USER, "planner")
        stored = "".join(open(os.path.join(folder, n)).read() for n in case.server.items())
        check("TZOFFSETTO:+0500" in stored, stored)
    out, _ = case.sync()
    check("receive  2027-03-02 14:00  Call Kolkata" in out, out)
    check(case.notes() == {at(2, 14): "Call Kolkata"}, case.notes())


@in_berlin
def a_phone_in_another_zone(case):
    # A Berlin user's 10:00 note is 04:00 for a phone in New York, which
    # reads the event and shows it in its own zone.
    case.note("03/02/27", 10, "Call from Berlin")
    case.sync()
    [event] = case.events().values()
    check(event["DTSTART"].params.get("TZID") == "Europe/Berlin", event.to_ical())
    start = event.decoded("DTSTART").astimezone(zoneinfo.ZoneInfo("America/New_York"))
    check((start.hour, start.minute, start.day) == (4, 0, 2), start)
    check("BEGIN:VTIMEZONE" in case.calendar.event_by_uid(str(event["UID"])).data,
          "the event's zone is not defined beside it")


@in_berlin
def another_clients_event_rewritten(case):
    # As iCloud writes it: an empty URL, which libical reports inside the
    # event it parsed, and a reminder already dismissed.
    case.calendar.save_event(calendar_text([
        "BEGIN:VEVENT\r\nUID:icloud-1\r\nDTSTAMP:20260101T000000Z\r\n"
        "LAST-MODIFIED:20260101T000000Z\r\nSEQUENCE:2\r\nURL;VALUE=URI:\r\n"
        "DTSTART;TZID=Asia/Tokyo:20270303T170000\r\nDURATION:PT1H\r\n"
        "DESCRIPTION:Bring the papers\r\nSUMMARY:Dentist\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Dentist\r\n"
        "ACKNOWLEDGED:20270303T074500Z\r\nEND:VALARM\r\nEND:VEVENT\r\n" + TOKYO]))
    case.sync()
    # python3-caldav counts the SEQUENCE up as it saves.
    before = case.events()["icloud-1"]
    check("URL;VALUE=URI:" in case.calendar.event_by_uid("icloud-1").data, "no empty URL stored")
    case.note("03/03/27", 9, "Dentist at ten")
    out, _ = case.sync()
    check("send     2027-03-03 09:00  Dentist at ten" in out, out)
    data = case.calendar.event_by_uid("icloud-1").data
    check("X-LIC" not in data, data)
    event = case.events()["icloud-1"]
    check(str(event["SUMMARY"]) == "Dentist at ten", data)
    check(int(event["SEQUENCE"]) == int(before["SEQUENCE"]) + 1, data)
    check(event.decoded("DTSTAMP") > datetime.datetime(2026, 1, 2, tzinfo=datetime.timezone.utc), data)
    check(event.decoded("LAST-MODIFIED") == event.decoded("DTSTAMP"), data)
    check(str(event["DESCRIPTION"]) == "Bring the papers", data)
    check("ACKNOWLEDGED:20270303T074500Z" in data and "TZID=Asia/Tokyo:20270303T170000" in data, data)
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def categories(event):
    """The categories of an event, however many CATEGORIES lines hold them."""
    found = event.get("CATEGORIES", [])
    return sorted(str(c) for line in (found if isinstance(found, list) else [found])
                  for c in line.cats)


def the_phones_details_on_the_planners_event(case):
    """The planner's own event, given details on the phone, keeps them all
    when its note is edited in the planner; only its text changes, and its
    SEQUENCE counts up."""
    uid = "20270301T100000" + UID_TAIL
    case.note("03/01/27", 10, "Dentsit")
    case.sync()
    item = case.calendar.event_by_uid(uid)
    event = item.icalendar_instance.walk("VEVENT")[0]
    event.add("DESCRIPTION", "Bring the insurance card")
    event.add("LOCATION", "Main St. 5, Berlin")
    event.add("CATEGORIES", ["Health", "Personal"])
    event.add("X-PHONE-COLOUR", "teal", parameters={"X-SCHEME": "named"})
    alarm = icalendar.Alarm()
    alarm.add("ACTION", "DISPLAY")
    alarm.add("TRIGGER", -datetime.timedelta(minutes=15))
    alarm.add("DESCRIPTION", "Reminder")
    event.add_component(alarm)
    item.save()
    before = case.events()[uid]
    case.note("03/01/27", 10, "Dentist")
    out, _ = case.sync()
    check("send     2027-03-01 10:00  Dentist" in out, out)
    data = case.calendar.event_by_uid(uid).data
    event = case.events()[uid]
    alarms = event.walk("VALARM")
    held = {
        "the new SUMMARY": str(event["SUMMARY"]) == "Dentist",
        "a higher SEQUENCE": int(event.get("SEQUENCE", 0)) > int(before.get("SEQUENCE", 0)),
        "the DESCRIPTION": str(event.get("DESCRIPTION")) == "Bring the insurance card",
        "the LOCATION": str(event.get("LOCATION")) == "Main St. 5, Berlin",
        "the CATEGORIES": categories(event) == ["Health", "Personal"],
        "the X- property with its parameter": str(event.get("X-PHONE-COLOUR")) == "teal" and
        event["X-PHONE-COLOUR"].params.get("X-SCHEME") == "named",
        "the 15 minutes' VALARM alone": len(alarms) == 1 and
        alarms[0].decoded("TRIGGER") == -datetime.timedelta(minutes=15) and
        str(alarms[0]["DESCRIPTION"]) == "Reminder",
    }
    missing = [what for what, there in held.items() if not there]
    check(not missing, f"the edited event lacks {', '.join(missing)}: {data}")
    # --alarm gives the planner's alarm only to an event that has none.
    out, _ = case.sync("--alarm", "10")
    check("0 sent" in out, out)
    check(case.calendar.event_by_uid(uid).data == data, "an event with an alarm was written again")


# What each case needs of its server, beside a calendar.
AUTH, TLS, HOOK = "a login", "TLS", "a storage hook"
EVERY = "every case"  # a server that runs every case, not only those of ON_EVERY_SERVER


def reported(out, what):
    """Whether the sync printed a line of that kind."""
    return any(line.startswith(what + " ") for line in out.splitlines())


def eight_notes(case):
    notes = {at(day, hour): f"Note {day} {hour}" for day in (1, 2) for hour in (9, 10, 11, 12)}
    case.import_notes(sorted(notes.items()))
    out, _ = case.sync()
    check("8 sent" in out, out)
    return notes


def make_the_calendar_again(case):
    case.calendar.delete()
    case.client.principal().make_calendar(name="Planner", cal_id="planner")
    case.calendar = case.client.calendar(url=case.server.url)


def a_calendar_made_again(case):
    notes = eight_notes(case)
    # The calendar is deleted and made again at the same URL.
    make_the_calendar_again(case)
    case.add("phone-1", at(1, 9), "Note 1 9")  # the same hour and text as a note
    case.add("phone-2", at(3, 9), "New on the phone")
    out, err = case.sync(expect=1)
    check("none of the 8 events" in err and "--reset" in err, err)
    check(not reported(out, "empty"), out)
    check(case.notes() == notes, "the notes changed")
    check(sorted(case.events()) == ["phone-1", "phone-2"], "the server changed")
    out, _ = case.sync("--reset")
    check("7 sent, 1 received" in out and "0 emptied" in out, out)
    notes[at(3, 9)] = "New on the phone"
    check(case.notes() == notes, case.notes())
    check(sorted(summaries(case).items()) == sorted((w, [t]) for w, t in notes.items()),
          summaries(case))
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def remove_the_pages(case):
    folder = os.path.join(case.planner, "anna")
    for name in os.listdir(folder):
        if name.endswith(".dat"):
            os.remove(os.path.join(folder, name))


def the_pages_gone(case):
    eight_notes(case)
    before = summaries(case)
    remove_the_pages(case)
    out, err = case.sync(expect=1)
    check("none of the 8 notes" in err and "--reset" in err, err)
    check(summaries(case) == before, "events were deleted")
    out, _ = case.sync("--reset")
    check("8 received" in out and "0 deleted" in out, out)
    check(summaries(case) == before, summaries(case))


def a_calendar_made_again_with_few_notes(case):
    # However few the notes, an empty calendar at the same URL is no
    # reason to empty them.
    notes = {}
    for count in (1, 2, 3):
        notes[at(count, 9)] = f"Note {count}"
        case.note(f"03/{count:02d}/27", 9, notes[at(count, 9)])
        case.sync()
        make_the_calendar_again(case)
        out, err = case.sync(expect=1)
        check("--reset" in err and "--force-delete" in err, err)
        check(("no longer holds the event" if count == 1 else f"none of the {count} events") in err,
              err)
        check(not reported(out, "empty"), out)
        check(case.notes() == notes, case.notes())
        check(case.events() == {}, sorted(case.events()))
        if count < 3:
            out, _ = case.sync("--reset")
            check(f"{count} sent" in out, out)
    # Emptied on purpose.
    out, _ = case.sync("--force-delete")
    check("3 emptied in the planner" in out, out)
    check(case.notes() == {}, case.notes())
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def the_only_page_gone(case):
    case.note("03/01/27", 10, "Alone")
    case.sync()
    remove_the_pages(case)
    out, err = case.sync(expect=1)
    check("no longer hold the note" in err and "--force-delete" in err, err)
    check(sorted(case.events()) == ["20270301T100000" + UID_TAIL], sorted(case.events()))
    out, _ = case.sync("--force-delete")
    check("delete   2027-03-01 10:00" in out, out)
    check(case.events() == {}, sorted(case.events()))


def every_note_deleted_in_the_planner(case):
    # The only note, then six: a page that is there and was read shows
    # what was deleted.
    for hours in ((10,), (9, 10, 11, 12, 13, 14)):
        for hour in hours:
            case.note("03/01/27", hour, f"Note {hour}")
        case.sync()
        for hour in hours:
            case.note("03/01/27", hour, "")
        out, _ = case.sync()
        check(f"{len(hours)} deleted on the server" in out, out)
        check(case.events() == {}, sorted(case.events()))


def every_event_deleted_on_the_phone(case):
    # The only event, then six: the server's list of changes since the
    # last sync names what it removed. A server that only lists its events
    # cannot: the sync is refused, and --force-delete carries it out.
    for hours in ((10,), (9, 10, 11, 12, 13, 14)):
        for hour in hours:
            case.add(f"phone-{len(hours)}-{hour}", at(2, hour), f"Phone {hour}")
        case.sync()
        for hour in hours:
            case.calendar.event_by_uid(f"phone-{len(hours)}-{hour}").delete()
        if case.server.lists_only:
            _, err = case.sync(expect=1)
            check("--force-delete" in err and len(case.notes()) == len(hours), err)
        out, _ = case.sync(*(["--force-delete"] if case.server.lists_only else []))
        check(f"{len(hours)} emptied in the planner" in out, out)
        check(case.notes() == {}, case.notes())


def acknowledge(case, uid, prop="ACKNOWLEDGED:20270301T080000Z"):
    """What a phone writes when a reminder is dismissed: a new ETag, the
    same text."""
    event = case.calendar.event_by_uid(uid)
    text = event.data.replace("END:VEVENT", prop + "\r\nEND:VEVENT").replace("\r\r", "\r")
    event.data = text
    event.save()


def a_dismissed_reminder(case):
    case.note("03/01/27", 10, "Emptied later")
    case.note("03/01/27", 11, "Changed later")
    case.note("03/01/27", 12, "Left alone")
    case.sync()
    for hour in (10, 11, 12):
        acknowledge(case, f"20270301T{hour}0000" + UID_TAIL)
    acknowledge(case, "20270301T110000" + UID_TAIL, "X-MOZ-LASTACK:20270301T090000Z")
    case.note("03/01/27", 10, "")
    case.note("03/01/27", 11, "Changed in the planner")
    out, _ = case.sync()
    check(not reported(out, "conflict") and not reported(out, "receive"), out)
    check("delete   2027-03-01 10:00" in out, out)
    check("send     2027-03-01 11:00  Changed in the planner" in out, out)
    check(summaries(case) == {at(1, 11): ["Changed in the planner"], at(1, 12): ["Left alone"]},
          summaries(case))
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def a_dismissed_reminder_during_the_sync(case):
    out = two_changes_behind_an_armed_hook(case)
    check(not reported(out, "conflict") and "2 sent" in out, out)
    check(summaries(case) == {at(1, 10): ["First, later"], at(2, 10): ["Second, later"]},
          summaries(case))
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def an_unreadable_day(case):
    case.note("03/01/27", 10, "Readable")
    folder = os.path.join(case.planner, "anna")
    first = set(os.listdir(folder))
    case.note("03/02/27", 10, "Behind a link")
    name, = set(os.listdir(folder)) - first
    case.add("phone-1", at(2, 11), "Phone's")
    case.sync()
    day = os.path.join(folder, name)
    saved = day + ".saved"
    os.rename(day, saved)
    os.symlink(saved, day)
    case.note("03/01/27", 10, "Readable, later")
    case.edit("phone-1", "Phone's, later")
    out, err = case.sync(expect=1)
    check(f"cannot read anna/{name}: its notes are not synced" in err, err)
    check("Readable, later" in out, out)
    check(summaries(case)[at(2, 10)] == ["Behind a link"], "the day's event changed")
    check(summaries(case)[at(2, 11)] == ["Phone's, later"], summaries(case))
    os.remove(day)
    os.rename(saved, day)
    out, _ = case.sync()
    check(not reported(out, "empty") and not reported(out, "delete"), out)
    check("receive  2027-03-02 11:00  Phone's, later" in out, out)
    check(case.notes() == {at(1, 10): "Readable, later", at(2, 10): "Behind a link",
                           at(2, 11): "Phone's, later"}, case.notes())


def a_damaged_day(case):
    """A day file that is no whole page (cut short, or a record out of
    range) is left out on both sides and reported, however much of it
    could be read: no event of its date is deleted, no note of it sent."""
    folder = os.path.join(case.planner, "anna")
    case.note("03/01/27", 10, "Another day")
    first = set(os.listdir(folder))
    for hour in range(8, 21):
        case.note("03/02/27", hour, f"Note {hour}")
    name, = set(os.listdir(folder)) - first
    out, _ = case.sync()
    check("14 sent" in out, out)
    before = summaries(case)
    day = os.path.join(folder, name)
    with open(day, "rb") as f:
        whole = f.read()

    def with_record_5(offset, value):
        at = 5 * 140 + offset
        return whole[:at] + value.to_bytes(4, "little", signed=True) + whole[at + 4:]

    shapes = {"0 bytes": b"", "700 bytes": whole[:700], "index 99": with_record_5(0, 99),
              "a place out of range": with_record_5(8, -7)}
    for shape, damaged in shapes.items():
        with open(day, "wb") as f:
            f.write(damaged)
        out, err = case.sync(expect=1)
        check(f"cannot read anna/{name}: its notes are not synced" in err, f"{shape}: {err}")
        check(not reported(out, "delete") and not reported(out, "send"), f"{shape}: {out}")
        check(summaries(case) == before, f"{shape}: the server changed: {summaries(case)}")
        with open(day, "rb") as f:
            check(f.read() == damaged, f"{shape}: the file changed")
    with open(day, "wb") as f:
        f.write(whole)
    out, _ = case.sync()
    check("0 sent, 0 received" in out and not reported(out, "delete"), out)
    check(summaries(case) == before, summaries(case))


def a_state_cut_short(case):
    case.note("03/01/27", 10, "One")
    case.note("03/01/27", 11, "Two")
    case.sync()
    path = os.path.join(case.planner, "anna", "caldav.state")
    with open(path) as f:
        lines = f.readlines()
    with open(path, "w") as f:
        f.writelines(lines[:3])
    _, err = case.sync(expect=1)
    check("caldav.state" in err and "cut short" in err and "--reset" in err, err)
    check(len(case.events()) == 2, sorted(case.events()))
    # As the timer would, without the URL; and once more with it.
    for last_url in (True, False):
        with open(path, "w") as f:
            f.writelines(lines[:3])
        out, _ = case.sync("--reset", last_url=last_url)
        check("0 sent, 0 received" in out, out)
        check(len(case.events()) == 2, sorted(case.events()))


def one_uid_at_two_hrefs(case):
    case.note("03/01/27", 10, "Exported")
    case.note("03/01/27", 11, "Exported too")
    export = subprocess.run([case.tool, "export", "anna"], cwd=case.planner, input=PASSWORD,
                            capture_output=True, check=True).stdout.decode()
    # Another client puts the export into the calendar under hrefs of its own.
    for event in export.split("BEGIN:VEVENT")[1:]:
        case.calendar.save_event(calendar_text(["BEGIN:VEVENT" + event.split("END:VEVENT")[0] +
                                                "END:VEVENT\r\n"]))
    case.note("03/01/27", 10, "Changed since")
    case.note("03/02/27", 10, "Later")
    out, err = case.sync()
    check("conflict 2027-03-01 10:00" in out, out)
    check("send     2027-03-02 10:00  Later" in out, out)
    check("send     2027-03-01 10:00  Changed since" in out, out)
    check(sorted(summaries(case)[at(1, 10)]) == ["Changed since", "Exported"], summaries(case))
    check(summaries(case)[at(1, 11)] == ["Exported too"], "bound twice")
    out, _ = case.sync()
    check("0 sent, 0 received" in out and "0 conflicts" in out, out)


def a_note_ending_in_spaces(case):
    case.note("03/01/27", 10, "Trailing  ")
    case.sync()
    acknowledge(case, "20270301T100000" + UID_TAIL)
    out, _ = case.sync()
    check("0 sent, 0 received" in out and "0 conflicts" in out, out)
    check(case.notes()[at(1, 10)] == "Trailing  ", case.notes())


# A note with controls and stray bytes of an old page, and the text that
# every calendar client reads of it: U+FFFD for each stray byte, a space
# for each control.
ODD_NOTE = b"Esc\x1b[2J bell\x07 c1\xc2\x9b del\x7f caf\x82 cr\x8ame \xff \xe2\x80\xae end"
ODD_SENT = "Esc [2J bell  c1  del  caf\ufffd cr\ufffdme \ufffd   end"


def a_note_of_controls_and_old_bytes(case):
    """Such a note goes to the server as clean UTF-8 that other clients
    read, whole; the next syncs, even a first one again, agree on it and
    leave the page's bytes alone."""
    case.note("03/01/27", 10, ODD_NOTE)
    case.note("03/01/27", 11, "Plain")
    out, _ = case.sync()
    check("2 sent" in out, out)
    check(summaries(case) == {at(1, 10): [ODD_SENT], at(1, 11): ["Plain"]}, summaries(case))
    page = os.path.join(case.planner, "anna")
    before = {n: open(os.path.join(page, n), "rb").read() for n in os.listdir(page)
              if n.endswith(".dat")}
    for args in ((), ("--reset",)):
        out, _ = case.sync(*args)
        check("0 sent, 0 received" in out and "0 conflicts" in out, f"{args}: {out}")
    after = {n: open(os.path.join(page, n), "rb").read() for n in before}
    check(after == before, "the page changed")
    check(summaries(case) == {at(1, 10): [ODD_SENT], at(1, 11): ["Plain"]}, summaries(case))


def a_state_with_one_digit_changed(case):
    """A state file changed in one digit (a binding moved by an hour) is
    refused, naming --reset, and nothing changes on either side; one of
    the version before, which had no checksum, is read and written again
    with one."""
    case.note("03/01/27", 10, "Ten")
    case.note("03/01/27", 12, "Twelve")
    case.sync()
    path = os.path.join(case.planner, "anna", "caldav.state")
    with open(path) as f:
        whole = f.read()
    events = summaries(case)
    with open(path, "w") as f:
        f.write(whole.replace("\t2027030110\t", "\t2027030111\t"))
    _, err = case.sync(expect=1)
    check("caldav.state" in err and "checksum" in err and "--reset" in err, err)
    check(summaries(case) == events, summaries(case))
    check(case.notes() == {at(1, 10): "Ten", at(1, 12): "Twelve"}, case.notes())
    check_run = subprocess.run([case.tool, "check"], cwd=case.planner, capture_output=True)
    check(check_run.returncode == 1 and b"anna/caldav.state" in check_run.stdout, check_run.stdout)
    # The same state as the version before wrote it.
    lines = whole.splitlines(keepends=True)
    check(lines[0] == "vorlix-admin sync state 4\n" and lines[-1].count("\t") == 2, lines[-1])
    with open(path, "w") as f:
        f.write(earlier_form(whole))
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)
    with open(path) as f:
        check(f.read().splitlines(keepends=True)[0] == lines[0], "not written in the new form")
    check(summaries(case) == events, summaries(case))


def another_calendar(case):
    """The state of one calendar is replaced by another's only once the
    other answered, and never by a dry run."""
    case.note("03/01/27", 10, "Mine")
    case.sync()
    state = os.path.join(case.planner, "anna", "caldav.state")
    with open(state) as f:
        before = f.read()
    case.client.principal().make_calendar(name="Work", cal_id="work")
    work = case.server.home + "work/"
    out, _ = case.sync("--dry-run", url=work)
    check("1 sent" in out and "replaced" not in out and "stays" in out, out)
    out, _ = case.sync(url=case.server.home + "missing/", expect=1)
    check("replaced" not in out, out)
    with open(state) as f:
        check(f.read() == before, "the state changed")
    out, _ = case.sync(last_url=True)
    check("0 sent, 0 received" in out, out)
    out, _ = case.sync(url=work)
    check(f"the state of the sync with {case.server.url} is replaced" in out and "1 sent" in out, out)
    out, _ = case.sync(last_url=True)
    check("0 sent, 0 received" in out and "replaced" not in out, out)


def what_a_failed_sync_says(case):
    """Run it again where another run finishes the work: a server away, not
    a wrong URL."""
    case.note("03/01/27", 10, "Waits for the server")
    _, err = case.sync(expect=1, url=case.server.home + "missing/")
    check(("404" in err or "no calendar collection" in err) and AGAIN not in err, err)
    case.server.stop()
    try:
        _, err = case.sync(expect=1)
        check(AGAIN in err, err)
    finally:
        case.server.start()
    out, _ = case.sync()
    check("1 sent" in out, out)


def a_server_error(case):
    """A 500 passes: the next sync finishes, with the event sent once."""
    case.note("03/01/27", 10, "Sent through an error")
    open(os.path.join(case.root, "broken"), "w").close()
    _, err = case.sync(expect=1)
    check("500" in err and AGAIN in err, err)
    os.remove(os.path.join(case.root, "broken"))
    out, _ = case.sync()
    check(summaries(case) == {at(1, 10): ["Sent through an error"]}, summaries(case))
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


# Radicale answers 500 to a write whose storage hook fails.
FAIL_WHILE_BROKEN = """
import os, sys
sys.exit(1 if os.path.exists("../broken") else 0)
"""


def sanitizer_options(*options):
    """The environment with options added to a sanitized build's, which
    they leave alone otherwise."""
    given = os.environ.get("ASAN_OPTIONS")
    return dict(os.environ, ASAN_OPTIONS=":".join(filter(None, [given, *options])))


def stopped_by_a_signal(case):
    notes = [(at(day, hour), f"Note {day} {hour}") for day in range(1, 29) for hour in (9, 14)]
    case.import_notes(notes)
    password = tempfile.TemporaryFile()
    password.write(PASSWORD)
    password.seek(0)
    # Line by line on its pipe, so that it is stopped once it has sent ten
    # notes, as its lines say.
    sync = subprocess.Popen(["stdbuf", "-oL", case.tool, "sync", "anna", case.server.url,
                             "--from", "01/01/27", "--to", "12/31/27", "--netrc", case.netrc],
                            cwd=case.planner, stdin=password, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE,
                            # stdbuf preloads its library before the
                            # sanitizer's runtime.
                            env=sanitizer_options("verify_asan_link_order=0"))
    lines = []
    while len(lines) < 10:
        line = sync.stdout.readline()
        check(line, f"the sync ended early: {lines}")
        lines.append(line)
    sync.send_signal(signal.SIGTERM)
    out, err = sync.communicate(timeout=120)
    out = b"".join(lines) + out
    check(sync.returncode == 1 and b"stopped" in err, f"{sync.returncode} {out} {err}")
    sent = out.decode().count("send ")
    check(0 < sent < len(notes), out)
    # What it sent is recorded: the next sync sends the rest.
    out, _ = case.sync()
    check(f"{len(notes) - sent} sent" in out, out)
    check(len(case.events()) == len(notes), len(case.events()))


def random_kills(case):
    """Rounds of edits, the planner's on the first ten days and the phone's
    on its own events, so that no real conflict can arise, each followed by
    a sync killed at a random moment; every fourth sync runs to its end.
    At the end both sides hold the last edits, one event per note."""
    import random
    seed = int(os.environ.get("SYNC_TEST_SEED", str(time.time_ns() % 100000)))
    rng = random.Random(seed)
    notes = {at(day, hour): f"Note {day} {hour}" for day in range(1, 11) for hour in (9, 12, 15)}
    case.import_notes(sorted(notes.items()))
    phone = {n: f"Phone {n}" for n in range(8)}
    for n, text in phone.items():
        case.add(f"phone-{n}", at(12 + n, 10), text)
    start = time.monotonic()
    case.sync()
    took = time.monotonic() - start
    password = tempfile.TemporaryFile()
    for round in range(60):
        for _ in range(3):
            when = rng.choice(sorted(notes))
            text = rng.choice(["", f"Round {round}", f"Round {round} again"])
            case.note(f"{when:%m/%d/%y}", when.hour, text)
            notes[when] = text
        for n in rng.sample(sorted(phone), 2):
            phone[n] = f"Phone {n} round {round}"
            case.edit(f"phone-{n}", phone[n])
        if round % 4 == 3:
            out, _ = case.sync()
            check(not reported(out, "conflict"), f"seed {seed} round {round}: {out}")
            continue
        password.seek(0)
        password.truncate()
        password.write(PASSWORD)
        password.seek(0)
        sync = subprocess.Popen([case.tool, "sync", "anna", case.server.url, "--from", "01/01/27",
                                 "--to", "12/31/27", "--netrc", case.netrc], cwd=case.planner,
                                stdin=password, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0.0, took))
        sync.kill()
        sync.wait()
    out, _ = case.sync()
    check(not reported(out, "conflict"), f"seed {seed}: {out}")
    expected = {when: text for when, text in notes.items() if text}
    expected.update({at(12 + n, 10): text for n, text in phone.items()})
    check(case.notes() == expected, f"seed {seed}: the planner holds {case.notes()}")
    check(sorted(summaries(case).items()) == sorted((w, [t]) for w, t in expected.items()),
          f"seed {seed}: the server holds {summaries(case)}")
    out, _ = case.sync()
    check("0 sent, 0 received" in out, out)


def killed_at_every_step(case):
    """The sync killed at each of its requests, writes, renames and
    flushes in turn by strace, with edits on both sides before each: the
    next sync settles everything, with no conflict, no event twice and
    every edit kept."""
    case.note("03/01/27", 10, "Planner 0")
    case.note("03/02/27", 10, "Other 0")
    case.add("phone-1", at(3, 11), "Phone 0")
    case.sync()
    kills = 0
    round = 0

    def edit():
        """One round of edits on both sides; the note of 2 March is emptied
        every other round."""
        nonlocal round
        round += 1
        case.note("03/01/27", 10, f"Planner {round}")
        case.note("03/02/27", 10, "" if round % 2 else f"Other {round}")
        case.edit("phone-1", f"Phone {round}")

    for call in ("sendto", "write", "renameat", "fsync"):
        for n in range(1, 200):
            edit()
            run = subprocess.run(["strace", "-f", "-o", "/dev/null", "-e",
                                  f"inject={call}:signal=KILL:when={n}", case.tool, "sync", "anna",
                                  case.server.url, "--from", "01/01/27", "--to", "12/31/27",
                                  "--netrc", case.netrc], cwd=case.planner, input=PASSWORD,
                                 capture_output=True, timeout=120,
                                 # LeakSanitizer cannot run under ptrace.
                                 env=sanitizer_options("detect_leaks=0"))
            if run.returncode != 0:
                check(run.returncode in (-signal.SIGKILL, 128 + signal.SIGKILL),
                      f"{call} {n}: {run.returncode} {run.stderr}")
                kills += 1
                edit()  # the user goes on before the next sync
            out, _ = case.sync()
            check(not reported(out, "conflict"), f"{call} {n}: {out}")
            expected = {at(1, 10): f"Planner {round}", at(3, 11): f"Phone {round}"}
            if round % 2 == 0:
                expected[at(2, 10)] = f"Other {round}"
            check(case.notes() == expected, f"{call} {n}: {case.notes()}")
            check(sorted(summaries(case).items()) == sorted((w, [t]) for w, t in expected.items()),
                  f"{call} {n}: {summaries(case)}")
            out, _ = case.sync()
            check("0 sent, 0 received" in out, f"{call} {n}: {out}")
            if run.returncode == 0:
                break
    check(kills > 20, f"only {kills} kills")


SERVERS = [(Radicale, {AUTH, TLS, HOOK, EVERY}), (Xandikos, {EVERY}), (SabreDav, {AUTH})]

CASES = [
    (first_sync_of_a_week_both_ways, {}),
    (a_change_on_each_side, {}),
    (deletions_both_ways, {}),
    (a_conflict, {}),
    (events_the_page_cannot_hold, {}),
    (left_events_come_once_their_hour_is_free, {}),
    (a_conflicts_second_event_after_the_first_went, {}),
    (a_phone_edit_of_a_note_deleted_in_the_planner, {}),
    (a_change_on_the_server_during_the_sync, {"hook": CHANGE_BEHIND_THE_SYNC}),
    (a_server_killed_mid_sync, {}),
    (wrong_credentials, {}),
    (tls_with_a_self_signed_certificate, {"tls": True}),
    (alarms, {}),
    (a_dry_run_and_a_planner_beside, {}),
    (a_sync_with_the_last_url, {}),
    (the_dates_of_the_last_sync, {}),
    (another_calendar, {}),
    (a_planner_open_beside_the_sync, {}),
    (a_conflict_at_the_page, {}),
    (a_conflict_on_the_open_page, {}),
    (the_note_dialog_over_a_changed_row, {}),
    (calendars_found_from_above, {}),
    (a_token_the_server_no_longer_knows, {}),
    (another_zone_at_its_local_hour, {}),
    (a_zone_made_up_by_the_server, {}),
    (a_phone_in_another_zone, {}),
    (another_clients_event_rewritten, {}),
    (the_phones_details_on_the_planners_event, {}),
    (a_calendar_made_again, {}),
    (the_pages_gone, {}),
    (a_calendar_made_again_with_few_notes, {}),
    (the_only_page_gone, {}),
    (every_note_deleted_in_the_planner, {}),
    (every_event_deleted_on_the_phone, {}),
    (a_dismissed_reminder, {}),
    (a_dismissed_reminder_during_the_sync, {"hook": DISMISS_BEHIND_THE_SYNC}),
    (an_unreadable_day, {}),
    (a_damaged_day, {}),
    (a_state_cut_short, {}),
    (what_a_failed_sync_says, {}),
    (a_server_error, {"hook": FAIL_WHILE_BROKEN}),
    (one_uid_at_two_hrefs, {}),
    (a_note_ending_in_spaces, {}),
    (a_note_of_controls_and_old_bytes, {}),
    (a_state_with_one_digit_changed, {}),
    (stopped_by_a_signal, {}),
    (random_kills, {}),
    (killed_at_every_step, {}),
]

# The cases that run against every server, sabre/dav 1.8 too (the others
# against those that offer EVERY): a case joins by its name here.
ON_EVERY_SERVER = {
    left_events_come_once_their_hour_is_free,
    a_phone_edit_of_a_note_deleted_in_the_planner,
    first_sync_of_a_week_both_ways,
    a_change_on_each_side,
    a_conflict,
    events_the_page_cannot_hold,
    wrong_credentials,
    alarms,
    a_dry_run_and_a_planner_beside,
    a_sync_with_the_last_url,
    the_dates_of_the_last_sync,
    another_calendar,
    calendars_found_from_above,
    a_planner_open_beside_the_sync,
    a_conflict_at_the_page,
    a_conflict_on_the_open_page,
    the_note_dialog_over_a_changed_row,
    another_zone_at_its_local_hour,
    another_clients_event_rewritten,
    the_phones_details_on_the_planners_event,
    a_calendar_made_again,
    the_pages_gone,
    a_calendar_made_again_with_few_notes,
    the_only_page_gone,
    every_note_deleted_in_the_planner,
    every_event_deleted_on_the_phone,
    a_dismissed_reminder,
    an_unreadable_day,
    a_damaged_day,
    a_state_cut_short,
    what_a_failed_sync_says,
    a_note_ending_in_spaces,
}

NEEDS = {a_change_on_the_server_during_the_sync: {HOOK}, a_server_error: {HOOK},
         a_dismissed_reminder_during_the_sync: {HOOK}, wrong_credentials: {AUTH},
         tls_with_a_self_signed_certificate: {TLS}}


def main():
    tool, maker = (os.path.abspath(p) for p in sys.argv[1:3])
    chosen = sys.argv[3:]
    failed = 0
    for (kind, offers), (run, options) in itertools.product(SERVERS, CASES):
        if chosen and run.__name__ not in chosen and kind.name not in chosen:
            continue
        if not NEEDS.get(run, set()) | (set() if run in ON_EVERY_SERVER else {EVERY}) <= offers:
            continue
        name = f"{kind.name} {run.__name__}"
        with tempfile.TemporaryDirectory() as root:
            try:
                case = Case(tool, maker, root, kind, **options)
                run(case)
                print(f"ok   {name}")
            except Skipped as why:
                print(f"skip {name}: {why}")
            except Exception as error:  # one case's failure must not hide the others
                failed += 1
                print(f"FAIL {name}: {error}")
                if not isinstance(error, Failure):
                    traceback.print_exc()
                log = os.path.join(root, "server.log")
                if os.path.exists(log):
                    with open(log, errors="replace") as text:
                        print("the server's log ends:", text.read()[-1500:])
            finally:
                while Case.started:
                    Case.started.pop().stop()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
