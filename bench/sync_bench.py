#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlix-admin sync against a local Radicale and a local Xandikos, beside
vdirsyncer moving the same events between a folder of .ics files and a
collection of the same server, in the same run: a first sync of 30 days of
realistic pages (three notes a day), and a sync with nothing changed of a
year of them (1,095 notes).

Usage: sync_bench.py BUILD WORK  (prints the figures; table.py calls run_sync)
"""
import base64
import datetime
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HOST, USER, SECRET = "127.0.0.1", "anna", "bench-pw"
PASSWORD = b"s3cret\n"
YEAR = 2027
# The server's own Python, which has Radicale.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def free_port():
    with socket.socket() as probe:
        probe.bind((HOST, 0))
        return probe.getsockname()[1]


def timed(build, args, cwd=None, input=None):
    """Wall time in seconds of one run of a command fed with the bytes
    input, as the build's bench/peak measures it: the program's own time,
    without this script's fork and pipes."""
    with tempfile.NamedTemporaryFile("r") as report, tempfile.TemporaryFile() as fin:
        fin.write(input or b"")
        fin.seek(0)
        run = subprocess.run([os.path.join(build, "bench", "peak"), report.name] + args, cwd=cwd,
                             stdin=fin, capture_output=True)
        wall, _, code = report.read().split()
    if run.returncode != 0 or code != "0":
        sys.exit(f"{' '.join(args)} ended with {code}: {run.stderr.decode(errors='replace')}")
    return float(wall)


# What a person writes in a planner: three notes a day, of a few words.
TEXTS = ["Dentist, bring the card", "Call Maria about the flat", "Team meeting; room 2.14",
         "Lunch with Jo at Café Mondial", "Pick up the parcel", "Gym", "Write the report draft",
         "Train to Hamburg 9:12", "Parents' evening", "Pay the rent"]


def pages(days):
    """{when: text} of three notes a day from 1 January, at 9, 13 and 17."""
    day = datetime.date(YEAR, 1, 1)
    for n in range(days):
        for k, hour in enumerate((9, 13, 17)):
            when = datetime.datetime(day.year, day.month, day.day, hour)
            yield when, f"{TEXTS[(3 * n + k) % len(TEXTS)]} ({day:%d %b})"
        day += datetime.timedelta(days=1)


def event(uid, start, text):
    end = start + datetime.timedelta(hours=1)
    return (f"BEGIN:VEVENT\r\nUID:{uid}\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:{start:%Y%m%dT%H%M%S}\r\n"
            f"DTEND:{end:%Y%m%dT%H%M%S}\r\nSUMMARY:{text}\r\nEND:VEVENT\r\n")


def calendar(events):
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" + "".join(events) + "END:VCALENDAR\r\n"


def vdirsyncer_config(work, a, b, url, folder):
    status = os.path.join(work, "status-" + a + b)
    folder = os.path.join(work, folder)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(work, f"vdirsyncer-{a}{b}.conf")
    with open(path, "w") as f:
        f.write(f'[general]\nstatus_path = "{status}/"\n\n'
                f'[pair p]\na = "{a}"\nb = "{b}"\ncollections = null\nconflict_resolution = "a wins"\n\n'
                f'[storage server]\ntype = "caldav"\nurl = "{url}"\nusername = "{USER}"\n'
                f'password = "{SECRET}"\n\n'
                f'[storage folder]\ntype = "filesystem"\npath = "{folder}/"\nfileext = ".ics"\n')
    return path


def progress(kind, times):
    """The figures measured so far, on standard error: the run is long."""
    print(f"sync bench: {kind}: " + ", ".join(f"{name} {seconds:.3f} s" for name, seconds in times.items()),
          file=sys.stderr)


class Server:
    """One CalDAV server of the run, on a free loopback port."""

    def __init__(self, kind, work):
        self.kind, self.port = kind, free_port()
        storage = os.path.join(work, "storage")
        if kind == "Radicale":
            users = os.path.join(work, "users")
            subprocess.run(["htpasswd", "-bcm", users, USER, SECRET], check=True, capture_output=True)
            args = [PYTHON, "-m", "radicale", "--config", "", "--server-hosts", f"{HOST}:{self.port}",
                    "--auth-type", "htpasswd", "--auth-htpasswd-filename", users,
                    "--auth-htpasswd-encryption", "md5", "--storage-filesystem-folder", storage,
                    "--logging-level", "error"]
            self.home = f"http://{HOST}:{self.port}/{USER}/"
        else:
            args = ["xandikos", "-d", storage, "--defaults", "-l", HOST, "-p", str(self.port)]
            self.home = f"http://{HOST}:{self.port}/user/calendars/"
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            try:
                socket.create_connection((HOST, self.port), timeout=0.1).close()
                break
            except OSError:
                time.sleep(0.05)

    def calendar(self, name):
        """A new empty calendar's URL."""
        auth = "Basic " + base64.b64encode(f"{USER}:{SECRET}".encode()).decode()
        request = urllib.request.Request(self.home + name + "/", method="MKCALENDAR",
                                         headers={"Authorization": auth})
        urllib.request.urlopen(request).close()
        return self.home + name + "/"

    def stop(self):
        self.process.terminate()
        self.process.wait()


