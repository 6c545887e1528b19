#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The cost of making every page of a batch durable on every file system:
the import of the 100-year file (36,525 pages) into a fresh user, and a
change of password of that user (every page re-scrambled), each by this
build's vorlix-admin, which flushes every file itself, and by an earlier
one given as VORLIX_BENCH_BASELINE (the build before, which flushed with
one syncfs), in turns in the same run.

Usage: durable_bench.py BUILD WORK  (prints the figures; table.py calls
run_durable)
"""
import os
import shutil
import statistics
import subprocess
import sys

RUNS = 3
USER, PASSWORD, NEW_PASSWORD = "bench", "s3cret", "n3wpass"


def timed(build, args, folder, stdin):
    """Wall time in seconds of one run, as bench/peak measures it."""
    report = os.path.join(folder, "..", "durable-report")
    with open(stdin, "rb") as fin:
        subprocess.run([os.path.join(build, "bench", "peak"), report] + args, cwd=folder,
                       stdin=fin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
    with open(report) as f:
        wall, _, code = f.read().split()
    if code != "0":
        sys.exit(f"{' '.join(args)} ended with {code}")
    return float(wall)


def run_durable(build, work):
    """{(program, path): median seconds}: program "new" or "baseline",
    path "import" or "passwd". The baseline's figures are missing without
    VORLIX_BENCH_BASELINE."""
    admins = {"new": os.path.join(build, "tools", "vorlix-admin")}
    baseline = os.environ.get("VORLIX_BENCH_BASELINE")
    if baseline:
        admins["baseline"] = os.path.abspath(baseline)
    full = os.path.join(work, "full")
    exported = os.path.join(work, "durable-export.ics")
    inputs = {}
    for name, text in (("import", PASSWORD + "\n"),
                       ("passwd", f"{PASSWORD}\n{NEW_PASSWORD}\n{NEW_PASSWORD}\n")):
        inputs[name] = os.path.join(work, f"durable-{name}.input")
        with open(inputs[name], "w") as f:
            f.write(text)
    if not os.path.exists(exported):
        with open(inputs["import"], "rb") as fin, open(exported, "wb") as fout:
            subprocess.run([admins["new"], "export", USER], cwd=full, stdin=fin, stdout=fout,
                           check=True)
    runs = {}
    target = os.path.join(work, "durable")
    for _ in range(RUNS):
        for program, admin in admins.items():
            shutil.rmtree(target, ignore_errors=True)
            os.makedirs(target)
            shutil.copy(os.path.join(full, "vorlix.str"), target)
            runs.setdefault((program, "import"), []).append(
                timed(build, [admin, "import", USER, exported], target, inputs["import"]))
            runs.setdefault((program, "passwd"), []).append(
                timed(build, [admin, "passwd", USER], target, inputs["passwd"]))
    shutil.rmtree(target, ignore_errors=True)
    return {key: statistics.median(r) for key, r in runs.items()}


if __name__ == "__main__":
    for key, seconds in sorted(run_durable(*(os.path.abspath(p) for p in sys.argv[1:3])).items()):
        print(*key, f"{seconds:.3f} s")
