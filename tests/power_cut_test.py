#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What an import and a change of password report as done survives a power
cut on every file system, also one that keeps nothing but what a file's
own flush wrote (a FUSE file system never sees a syncfs): the real tool
runs under strace, and its calls on the planner folder are replayed in
order. A file renamed (or a folder exchanged) before its data and the
entries of the folders in it were flushed, or a rename, a new file or
folder whose folder was not flushed after it before the tool ended, is
what a power cut may take; none may be left. An import cut short leaves
temporary files that the next import clears.

Usage: power_cut_test.py VORLIX-ADMIN MAKE-PLANNER-FOLDER STRACE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ADMIN, MAKE_FOLDER, STRACE = (os.path.abspath(p) for p in sys.argv[1:4])
PASSWORD, NEW_PASSWORD = "s3cret", "newpass"
EVENTS = 400

# A call as strace -f -y writes it: the thread, the name, the arguments
# and the result, each descriptor followed by <its path>.
CALL = re.compile(r"^(\d+) +(\w+)\((.*)\) += (-?\d+)(?:<([^>]*)>)?")
FD = r"(?:\d+|AT_FDCWD)<([^>]*)>"


def calls(log):
    """(name, arguments, result, path of the result) of each call, in the
    order they ended, with the two halves of an interrupted one joined."""
    pending = {}
    for line in log.splitlines():
        pid = line.split(" ", 1)[0]
        if line.endswith("<unfinished ...>"):
            pending[pid] = line[: -len(" <unfinished ...>")]
            continue
        resumed = re.match(r"^(\d+) +<\.\.\. \w+ resumed>(.*)$", line)
        if resumed:
            line = pending.pop(pid, "") + resumed.group(2)
        match = CALL.match(line)
        if match:
            yield match.group(2), match.group(3), int(match.group(4)), match.group(5)


def under(path, top):
    return path == top or path.startswith(top + "/")


def joined(folder, name):
    return name if name.startswith("/") else os.path.normpath(os.path.join(folder, name))


class Disk:
    """What a power cut may still take: the files whose data was written
    and not flushed since, and the folders whose entries changed and were
    not flushed since."""

    def __init__(self, top):
        self.top = top
        self.data = set()
        self.entries = set()
        self.lost = []

    def changed(self, path):
        if under(path, self.top):
            self.entries.add(os.path.dirname(path))

    def flushed(self, path):
        self.data.discard(path)
        self.entries.discard(path)

    def renamed(self, source, target, exchange):
        for path in (source, target) if exchange else (source,):
            left = sorted(p for p in self.data | self.entries if under(p, path))
            if left:
                self.lost.append(f"{path} put in place before {', '.join(left)} was flushed")
        self.changed(source)
        self.changed(target)

        def moved(path):
            if under(path, source):
                return target + path[len(source):]
            if exchange and under(path, target):
                return source + path[len(target):]
            return path
        self.data = {moved(p) for p in self.data}
        self.entries = {moved(p) for p in self.entries}

    def removed(self, path):
        # A removal that a power cut undoes loses nothing.
        self.data = {p for p in self.data if not under(p, path)}
        self.entries = {p for p in self.entries if not under(p, path)}

    def replay(self, log):
        for name, args, result, path in calls(log):
            if result < 0:
                continue
            fds = re.findall(FD, args)
            names = re.findall(r'"([^"]*)"', args)
            if name == "openat" and "O_CREAT" in args and "O_RDONLY" not in args:
                self.data.add(path)
                self.changed(path)
            elif name == "write" and fds and under(fds[0], self.top):
                self.data.add(fds[0])
            elif name in ("fsync", "fdatasync"):
                self.flushed(fds[0])
            elif name in ("renameat", "renameat2"):
                self.renamed(joined(fds[0], names[0]), joined(fds[1], names[1]),
                             "RENAME_EXCHANGE" in args)
            elif name == "rename":
                cwd = self.top
                self.renamed(joined(cwd, names[0]), joined(cwd, names[1]), False)
            elif name in ("mkdir", "mkdirat", "linkat"):
                folder = fds[-1] if fds else self.top
                self.changed(joined(folder, names[-1]))
            elif name in ("unlinkat", "unlink", "rmdir"):
                folder = fds[0] if fds else self.top
                self.removed(joined(folder, names[0]))
        self.data = {p for p in self.data if under(p, self.top)}
        left = sorted(self.data | self.entries)
        if left:
            self.lost.append("not flushed when the tool ended: " + ", ".join(left))
        return self.lost


def traced(folder, args, stdin):
    """Runs the tool in folder under strace: its exit status, its standard
    error and what a power cut right after its end may take."""
    with tempfile.NamedTemporaryFile("r") as log:
        run = subprocess.run(
            [STRACE, "-f", "-y", "-qq", "-o", log.name, "-e",
             "trace=openat,write,fsync,fdatasync,rename,renameat,renameat2,mkdir,mkdirat,"
             "linkat,unlink,unlinkat,rmdir", ADMIN] + args,
            cwd=folder, input=stdin, capture_output=True, text=True,
            env=dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                     ":detect_leaks=0"))
        return run.returncode, run.stderr, Disk(os.path.realpath(folder)).replay(log.read())


def calendar(path):
    """EVENTS one-hour events, one a day from 1 January 2030."""
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//power cut test//EN"]
    for n in range(EVENTS):
        day = f"{(n // 28) % 12 + 1:02d}{n % 28 + 1:02d}"
        year = 2030 + n // (28 * 12)
        lines += ["BEGIN:VEVENT", f"UID:cut-{n}@test", f"DTSTART:{year}{day}T100000",
                  f"DTEND:{year}{day}T110000", f"SUMMARY:Event {n}", "END:VEVENT"]
    with open(path, "w") as f:
        f.write("\r\n".join(lines + ["END:VCALENDAR"]) + "\r\n")


def dead_pid():
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def main():
    failures = []
    work = tempfile.mkdtemp(prefix="power-cut-")
    try:
        folder = os.path.join(work, "planner")
        os.makedirs(folder)
        subprocess.run([MAKE_FOLDER], cwd=folder, check=True)
        ics = os.path.join(work, "events.ics")
        calendar(ics)
        # What an import killed before its commit leaves.
        stale = os.path.join(folder, "anna", f"a000596.dat.{dead_pid()}.0.tmp")
        with open(stale, "wb") as f:
            f.write(b"x" * 1820)
        for what, args, stdin in (
                ("import", ["import", "anna", ics], PASSWORD + "\n"),
                ("passwd", ["passwd", "anna"], f"{PASSWORD}\n{NEW_PASSWORD}\n{NEW_PASSWORD}\n")):
            code, err, lost = traced(folder, args, stdin)
            if code != 0:
                failures.append(f"{what} ended with {code}: {err}")
            failures += [f"{what}: {line[:300]}" for line in lost[:5]]
            if len(lost) > 5:
                failures.append(f"{what}: and {len(lost) - 5} more")
            if what == "import" and os.path.exists(stale):
                failures.append("the import left the temporary file of an import cut short")
        left = [n for n in os.listdir(os.path.join(folder, "anna")) if n.endswith(".tmp")]
        if left:
            failures.append(f"temporary files left: {left}")
        out = subprocess.run([ADMIN, "export", "anna", "--format", "text"], cwd=folder,
                             input=NEW_PASSWORD + "\n", capture_output=True, text=True).stdout
        found = sum(1 for line in out.splitlines() if "  Event " in line)
        if found != EVENTS:
            failures.append(f"{found} of {EVENTS} imported notes read with the new password")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
