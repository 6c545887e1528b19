#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlix-admin sync of one year of full pages (4,745 notes) against a local
Radicale, beside vdirsyncer moving the same events between a folder of .ics
files and a collection of the same server, in the same run.

Usage: sync_bench.py BUILD WORK  (prints the rows; table.py calls run_sync)
"""
import base64
import datetime
import os
import shutil
import socket
import subprocess
import sys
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


def timed(args, **kwargs):
    start = time.monotonic()
    subprocess.run(args, check=True, capture_output=True, **kwargs)
    return time.monotonic() - start


def year_of_notes():
    # A shorter run for a try of the script: VORLIX_SYNC_BENCH_DAYS.
    days = int(os.environ.get("VORLIX_SYNC_BENCH_DAYS", "365"))
    day = datetime.date(YEAR, 1, 1)
    while day.year == YEAR and (day - datetime.date(YEAR, 1, 1)).days < days:
        for hour in range(8, 21):
            yield datetime.datetime(day.year, day.month, day.day, hour), f"Note {day} {hour}:00"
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


def progress(times):
    """Each figure as it is measured, on standard error: the run is long."""
    for name, seconds in times.items():
        print(f"sync bench: {name}: {seconds:.3f} s", file=sys.stderr)


def run_sync(build, work):
    """{name: seconds} of the four syncs and of vdirsyncer's."""
    work = os.path.join(work, "sync")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    users = os.path.join(work, "users")
    subprocess.run(["htpasswd", "-bcm", users, USER, SECRET], check=True, capture_output=True)
    port = free_port()
    server = subprocess.Popen([PYTHON, "-m", "radicale", "--config", "", "--server-hosts", f"{HOST}:{port}",
                               "--auth-type", "htpasswd", "--auth-htpasswd-filename", users,
                               "--auth-htpasswd-encryption", "md5",
                               "--storage-filesystem-folder", os.path.join(work, "storage"),
                               "--logging-level", "error"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            try:
                socket.create_connection((HOST, port), timeout=0.1).close()
                break
            except OSError:
                time.sleep(0.05)
        root = f"http://{HOST}:{port}/{USER}/"
        auth = "Basic " + base64.b64encode(f"{USER}:{SECRET}".encode()).decode()
        for name in ("planner", "vdirsyncer"):
            request = urllib.request.Request(root + name + "/", method="MKCALENDAR",
                                             headers={"Authorization": auth})
            urllib.request.urlopen(request).close()
        netrc = os.path.join(work, "netrc")
        with open(netrc, "w") as f:
            f.write(f"machine {HOST} login {USER} password {SECRET}\n")
        os.chmod(netrc, 0o600)

        planner = os.path.join(work, "planner")
        os.mkdir(planner)
        subprocess.run([os.path.join(build, "bench", "sync_bench_folder"), "--users"], cwd=planner, check=True)
        notes = list(year_of_notes())
        ics = os.path.join(work, "year.ics")
        with open(ics, "w") as f:
            f.write(calendar(event(f"n{i}", when, text) for i, (when, text) in enumerate(notes)))
        admin = os.path.join(build, "tools", "vorlix-admin")
        subprocess.run([admin, "import", USER, ics], cwd=planner, input=PASSWORD, check=True,
                       capture_output=True)
        sync = [admin, "sync", USER, root + "planner/", "--from", f"01/01/{YEAR % 100:02d}",
                "--to", f"12/31/{YEAR % 100:02d}", "--netrc", netrc]
        times = {}
        times["sync first"] = timed(sync, cwd=planner, input=PASSWORD)
        times["sync again"] = timed(sync, cwd=planner, input=PASSWORD)
        progress(times)

        # vdirsyncer takes the same collection to an empty folder of .ics
        # files, one event a file.
        pull = vdirsyncer_config(work, "server", "folder", root + "planner/", "pulled")
        subprocess.run(["vdirsyncer", "-c", pull, "discover"], input=b"y\n", check=True, capture_output=True)
        times["vdirsyncer pull first"] = timed(["vdirsyncer", "-c", pull, "sync"])
        times["vdirsyncer pull again"] = timed(["vdirsyncer", "-c", pull, "sync"])
        progress(times)

        # The direction of the planner's first sync: the folder of .ics
        # files into an empty collection.
        push = vdirsyncer_config(work, "folder", "server", root + "vdirsyncer/", "pulled")
        subprocess.run(["vdirsyncer", "-c", push, "discover"], input=b"y\n", check=True, capture_output=True)
        times["vdirsyncer push first"] = timed(["vdirsyncer", "-c", push, "sync"])
        times["vdirsyncer push again"] = timed(["vdirsyncer", "-c", push, "sync"])
        progress(times)
        return times
    finally:
        server.terminate()
        server.wait()


def main():
    build, work = (os.path.abspath(p) for p in sys.argv[1:3])
    run_sync(build, work)


if __name__ == "__main__":
    main()
