#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlix-admin remind on a real desktop bus and in a terminal, on a fixed clock.

Usage: remind_test.py VORLIX_ADMIN MAKE_PLANNER_FOLDER SAVE_NOTE LIBFAKETIME

Run inside a session bus of its own (dbus-run-session). The reminder runs
with libfaketime reading the time from a file, so the clock stands still
until the test moves it forward. One day is walked through twice: once
with dunst on an X server of its own answering on the bus, where
dbus-monitor records the Notify calls, and once with no bus at all, where
the reminders must come as lines on standard output, here with
--before 0. Either way the 10:00 note is reminded at 9:50 (at 10:00 with
--before 0) and not a second earlier, exactly once; a note imported at
9:55 (10:05) for 11:00, which takes the folder lock, is reminded at 10:50
(11:00); rows holding an empty
note or only blanks are never reminded; a note of stray bytes comes
valid and without C0 controls on the bus, escaped on a terminal as every
line of the tool is; at midnight the next day's notes
are reminded; the end signal ends the reminder with status 0; and no
file of the planner folder is changed. A change of password ends the
reminder with a message, for its unit to start it again.
"""
import datetime
import hashlib
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

PASSWORD = b"s3cret\n"
TODAY = "12/22/26"
TOMORROW = "12/23/26"
NOTE_TEN = "Dentist & <lunch> 🦷"
NOTE_ELEVEN = "Call Bert"
NOTE_TOMORROW = "Next day"
NOTE_BEGUN = "Too late"
# A note of bytes that are no UTF-8 and a terminal's escape sequence,
# a C1 control and a bidirectional override, which neither the bus nor a
# terminal must be given as they are: the bus gets valid text without C0
# controls, a terminal the escapes of every line of the tool.
NOTE_TWO = b"Tea \xff\x1b[31m red \xc2\x9b2J \xe2\x80\xaeder"
# Long enough for the reminder, which looks at the clock every second, to
# have acted on a clock that was moved.
SETTLE = 1.6
WAIT = 15


class Clock:
    """The time libfaketime reports, moved by rewriting its file."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "clock")

    def set(self, when):
        spare = self.path + ".new"
        with open(spare, "w") as f:
            f.write(when + "\n")
        os.replace(spare, self.path)


