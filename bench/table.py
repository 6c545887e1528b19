#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the built benchmarks and prints one table: each path, its figure,
its floor, the ratio of the two and the goal for that ratio.

Usage: table.py BUILD_DIR WORK_DIR [PART...]

PART names the rows to run (steps, startup, terminal, search, ics, durable,
sync, listing); without one, all of them run.

Every whole process is started through the build's bench/peak, which forks
and execs it and reports its wall time and peak memory: a child's peak
includes what its parent held at the fork, and peak holds next to nothing,
where this script may hold hundreds of MiB.
"""
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from durable_bench import run_durable
from listing_bench import run_listing
from sync_bench import run_sync

REPETITIONS = 5
STARTUP_RUNS = 21
ICS_RUNS = 3
ICS_USER, ICS_PASSWORD = "bench", b"s3cret\n"

UNIT_SCALE = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}  # to microseconds


def run_benchmarks(program, env, only=None):
    """Median real time in microseconds of each benchmark of a program (of
    those whose names match only, if given)."""
    out = subprocess.run(
        [program, "--benchmark_format=json"] + ([f"--benchmark_filter={only}"] if only else []) + [
         f"--benchmark_repetitions={REPETITIONS}",
         "--benchmark_report_aggregates_only=true"],
        env=env, check=True, capture_output=True, text=True).stdout
    figures = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("error_occurred"):
            sys.exit(f"{bench['name']}: {bench.get('error_message')}")
        if bench.get("aggregate_name") == "median":
            figures[bench["run_name"].split("/")[0]] = (
                bench["real_time"] * UNIT_SCALE[bench["time_unit"]])
    return figures


def peak_run(build, args, folder, env, stdin=None, stdout=None):
    """Wall time in seconds, peak resident memory in MiB and exit status of
    one run of a command, fed from the file stdin and writing to the file
    stdout, as bench/peak measures them."""
    with tempfile.NamedTemporaryFile("r") as report, \
            open(stdin or os.devnull, "rb") as fin, open(stdout or os.devnull, "wb") as fout:
        subprocess.run([os.path.join(build, "bench", "peak"), report.name] + args, cwd=folder,
                       env=env, stdin=fin, stdout=fout, stderr=subprocess.DEVNULL, check=True)
        wall, kib, code = report.read().split()
    return float(wall), int(kib) / 1024.0, int(code)


def run_process(build, program, folder, env):
    """Wall time in milliseconds and peak resident memory in MiB of one run."""
    wall, mib, code = peak_run(build, [program], folder, env)
    if code != 0:
        sys.exit(f"{program} ended with {code}")
    return wall * 1e3, mib


def run_startups(build, work, env):
    """The shortest wall time and the median peak memory of the planner's
    start-up and of the minimal Qt program, run in turns after one warm-up
    run of each. Other work on the machine only ever adds to a start-up,
    so the shortest run is the one it disturbed least."""
    folder = os.path.join(work, "startup")
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(os.path.join(folder, "vorlix.str")):
        subprocess.run([os.path.join(build, "tools", "vorlix-admin"), "init"],
                       cwd=folder, check=True, stdout=subprocess.DEVNULL)
    programs = {name: os.path.join(build, "bench", name)
                for name in ("vorlix_startup", "floor_qt")}
    runs = {name: [] for name in programs}
    for i in range(STARTUP_RUNS + 1):
        for name, program in programs.items():
            result = run_process(build, program, folder, env)
            if i > 0:
                runs[name].append(result)
    return {name: (min(r[0] for r in results),
                   statistics.median(r[1] for r in results))
            for name, results in runs.items()}


def run_first_screens(build, work, env):
    """The shortest time to the first screen of the planner in a terminal
    (no display, so it chooses the terminal; the screen with the logon
    dialog) and of a bare curses program, run in turns, STARTUP_RUNS runs
    of each after one warm-up run."""
    folder = os.path.join(work, "startup")
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(os.path.join(folder, "vorlix.str")):
        subprocess.run([os.path.join(build, "tools", "vorlix-admin"), "init"],
                       cwd=folder, check=True, stdout=subprocess.DEVNULL)
    tty_env = {k: v for k, v in env.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    tty_env.update(TERM="xterm-256color", LC_ALL="C.UTF-8")
    programs = {"vorlix": os.path.join(build, "vorlix"),
                "floor_tty": os.path.join(build, "bench", "floor_tty")}
    runs = {name: [] for name in programs}
    for i in range(STARTUP_RUNS + 1):
        for name, program in programs.items():
            out = subprocess.run([os.path.join(build, "bench", "first_screen"), "User ID", program],
                                 cwd=folder, env=tty_env, check=True, capture_output=True,
                                 text=True).stdout
            if i > 0:
                runs[name].append(float(out) * 1e3)
    return {name: min(r) for name, r in runs.items()}


SEARCH_RUNS = 5


def decoded_text(build, full, folder, env):
    """The notes of every user file of the full folder, decoded by
    vorlix-admin's export, as one text file for each of them, once."""
    if os.path.isdir(folder):
        return
    out = subprocess.run(
        [os.path.join(build, "tools", "vorlix-admin"), "export", "bench", "--format", "text"],
        cwd=full, env=env, input="s3cret\n", check=True, capture_output=True, text=True).stdout
    days = {}
    for line in out.splitlines(keepends=True):
        days.setdefault(line[:10], []).append(line)
    for day, lines in days.items():
        path = os.path.join(folder, day[:4], day + ".txt")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as text:
            text.writelines(lines)


