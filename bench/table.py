#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the built benchmarks and prints one table: each path, its figure,
its floor, the ratio of the two and the goal for that ratio.

Usage: table.py BUILD_DIR WORK_DIR
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

from sync_bench import run_sync

REPETITIONS = 5
STARTUP_RUNS = 21
ICS_RUNS = 3
ICS_USER, ICS_PASSWORD = "bench", b"s3cret\n"

UNIT_SCALE = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}  # to microseconds


def run_benchmarks(program, env):
    """Median real time in microseconds of each benchmark of a program."""
    out = subprocess.run(
        [program, "--benchmark_format=json",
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


def run_process(program, folder, env):
    """Wall time in milliseconds and peak resident memory in MiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen([program], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter() - start) * 1e3
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{program} ended with {code}")
    return wall, usage.ru_maxrss / 1024.0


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
            result = run_process(program, folder, env)
            if i > 0:
                runs[name].append(result)
    return {name: (min(r[0] for r in results),
                   statistics.median(r[1] for r in results))
            for name, results in runs.items()}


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


def shortest_run(command, folder, env, stdin_text):
    """The shortest wall time in milliseconds of SEARCH_RUNS runs; the
    output goes nowhere, the exit status (1 for no match) is not checked."""
    best = None
    for _ in range(SEARCH_RUNS):
        start = time.perf_counter()
        subprocess.run(command, cwd=folder, env=env, input=stdin_text, text=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = (time.perf_counter() - start) * 1e3
        best = wall if best is None else min(best, wall)
    return best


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
            shortest_run([admin, "search", "bench", wanted], full, utf8, "s3cret\n"),
            shortest_run(["grep", "-ri", wanted, "."], text, utf8, ""))
    return figures


def run_timed(args, folder, env, stdin=None, stdout=None):
    """Wall time in seconds and peak resident memory in MiB of one run of a
    command, fed from the file stdin and writing to the file stdout."""
    with open(stdin or os.devnull, "rb") as fin, open(stdout or os.devnull, "wb") as fout:
        start = time.perf_counter()
        proc = subprocess.Popen(args, cwd=folder, env=env, stdin=fin, stdout=fout,
                                stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(args)} ended with {code}")
    return wall, usage.ru_maxrss / 1024.0


def medians(runs):
    return (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))


def fresh_folder(path, startup=None):
    """An empty folder at path; with startup, a planner folder whose user
    list is that file."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    if startup:
        shutil.copy(startup, os.path.join(path, "vorlix.str"))


def run_ics(build, work, env):
    """vorlix-admin's export of a planner with a note in every hour of every
    day of the window, and the import of that file into a fresh user, each
    beside calcurse doing the same with the same notes and the same file.
    Medians of ICS_RUNS runs of each, as whole processes."""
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
        run_timed([admin, "export", ICS_USER, "--format", "text"], full, env, password, text)
        fresh_folder(calcurse_full)
        with open(text, encoding="utf-8") as notes, \
                open(os.path.join(calcurse_full, "apts"), "w", encoding="utf-8") as apts:
            for line in notes:
                day, hour, note = line[:10], int(line[11:13]), line[18:].rstrip("\n")
                y, m, d = day.split("-")
                apts.write(f"{m}/{d}/{y} @ {hour:02d}:00 -> {m}/{d}/{y} @ {hour + 1:02d}:00|{note}\n")
        open(os.path.join(calcurse_full, "todo"), "w").close()
    figures = {}
    figures["export"] = medians([run_timed([admin, "export", ICS_USER], full, env, password, exported)
                                 for _ in range(ICS_RUNS)])
    figures["calcurse export"] = medians(
        [run_timed(["calcurse", "-D", calcurse_full, "-x"], work, env,
                   stdout=os.path.join(work, "calcurse-export.ics")) for _ in range(ICS_RUNS)])
    imports, calcurse_imports = [], []
    for _ in range(ICS_RUNS):
        target = os.path.join(work, "ics-fresh")
        fresh_folder(target, os.path.join(full, "vorlix.str"))
        imports.append(run_timed([admin, "import", ICS_USER, exported], target, env, password))
        written = len(os.listdir(os.path.join(target, ICS_USER)))
        if written != 36525:
            sys.exit(f"the import wrote {written} user files, not 36,525")
        calcurse_target = os.path.join(work, "calcurse-fresh")
        fresh_folder(calcurse_target)
        open(os.path.join(calcurse_target, "apts"), "w").close()
        open(os.path.join(calcurse_target, "todo"), "w").close()
        calcurse_imports.append(
            run_timed(["calcurse", "-D", calcurse_target, "-i", exported], work, env))
    figures["import"] = medians(imports)
    figures["calcurse import"] = medians(calcurse_imports)
    return figures


def number(value):
    """Three significant digits, without an exponent."""
    return f"{value:,.0f}" if value >= 100 else f"{value:.3g}"


def main():
    build, work = (os.path.abspath(p) for p in sys.argv[1:3])
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, VORLIX_BENCH_DIR=work, QT_QPA_PLATFORM="offscreen")
    b = run_benchmarks(os.path.join(build, "bench", "vorlix_bench"), env)
    b.update(run_benchmarks(os.path.join(build, "bench", "vorlix_paint_bench"), env))
    s = run_startups(build, work, env)
    f = run_searches(build, work, env)
    i = run_ics(build, work, env)
    y = run_sync(build, work)

    us, ms = "µs", "ms"
    rows = [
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
        ("Start-up to first paint, wall", s["vorlix_startup"][0], ms,
         "minimal Qt program", s["floor_qt"][0], "≤ 1.15"),
        ("Start-up to first paint, peak RSS", s["vorlix_startup"][1], "MiB",
         "minimal Qt program", s["floor_qt"][1], "≤ 1.15"),
        ("Search of 36,525 pages, no match", f["none"][0], ms,
         "grep -ri, decoded text", f["none"][1], "—"),
        ("Search of 36,525 pages, every note", f["every"][0], ms,
         "grep -ri, decoded text", f["every"][1], "—"),
        ("iCalendar export, 474,825 notes, wall", i["export"][0], "s",
         "calcurse -x, same notes", i["calcurse export"][0], "≤ 0.3"),
        ("iCalendar import of that file, wall", i["import"][0], "s",
         "calcurse -i, same file", i["calcurse import"][0], "≤ 1.0"),
        ("iCalendar import of that file, peak RSS", i["import"][1], "MiB",
         "calcurse -i, same file", i["calcurse import"][1], "≤ 0.25"),
        ("Sync, first, 30 days (90 notes) to local Radicale", y["Radicale"]["sync first"], "s",
         "vdirsyncer, folder to empty collection", y["Radicale"]["vdirsyncer push first"], "≤ 1"),
        ("Sync, nothing changed, a year (1,095 notes), Radicale", y["Radicale"]["sync again, year"], "s",
         "vdirsyncer, second sync of that collection", y["Radicale"]["vdirsyncer pull again, year"], "< 0.5 s"),
        ("Sync, first, 30 days (90 notes) to local Xandikos", y["Xandikos"]["sync first"], "s",
         "vdirsyncer, folder to empty collection", y["Xandikos"]["vdirsyncer push first"], "≤ 1"),
        ("Sync, nothing changed, a year (1,095 notes), Xandikos", y["Xandikos"]["sync again, year"], "s",
         "vdirsyncer, second sync of that collection", y["Xandikos"]["vdirsyncer pull again, year"], "< 0.5 s"),
    ]
    print("| Path | Figure | Floor | Floor figure | Ratio | Goal |")
    print("|---|---:|---|---:|---:|---|")
    for path, figure, unit, floor_name, floor, goal in rows:
        floor_text = f"{number(floor)} {unit}" if floor is not None else "—"
        ratio = f"{figure / floor:.2f}" if floor is not None else "—"
        print(f"| {path} | {number(figure)} {unit} | {floor_name} | {floor_text} | {ratio} | {goal} |")


if __name__ == "__main__":
    main()
