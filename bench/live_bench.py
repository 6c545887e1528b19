#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the planner's life beside services costs, in the same run:

- agenda ID of a one-year planner (4,745 notes from today on) with the key
  in GNOME Keyring (after vorlix-admin login), beside calcurse -a of the
  same notes, and beside the agenda that is given the password;
- the CPU time of a planner logged on in a terminal (tmux) over a minute
  of idling with its user's folder watched, and over a minute in which
  another process changes a day of that folder every second.

Usage: live_bench.py BUILD WORK   (runs itself on a session bus of its own)
"""
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sync_bench import calendar, event  # noqa: E402

USER, PASSWORD = "anna", b"s3cret\n"
RUNS = 21
IDLE_SECONDS = 60


def timed(args, stdin_path=os.devnull, **kwargs):
    with open(stdin_path, "rb") as stdin:
        start = time.perf_counter()
        subprocess.run(args, check=True, stdin=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, **kwargs)
        return (time.perf_counter() - start) * 1e3


def median_ms(args, runs=RUNS, **kwargs):
    timed(args, **kwargs)
    return statistics.median(timed(args, **kwargs) for _ in range(runs))


def year_from_today():
    day = datetime.date.today()
    for n in range(365):
        for hour in range(8, 21):
            when = datetime.datetime.combine(day + datetime.timedelta(days=n), datetime.time(hour))
            yield when, f"Note {when:%Y-%m-%d %H}:00"


def make_planner(build, work, env):
    planner = os.path.join(work, "planner")
    shutil.rmtree(planner, ignore_errors=True)
    os.makedirs(planner)
    # The benchmarks' build makes the folder's users with sync_bench_folder,
    # a test build with the same program under its test name.
    maker = os.path.join(build, "bench", "sync_bench_folder")
    if not os.path.exists(maker):
        maker = os.path.join(build, "tests", "make_planner_folder")
    subprocess.run([maker, "--users"], cwd=planner, check=True)
    notes = list(year_from_today())
    ics = os.path.join(work, "year.ics")
    with open(ics, "w") as f:
        f.write(calendar(event(f"n{i}", when, text) for i, (when, text) in enumerate(notes)))
    first, last = notes[0][0], notes[-1][0]
    subprocess.run([os.path.join(build, "tools", "vorlix-admin"), "import", USER, ics,
                    "--from", f"{first:%m/%d/%y}", "--to", f"{last:%m/%d/%y}"],
                   cwd=planner, env=env, input=PASSWORD, check=True, capture_output=True)
    apts = os.path.join(work, "calcurse")
    shutil.rmtree(apts, ignore_errors=True)
    os.makedirs(apts)
    with open(os.path.join(apts, "apts"), "w") as f:
        for when, text in notes:
            end = when + datetime.timedelta(hours=1)
            f.write(f"{when:%m/%d/%Y @ %H:%M} -> {end:%m/%d/%Y @ %H:%M}|{text}\n")
    open(os.path.join(apts, "todo"), "w").close()
    return planner, apts


def agenda_rows(build, work):
    admin = os.path.join(build, "tools", "vorlix-admin")
    env = dict(os.environ, HOME=os.path.join(work, "home"),
               XDG_DATA_HOME=os.path.join(work, "home", "share"),
               XDG_RUNTIME_DIR=os.path.join(work, "run"))
    for folder in (env["HOME"], env["XDG_RUNTIME_DIR"]):
        os.makedirs(folder, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    daemon = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                            input=b"bench keyring", env=env, capture_output=True)
    if daemon.returncode != 0:
        sys.exit("gnome-keyring-daemon did not start")
    planner, apts = make_planner(build, work, env)
    with open(os.path.join(work, "password"), "wb") as f:
        f.write(PASSWORD)
    asked = median_ms([admin, "agenda", USER], cwd=planner, env=env,
                      stdin_path=os.path.join(work, "password"))
    subprocess.run([admin, "login", USER], cwd=planner, env=env, input=PASSWORD, check=True,
                   capture_output=True)
    figures = {}
    figures["agenda, key in the keyring"] = median_ms([admin, "agenda", USER], cwd=planner,
                                                      env=env)
    figures["calcurse -a"] = median_ms(["calcurse", "-D", apts, "-a"], env=env)
    figures["agenda, password given"] = asked
    subprocess.run([admin, "logout", USER], cwd=planner, env=env, check=True, capture_output=True)
    return figures


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def idle_rows(build, work):
    """Ticks of the planner over a quiet minute and over a busy one."""
    planner = os.path.join(work, "planner")
    socket_name = f"vorlix-live-bench-{os.getpid()}"
    tm = ["tmux", "-L", socket_name, "-f", "/dev/null"]
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    subprocess.run(tm + ["new-session", "-d", "-x", "80", "-y", "24", "-c", planner,
                         os.path.join(build, "vorlix")], env=env, check=True)
    try:
        def screen():
            return subprocess.run(tm + ["capture-pane", "-p"], capture_output=True,
                                  text=True).stdout

        def wait_for(text):
            for _ in range(300):
                if text in screen():
                    return
                time.sleep(0.05)
            sys.exit(f"the planner never showed {text!r}")

        wait_for("User ID")
        subprocess.run(tm + ["send-keys", "-l", USER], check=True)
        subprocess.run(tm + ["send-keys", "Tab"], check=True)
        subprocess.run(tm + ["send-keys", "-l", PASSWORD.decode().strip()], check=True)
        subprocess.run(tm + ["send-keys", "Enter"], check=True)
        wait_for("Access granted")
        subprocess.run(tm + ["send-keys", "Enter"], check=True)
        wait_for(" 8:00P")
        pid = int(subprocess.run(["pgrep", "-n", "-x", "vorlix"], capture_output=True,
                                 text=True).stdout.split()[0])
        time.sleep(1)
        start = cpu_ticks(pid)
        time.sleep(IDLE_SECONDS)
        idle = cpu_ticks(pid) - start
        # Another writer changes a day of the folder once a second.
        other = os.path.join(planner, USER, "busy.tmp")
        start = cpu_ticks(pid)
        for n in range(IDLE_SECONDS):
            with open(other, "w") as f:
                f.write(str(n))
            time.sleep(1)
        busy = cpu_ticks(pid) - start
    finally:
        subprocess.run(tm + ["kill-server"], capture_output=True)
    return {"planner idle, ticks a minute": idle, "planner, a change a second, ticks": busy}


def main():
    if not os.environ.get("VORLIX_LIVE_BENCH_BUS"):
        os.environ["VORLIX_LIVE_BENCH_BUS"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    build, work = (os.path.abspath(p) for p in sys.argv[1:3])
    work = os.path.join(work, "live")
    os.makedirs(work, exist_ok=True)
    figures = agenda_rows(build, work)
    ratio = figures["agenda, key in the keyring"] / figures["calcurse -a"]
    for name, value in figures.items():
        print(f"{name}: {value:.1f} ms")
    print(f"agenda with the key / calcurse -a: {ratio:.2f} (goal <= 2)")
    ticks = idle_rows(build, work)
    hz = os.sysconf("SC_CLK_TCK")
    for name, value in ticks.items():
        print(f"{name}: {value} ({value / hz * 1e3:.0f} ms of CPU)")


if __name__ == "__main__":
    main()