def shortest_run(build, command, folder, env, stdin_text):
    """The shortest wall time in milliseconds of SEARCH_RUNS runs, as
    bench/peak measures them; the exit status (1 for no match) is not
    checked. The output goes to a file, as a person keeps it: grep, writing
    to /dev/null, stops reading each file at its first match."""
    with tempfile.NamedTemporaryFile("w") as stdin, tempfile.NamedTemporaryFile("w") as out:
        stdin.write(stdin_text)
        stdin.flush()
        return min(peak_run(build, command, folder, env, stdin.name, out.name)[0]
                   for _ in range(SEARCH_RUNS)) * 1e3


def run_searches(build, work, env):
    """vorlix-admin search over the 36,525 pages of the walk's folder and
    grep -ri over the same pages' decoded text, for a text that no note
    holds and for one that every note holds in other letter case."""
    full = os.path.join(work, "full")
    text = os.path.join(work, "full-text")
    decoded_text(build, full, text, env)
    utf8 = dict(env, LC_ALL="C.UTF-8")
    admin = os.path.join(build, "tools", "vorlix-admin")
    figures = {}
    for name, wanted in (("none", "zahnarzt"), ("every", "JÜRGEN")):
        figures[name] = (
            shortest_run(build, [admin, "search", "bench", wanted], full, utf8, "s3cret\n"),
            shortest_run(build, ["grep", "-ri", wanted, "."], text, utf8, ""))
    return figures


def run_timed(build, args, folder, env, stdin=None, stdout=None):
    """Wall time in seconds and peak resident memory in MiB of one run of a
    command, fed from the file stdin and writing to the file stdout."""
    wall, mib, code = peak_run(build, args, folder, env, stdin, stdout)
    if code != 0:
        sys.exit(f"{' '.join(args)} ended with {code}")
    return wall, mib


def medians(runs):
    return (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))


