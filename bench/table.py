#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the built benchmarks and prints one table: each path, its figure,
its floor, the ratio of the two and the goal for that ratio.

Usage: table.py BUILD_DIR WORK_DIR
"""
import json
import os
import statistics
import subprocess
import sys
import time

REPETITIONS = 5
STARTUP_RUNS = 21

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
    ]
    print("| Path | Figure | Floor | Floor figure | Ratio | Goal |")
    print("|---|---:|---|---:|---:|---|")
    for path, figure, unit, floor_name, floor, goal in rows:
        floor_text = f"{number(floor)} {unit}" if floor is not None else "—"
        ratio = f"{figure / floor:.2f}" if floor is not None else "—"
        print(f"| {path} | {number(figure)} {unit} | {floor_name} | {floor_text} | {ratio} | {goal} |")


if __name__ == "__main__":
    main()