class Lines:
    """The lines of a stream, collected as they come."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in stream:
            with self.lock:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))

    def snapshot(self):
        with self.lock:
            return list(self.lines)


class Desktop:
    """An X server, dunst on it, and dbus-monitor recording Notify calls."""

    STRAY_SHOWN = "Tea \ufffd [31m red \u009b2J \u202eder"

    def __init__(self, folder):
        self.started = []
        read_end, write_end = os.pipe()
        self.xvfb = self._start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                 "-screen", "0", "640x480x24"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()
        config = os.path.join(folder, "config")
        os.mkdir(config)
        env = dict(os.environ, DISPLAY=self.display, XDG_CONFIG_HOME=config)
        self._start(["dunst"], env=env)
        monitor = self._start(["dbus-monitor", "--session"], stdout=subprocess.PIPE)
        self.monitor = Lines(monitor.stdout)
        self._until(lambda: self.monitor.snapshot(), "dbus-monitor does not record")
        self._until(self._owned, "dunst does not answer on the bus")

    def _start(self, command, **kwargs):
        process = subprocess.Popen(command, stderr=subprocess.DEVNULL, **kwargs)
        self.started.append(process)
        return process

    @staticmethod
    def _until(test, failure):
        deadline = time.monotonic() + WAIT
        while not test():
            if time.monotonic() > deadline:
                sys.exit(failure)
            time.sleep(0.1)

    @staticmethod
    def _owned():
        run = subprocess.run(["dbus-send", "--session", "--print-reply",
                              "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.NameHasOwner",
                              "string:org.freedesktop.Notifications"],
                             capture_output=True, check=False)
        return b"boolean true" in run.stdout

    def env(self):
        return {"DISPLAY": self.display}

    def reminders(self, remind):
        """(app name, icon, summary, body) of every Notify call."""
        calls, lines = [], self.monitor.snapshot()
        for i, line in enumerate(lines):
            if line.startswith("method call") and "member=Notify" in line:
                strings = [m.group(1) for m in
                           (re.match(r'\s+string "(.*)"$', l) for l in lines[i + 1:i + 6]) if m]
                calls.append(tuple(strings[:4]))
        return calls

    def expected(self, summary, note):
        # dunst reads markup in the body, so the note comes escaped, C1
        # controls as character references (g_markup_escape_text).
        body = note.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        body = re.sub("[\x7f-\x84\x86-\x9f]", lambda m: f"&#x{ord(m.group()):x};", body)
        return ("Vorlix to Do", "net.vorlix.ToDo", summary, body)

    @staticmethod
    def errors(_):
        return []

    def close(self):
        for process in reversed(self.started):
            process.terminate()
            process.wait()


class Terminal:
    """No bus and no display: the reminders are lines on standard output."""

    STRAY_SHOWN = "Tea \\xFF\\u{001B}[31m red \\u{009B}2J \\u{202E}der"

    def __init__(self, folder):
        self.address = "unix:path=" + os.path.join(folder, "no-bus")

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    @staticmethod
    def reminders(remind):
        return remind.stdout_lines.snapshot()

    @staticmethod
    def expected(summary, note):
        return f"{summary}  {note}"

    @staticmethod
    def errors(lines):
        """One line saying that the reminders go to standard output."""
        if len(lines) == 1 and lines[0].startswith("vorlix-admin: no notification service"):
            return lines
        return ["vorlix-admin: no notification service (...)"]

    def close(self):
        pass


def folder_state(folder):
    state = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                state[os.path.relpath(path, folder)] = (os.stat(path).st_mtime_ns,
                                                        hashlib.sha256(f.read()).hexdigest())
    return state


def watching(pid):
    """1 once the process has an inotify watch: its loop is running."""
    fd_dir = f"/proc/{pid}/fdinfo"
    for fd in os.listdir(fd_dir):
        try:
            with open(os.path.join(fd_dir, fd)) as f:
                if "inotify wd:" in f.read():
                    return True
        except OSError:
            pass
    return False


def walk_the_day(tool, maker, saver, faketime, kind, stop, before):
    """The day with the reminder started with --before, or without it for
    None (10 minutes)."""
    failures = []
    lead = datetime.timedelta(minutes=10 if before is None else before)

    def at(day, hour, minutes=0, seconds=0):
        """The reminder time of an hour, moved by minutes and seconds."""
        when = (datetime.datetime(2026, 12, day, hour) - lead +
                datetime.timedelta(minutes=minutes, seconds=seconds))
        return when.strftime("%Y-%m-%d %H:%M:%S")

    with tempfile.TemporaryDirectory() as scratch:
        planner = os.path.join(scratch, "planner")
        os.mkdir(planner)
        subprocess.run([maker], cwd=planner, check=True)

        def save(date, hour, text):
            subprocess.run([saver, "anna", "s3cret", date, str(hour), text], cwd=planner,
                           check=True)

        save(TODAY, 10, NOTE_TEN)
        save(TODAY, 12, "")
        save(TODAY, 13, "   ")
        save(TODAY, 14, NOTE_TWO)
        save(TOMORROW, 10, NOTE_TOMORROW)
        clock = Clock(scratch)
        clock.set(at(22, 10, seconds=-10))
        desk = kind(scratch)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(desk.env())
        env.update(TZ="UTC", LD_PRELOAD=faketime, FAKETIME_TIMESTAMP_FILE=clock.path,
                   FAKETIME_NO_CACHE="1", DONT_FAKE_MONOTONIC="1",
                   # The sanitizer runtime of a sanitized build is not
                   # the first library once libfaketime is preloaded.
                   ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                       "verify_asan_link_order=0"])))
        options = [] if before is None else ["--before", str(before)]
        remind = subprocess.Popen([tool, "remind", "anna", *options], cwd=planner, env=env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        remind.stdin.write(PASSWORD)
        remind.stdin.close()
        remind.stdout_lines = Lines(remind.stdout)
        remind.stderr_lines = Lines(remind.stderr)
        try:
            deadline = time.monotonic() + WAIT
            while not watching(remind.pid):
                if remind.poll() is not None or time.monotonic() > deadline:
                    sys.exit(f"{kind.__name__}: remind did not start: "
                             f"{remind.stderr_lines.snapshot()}")
                time.sleep(0.05)

            with open(f"/proc/{remind.pid}/maps") as f:
                regions = [line.split() for line in f]
            with open(f"/proc/{remind.pid}/mem", "rb", buffering=0) as mem:
                for region in regions:
                    start, end = (int(a, 16) for a in region[0].split("-"))
                    # Bigger regions are the sanitizer's reserved shadow,
                    # not memory the program writes to.
                    if region[1].startswith("rw") and end - start <= 1 << 26:
                        try:
                            mem.seek(start)
                            if PASSWORD.strip() in mem.read(end - start):
                                failures.append(f"{kind.__name__}: the password is still in "
                                                f"memory at {region[0]} {region[5:]}")
                        except OSError:
                            pass

            def expect(when, wanted, what):
                clock.set(when)
                deadline = time.monotonic() + (WAIT if len(wanted) else SETTLE)
                got = desk.reminders(remind)
                while len(got) < len(wanted) and time.monotonic() < deadline:
                    time.sleep(0.05)
                    got = desk.reminders(remind)
                if len(wanted) == 0 or got == wanted:
                    time.sleep(SETTLE)  # anything more would have come by now
                    got = desk.reminders(remind)
                if got != wanted:
                    failures.append(f"{kind.__name__} at {when} ({what}): {got!r}, "
                                    f"expected {wanted!r}")

            first = desk.expected("10:00A", NOTE_TEN)
            second = desk.expected("11:00A", NOTE_ELEVEN)
            fourth = desk.expected("2:00P", desk.STRAY_SHOWN)
            tomorrow = desk.expected("10:00A", NOTE_TOMORROW)
            expect(at(22, 10, seconds=-1), [], "a second before the reminder")
            expect(at(22, 10), [first], f"{lead} before 10:00")
            expect(at(22, 10, 5), [first], "no second reminder")
            # The import takes the folder lock, as the planner does, so it
            # fails if the reminder holds it.
            ics = os.path.join(scratch, "eleven.ics")
            with open(ics, "w") as f:
                f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                        "BEGIN:VEVENT\r\nUID:eleven@test\r\nDTSTAMP:20261222T095500Z\r\n"
                        "DTSTART:20261222T110000\r\nDTEND:20261222T120000\r\n"
                        f"SUMMARY:{NOTE_ELEVEN}\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
            imported = subprocess.run([tool, "import", "anna", ics], cwd=planner,
                                      input=PASSWORD, capture_output=True, check=False)
            if imported.returncode != 0:
                failures.append(f"{kind.__name__}: the import beside the reminder failed: "
                                f"{imported.stderr.decode()}")
            before_end = folder_state(planner)
            expect(at(22, 11, seconds=-1), [first], "the new note not yet")
            expect(at(22, 11), [first, second], "the note imported since")
            expect(at(22, 12), [first, second], "a row with an empty note")
            expect(at(22, 13), [first, second], "a row of blanks")
            expect(at(22, 14), [first, second, fourth], "a note of stray bytes")
            # A note written for an hour that has begun is too late to be
            # reminded of, though its reminder time has passed.
            begun = at(22, 15, minutes=lead.seconds // 60 + 30)
            clock.set(begun)
            save(TODAY, 15, NOTE_BEGUN)
            before_end = folder_state(planner)
            expect(begun, [first, second, fourth], "an hour that has begun")
            expect(at(23, 10), [first, second, fourth, tomorrow], "the next day")

            remind.send_signal(stop)
            try:
                status = remind.wait(WAIT)
            except subprocess.TimeoutExpired:
                status = None
                failures.append(f"{kind.__name__}: remind did not end on {stop.name}")
            if status not in (0, None):
                failures.append(f"{kind.__name__}: remind ended with status {status} "
                                f"on {stop.name}: {remind.stderr_lines.snapshot()}")
            if folder_state(planner) != before_end:
                failures.append(f"{kind.__name__}: remind changed the planner folder")
            remind.stdout_lines.thread.join(WAIT)
            remind.stderr_lines.thread.join(WAIT)
            errors = remind.stderr_lines.snapshot()
            if errors != desk.errors(errors):
                failures.append(f"{kind.__name__}: on standard error: {errors!r}")
            if kind is Desktop and remind.stdout_lines.snapshot():
                failures.append(f"{kind.__name__}: output besides the notifications: "
                                f"{remind.stdout_lines.snapshot()}")
        finally:
            if remind.poll() is None:
                remind.kill()
                remind.wait()
            desk.close()
    return failures


def ends_after_passwd(tool, maker):
    """A change of password re-scrambles every page with a key that the
    reminder, logged on with the old password, does not have: it ends with
    a message and status 1, for its user unit to start it again, and never
    goes on reminding of nothing (or of notes read with the wrong key)."""
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        planner = os.path.join(scratch, "planner")
        os.mkdir(planner)
        subprocess.run([maker], cwd=planner, check=True)
        env = dict(os.environ, **Terminal(scratch).env())
        remind = subprocess.Popen([tool, "remind", "anna"], cwd=planner, env=env,
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        remind.stdin.write(PASSWORD)
        remind.stdin.close()
        try:
            deadline = time.monotonic() + WAIT
            while not watching(remind.pid) and remind.poll() is None:
                if time.monotonic() > deadline:
                    return ["remind did not start before the change of password"]
                time.sleep(0.05)
            changed = subprocess.run([tool, "passwd", "anna"], cwd=planner,
                                     input=PASSWORD + b"n3wpass\nn3wpass\n", capture_output=True)
            if changed.returncode != 0:
                failures.append(f"passwd beside the reminder failed: {changed.stderr!r}")
            try:
                status = remind.wait(WAIT)
                err = remind.stderr.read().decode()
                if status != 1 or "the password of anna has changed" not in err:
                    failures.append(f"remind after passwd ended with {status}: {err!r}")
            except subprocess.TimeoutExpired:
                failures.append("remind went on after passwd with the old key")
        finally:
            if remind.poll() is None:
                remind.kill()
                remind.wait()
    return failures


def main():
    tool, maker, saver, faketime = (os.path.abspath(p) for p in sys.argv[1:5])
    failures = ends_after_passwd(tool, maker)
    for kind, stop, before in ((Desktop, signal.SIGTERM, None), (Terminal, signal.SIGINT, 0)):
        failures += walk_the_day(tool, maker, saver, faketime, kind, stop, before)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