def fresh_folder(path, startup=None):
    """An empty folder at path; with startup, a planner folder whose user
    list is that file."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    if startup:
        shutil.copy(startup, os.path.join(path, "vorlix.str"))


# What the export of the walk's folder (every page written at the same
# time, see bench/everyday.cpp) and the import of that export into a fresh
# user wrote when these rows were first measured: a faster program must
# write the same.
EXPORT_SHA256 = "133e0a51734c044a7e10a8478df792164132993ea0a385e74804197612340b42"
IMPORT_SHA256 = "6381fead8c21595c9f98b5b061b96b97ced826d5aa070e2b6409da2de3a0677a"


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def folder_digest(path):
    """The SHA-256 of a folder's files: each name, mode and content, in
    name order."""
    digest = hashlib.sha256()
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        digest.update(name.encode() + b"\0" + oct(os.stat(full).st_mode).encode() + b"\0")
        with open(full, "rb") as f:
            digest.update(f.read())
    return digest.hexdigest()


# The zone settings every iCalendar row runs in: none (the C library reads
# /etc/localtime and checks it again at every conversion) and TZ=UTC.
ZONES = (("TZ unset", None), ("TZ=UTC", "UTC"))


def zone_env(env, zone):
    env = {k: v for k, v in env.items() if k != "TZ"}
    if zone is not None:
        env["TZ"] = zone
    return env


def run_ics(build, work, env):
    """vorlix-admin's export of a planner with a note in every hour of every
    day of the window, and the import of that file into a fresh user, each
    beside calcurse doing the same with the same notes and the same file,
    with TZ unset and with TZ=UTC. The runs of the two programs take turns;
    the figures are medians of ICS_RUNS runs of each, as whole processes.
    Both write exactly what they wrote when the rows were first measured,
    in both zone settings."""
    admin = os.path.join(build, "tools", "vorlix-admin")
    # The walk's folder, which vorlix_bench made.
    full = os.path.join(work, "full")
    password = os.path.join(work, "ics-password")
    exported = os.path.join(work, "ics-export.ics")
    with open(password, "wb") as f:
        f.write(ICS_PASSWORD)
    # calcurse's own files hold the same notes, taken from the text export.
    env = dict(env, HOME=work)
    calcurse_full = os.path.join(work, "calcurse-full")
    if not os.path.exists(os.path.join(calcurse_full, "apts")):
        text = os.path.join(work, "ics-export.txt")
        run_timed(build, [admin, "export", ICS_USER, "--format", "text"], full, env, password, text)
        fresh_folder(calcurse_full)
        with open(text, encoding="utf-8") as notes, \
                open(os.path.join(calcurse_full, "apts"), "w", encoding="utf-8") as apts:
            for line in notes:
                day, hour, note = line[:10], int(line[11:13]), line[18:].rstrip("\n")
                y, m, d = day.split("-")
                apts.write(f"{m}/{d}/{y} @ {hour:02d}:00 -> {m}/{d}/{y} @ {hour + 1:02d}:00|{note}\n")
        open(os.path.join(calcurse_full, "todo"), "w").close()
    runs = {}
    for _ in range(ICS_RUNS):
        for zone_name, zone in ZONES:
            zenv = zone_env(env, zone)
            runs.setdefault(("export", zone_name), []).append(
                run_timed(build, [admin, "export", ICS_USER], full, zenv, password, exported))
            if file_digest(exported) != EXPORT_SHA256:
                sys.exit(f"the export with {zone_name} is not the one first measured")
            runs.setdefault(("calcurse export", zone_name), []).append(
                run_timed(build, ["calcurse", "-D", calcurse_full, "-x"], work, zenv,
                          stdout=os.path.join(work, "calcurse-export.ics")))
    for _ in range(ICS_RUNS):
        for zone_name, zone in ZONES:
            zenv = zone_env(env, zone)
            target = os.path.join(work, "ics-fresh")
            fresh_folder(target, os.path.join(full, "vorlix.str"))
            runs.setdefault(("import", zone_name), []).append(
                run_timed(build, [admin, "import", ICS_USER, exported], target, zenv, password))
            if folder_digest(os.path.join(target, ICS_USER)) != IMPORT_SHA256:
                sys.exit(f"the import with {zone_name} did not write the pages first measured")
            calcurse_target = os.path.join(work, "calcurse-fresh")
            fresh_folder(calcurse_target)
            open(os.path.join(calcurse_target, "apts"), "w").close()
            open(os.path.join(calcurse_target, "todo"), "w").close()
            runs.setdefault(("calcurse import", zone_name), []).append(
                run_timed(build, ["calcurse", "-D", calcurse_target, "-i", exported], work, zenv))
    return {key: medians(r) for key, r in runs.items()}


def ics_rows(i):
    rows = []
    for zone_name, _ in ZONES:
        rows += [
            (f"iCalendar export, 474,825 notes, wall, {zone_name}", i["export", zone_name][0], "s",
             "calcurse -x, same notes", i["calcurse export", zone_name][0], "≤ 0.5"),
            (f"iCalendar import of that file, wall, {zone_name}", i["import", zone_name][0], "s",
             "calcurse -i, same file", i["calcurse import", zone_name][0], "≤ 1.0"),
            (f"iCalendar import of that file, peak RSS, {zone_name}", i["import", zone_name][1],
             "MiB", "calcurse -i, same file", i["calcurse import", zone_name][1], "≤ 0.25"),
        ]
    return rows


def number(value):
    """Three significant digits, without an exponent."""
    return f"{value:,.0f}" if value >= 100 else f"{value:.3g}"


PARTS = ("steps", "startup", "terminal", "search", "ics", "durable", "sync", "listing")


def main():
    build, work = (os.path.abspath(p) for p in sys.argv[1:3])
    parts = sys.argv[3:] or PARTS
    unknown = [p for p in parts if p not in PARTS]
    if unknown:
        sys.exit(f"no such part: {', '.join(unknown)} (parts: {', '.join(PARTS)})")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, VORLIX_BENCH_DIR=work, QT_QPA_PLATFORM="offscreen")
    us, ms = "µs", "ms"
    rows = []
    start_load = os.getloadavg()
    if "steps" in parts:
        b = run_benchmarks(os.path.join(build, "bench", "vorlix_bench"), env)
        b.update(run_benchmarks(os.path.join(build, "bench", "vorlix_paint_bench"), env))
        rows += [
            ("Day step, changed page (empty folder)", b["BM_DayStep_EmptyFolder"], us,
             "atomic write + read, POSIX", b["BM_DayStep_Floor"], "≤ 1.2"),
            ("Day step, changed page (36,525 files)", b["BM_DayStep_EveryDayStored"], us,
             "same step, empty folder", b["BM_DayStep_EmptyFolder"], "≤ 1.1"),
            ("Walk of every day, forward and back", b["BM_Walk_EveryDay"] / 1e3, ms,
             "73,048 reads, POSIX", b["BM_Walk_Floor"] / 1e3, "—"),
            ("DrawNoteBook, full page", b["BM_DrawNoteBook_FullPage"], us, "—", None, "—"),
            ("Qt paint of the page, offscreen", b["BM_QtPaint_FullPage"], us, "—", None, "—"),
            ("Logon check", b["BM_Logon_Check"] / 1e3, ms,
             "bare crypto_pwhash", b["BM_Logon_BareHash"] / 1e3, "≤ 1.05"),
        ]
    if "startup" in parts:
        s = run_startups(build, work, env)
        rows += [
            ("Start-up to first paint, wall", s["vorlix_startup"][0], ms,
             "minimal Qt program", s["floor_qt"][0], "≤ 1.15"),
            ("Start-up to first paint, peak RSS", s["vorlix_startup"][1], "MiB",
             "minimal Qt program", s["floor_qt"][1], "≤ 1.15"),
        ]
    if "terminal" in parts:
        t = run_first_screens(build, work, env)
        rows.append(("Terminal planner, first screen (logon dialog)", t["vorlix"], ms,
                     "bare curses program", t["floor_tty"], "≤ 2"))
    if "search" in parts or "ics" in parts or "durable" in parts:
        # The searches and the iCalendar rows read the walk's full folder,
        # made again as it was (the day steps change pages of it).
        run_benchmarks(os.path.join(build, "bench", "vorlix_bench"), env, "BM_Walk_Floor")
    if "search" in parts:
        f = run_searches(build, work, env)
        rows += [
            ("Search of 36,525 pages, no match", f["none"][0], ms,
             "grep -ri, decoded text", f["none"][1], "≤ 1.5"),
            ("Search of 36,525 pages, every note", f["every"][0], ms,
             "grep -ri, decoded text", f["every"][1], "≤ 1.5"),
        ]
    if "ics" in parts:
        rows += ics_rows(run_ics(build, work, env))
    if "durable" in parts:
        d = run_durable(build, work)
        floor = "the same, one syncfs (VORLIX_BENCH_BASELINE)"
        rows += [
            ("Import of 36,525 pages, each flushed, wall", d["new", "import"], "s", floor,
             d.get(("baseline", "import")), "—"),
            ("Password change of those pages, each flushed, wall", d["new", "passwd"], "s", floor,
             d.get(("baseline", "passwd")), "—"),
        ]
    if "sync" in parts:
        y = run_sync(build, work)
        for server in ("Radicale", "Xandikos"):
            r = y[server]
            rows += [
                (f"Sync, first, 30 days (90 notes) to local {server}", r["sync first"], "s",
                 "vdirsyncer, folder to empty collection", r["vdirsyncer push first"], "≤ 1"),
                (f"Sync, nothing changed, a year (1,095 notes), {server}", r["sync again, year"],
                 "s", "vdirsyncer, second sync of that collection",
                 r["vdirsyncer pull again, year"], "< 0.5 s"),
            ]
    if "listing" in parts:
        each = {count: seconds / count * 1e6 for count, seconds in run_listing(build, work).items()}
        rows.append(("Sync listing 1,000,000 new events, per event", each[1000000], us,
                     "same, 100,000 events", each[100000], "≤ 3"))
    load = os.getloadavg()
    print(f"Load average (1, 5, 15 minutes) at the start: {start_load[0]:.1f} "
          f"{start_load[1]:.1f} {start_load[2]:.1f}; at the end: {load[0]:.1f} {load[1]:.1f} "
          f"{load[2]:.1f} ({os.cpu_count()} CPUs)")
    print()
    print("| Path | Figure | Floor | Floor figure | Ratio | Goal |")
    print("|---|---:|---|---:|---:|---|")
    for path, figure, unit, floor_name, floor, goal in rows:
        floor_text = f"{number(floor)} {unit}" if floor is not None else "—"
        ratio = f"{figure / floor:.2f}" if floor is not None else "—"
        print(f"| {path} | {number(figure)} {unit} | {floor_name} | {floor_text} | {ratio} | {goal} |")


if __name__ == "__main__":
    main()
