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

from sync_bench import run_sync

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
        ("Sync, first, one year (4,745 notes) to local Radicale", y["sync first"], "s",
         "vdirsyncer, folder to empty collection", y["vdirsyncer push first"], "≤ 1"),
        ("Sync, first, the same (other direction)", y["sync first"], "s",
         "vdirsyncer, that collection to empty folder", y["vdirsyncer pull first"], "—"),
        ("Sync, second, nothing changed", y["sync again"], "s",
         "vdirsyncer, second sync of that folder", y["vdirsyncer pull again"], "< 1 s"),
    ]
    print("| Path | Figure | Floor | Floor figure | Ratio | Goal |")
    print("|---|---:|---|---:|---:|---|")
    for path, figure, unit, floor_name, floor, goal in rows:
        floor_text = f"{number(floor)} {unit}" if floor is not None else "—"
        ratio = f"{figure / floor:.2f}" if floor is not None else "—"
        print(f"| {path} | {number(figure)} {unit} | {floor_name} | {floor_text} | {ratio} | {goal} |")


if __name__ == "__main__":
    main()