def planner_with(build, work, name, notes):
    """A planner folder whose user has the notes, put in by import."""
    planner = os.path.join(work, name)
    os.mkdir(planner)
    subprocess.run([os.path.join(build, "bench", "sync_bench_folder"), "--users"], cwd=planner, check=True)
    ics = os.path.join(work, name + ".ics")
    with open(ics, "w") as f:
        f.write(calendar(event(f"n{i}", when, text) for i, (when, text) in enumerate(notes)))
    subprocess.run([os.path.join(build, "tools", "vorlix-admin"), "import", USER, ics], cwd=planner,
                   input=PASSWORD, check=True, capture_output=True)
    return planner, ics


def run_server(build, work, kind):
    """{name: seconds} of the syncs against one server."""
    work = os.path.join(work, kind.lower())
    os.makedirs(work)
    server = Server(kind, work)
    try:
        netrc = os.path.join(work, "netrc")
        with open(netrc, "w") as f:
            f.write(f"machine {HOST} login {USER} password {SECRET}\n")
        os.chmod(netrc, 0o600)
        admin = os.path.join(build, "tools", "vorlix-admin")

        def sync(planner, url):
            return [admin, "sync", USER, url, "--from", f"01/01/{YEAR % 100:02d}",
                    "--to", f"12/31/{YEAR % 100:02d}", "--netrc", netrc]
        times = {}
        # The first syncs of 30 days are short, and the server's work
        # varies with the machine's load: the median of three, the two
        # programs taking turns.
        month = list(pages(30))
        ours, theirs = [], []
        for run in range(3):
            turn = os.path.join(work, f"month{run}")
            os.makedirs(turn)
            planner, _ = planner_with(build, turn, "planner", month)
            ours.append(timed(build, sync(planner, server.calendar(f"month{run}")), cwd=planner,
                              input=PASSWORD))
            # vdirsyncer sends the same events from a folder of .ics files,
            # one event a file, into an empty collection.
            folder = os.path.join(turn, "files")
            os.makedirs(folder)
            for i, (when, text) in enumerate(month):
                with open(os.path.join(folder, f"n{i}.ics"), "w") as f:
                    f.write(calendar([event(f"n{i}", when, text)]))
            push = vdirsyncer_config(turn, "folder", "server", server.calendar(f"vdirsyncer{run}"), "files")
            subprocess.run(["vdirsyncer", "-c", push, "discover"], input=b"y\n", check=True,
                           capture_output=True)
            theirs.append(timed(build, ["vdirsyncer", "-c", push, "sync"]))
        times["sync first"] = statistics.median(ours)
        times["vdirsyncer push first"] = statistics.median(theirs)
        progress(kind, times)

        year = list(pages(365))
        planner, _ = planner_with(build, work, "year", year)
        url = server.calendar("year")
        times["sync first, year"] = timed(build, sync(planner, url), cwd=planner, input=PASSWORD)
        times["sync again, year"] = timed(build, sync(planner, url), cwd=planner, input=PASSWORD)
        progress(kind, times)
        pull = vdirsyncer_config(work, "server", "folder", url, "year-files")
        subprocess.run(["vdirsyncer", "-c", pull, "discover"], input=b"y\n", check=True, capture_output=True)
        subprocess.run(["vdirsyncer", "-c", pull, "sync"], check=True, capture_output=True)
        times["vdirsyncer pull again, year"] = timed(build, ["vdirsyncer", "-c", pull, "sync"])
        progress(kind, times)
        return times
    finally:
        server.stop()


def run_sync(build, work):
    """{server: {name: seconds}} for Radicale and Xandikos."""
    work = os.path.join(work, "sync")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    return {kind: run_server(build, work, kind) for kind in ("Radicale", "Xandikos")}


def main():
    build, work = (os.path.abspath(p) for p in sys.argv[1:3])
    for kind, times in run_sync(build, work).items():
        for name, seconds in times.items():
            print(f"{kind}: {name}: {seconds:.3f} s")


if __name__ == "__main__":
    main()
