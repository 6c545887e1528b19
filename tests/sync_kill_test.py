#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlix-admin sync killed at each of its requests and file replacements
in turn, by strace, after each kind of edit on either side, against a real
Radicale (and Xandikos) with python3-caldav as the phone.

Usage: sync_kill_test.py VORLIX_ADMIN MAKE_PLANNER_FOLDER [EDITS...]

Each row of EDITS is a cycle of steps; one step is taken before each sync,
and another after a sync that was killed, as the user goes on meanwhile.
After every kill a sync that runs to its end must leave both sides
holding exactly what the edits made, one event for each note, with no
conflict, and a second sync must find nothing to do.
"""
import itertools
import os
import signal
import subprocess
import sys
import tempfile

from sync_test import (PASSWORD, SERVERS, Case, Failure, at, check, reported, sanitizer_options,
                       summaries)

# The calls at which the tool is killed, before the nth of them is made:
# each request, and each file put in place.
CALLS = ("sendto", "renameat")


def planner(when, text):
    """A note written in the planner, or emptied when text is empty."""
    def step(case, truth, round):
        case.note(f"{when:%m/%d/%y}", when.hour, text and f"{text} {round}")
        if text:
            truth[when] = f"{text} {round}"
        else:
            truth.pop(when, None)
    return step


def event_at(case, when):
    for item in case.calendar.events():
        component = item.icalendar_instance.walk("VEVENT")[0]
        if component.decoded("DTSTART") == when:
            return item, component
    raise Failure(f"no event at {when}")


def phone_adds(when, text):
    def step(case, truth, round):
        case.add(f"phone-{when:%d%H}-{round}", when, f"{text} {round}")
        truth[when] = f"{text} {round}"
    return step


def phone_changes(when, text):
    def step(case, truth, round):
        item, component = event_at(case, when)
        component["SUMMARY"] = f"{text} {round}"
        item.save()
        truth[when] = f"{text} {round}"
    return step


def phone_deletes(when):
    def step(case, truth, round):
        event_at(case, when)[0].delete()
        truth.pop(when)
    return step


def phone_moves(start, to):
    """The event moved to another day's hour, as a phone's drag does."""
    def step(case, truth, round):
        item, component = event_at(case, start)
        for name, value in (("DTSTART", to), ("DTEND", to.replace(hour=to.hour + 1))):
            del component[name]
            component.add(name, value)
        item.save()
        truth[to] = truth.pop(start)
    return step


# Each note of a row lies in slots of its own, so that no edit of one
# side meets one of the other.
EDITS = {
    "the planner changes a note": [planner(at(1, 10), "Planner")],
    "the planner empties a note and writes it again": [planner(at(2, 10), ""),
                                                        planner(at(2, 10), "Again")],
    "the phone changes an event": [phone_changes(at(3, 11), "Phone")],
    "the phone adds an event and deletes it": [phone_adds(at(4, 11), "Added"),
                                               phone_deletes(at(4, 11))],
    # A move from a later date to an earlier one, whose slots the sync
    # writes date by date, and back.
    "the phone moves an event": [phone_moves(at(6, 12), at(1, 12)),
                                 phone_moves(at(1, 12), at(6, 12))],
}

# What stands before the first edit, synced.
START = {at(1, 10): "Planner 0", at(2, 10): "Again 0", at(3, 11): "Phone 0", at(6, 12): "Event 0"}


def killed_after_each_edit(case, steps):
    truth = {}
    for when, text in START.items():
        if when.hour == 10:
            case.note(f"{when:%m/%d/%y}", when.hour, text)
        else:
            case.add(f"start-{when:%d%H}", when, text)
        truth[when] = text
    case.sync()
    rounds = itertools.count(1)

    def edit():
        round = next(rounds)
        steps[(round - 1) % len(steps)](case, truth, round)

    kills = 0
    for call in CALLS:
        for n in range(1, 200):
            edit()
            run = subprocess.run(["strace", "-f", "-o", "/dev/null", "-e",
                                  f"inject={call}:signal=KILL:when={n}", case.tool, "sync", "anna",
                                  case.server.url, "--from", "01/01/27", "--to", "12/31/27",
                                  "--netrc", case.netrc], cwd=case.planner, input=PASSWORD,
                                 capture_output=True, timeout=120,
                                 # LeakSanitizer cannot run under ptrace.
                                 env=sanitizer_options("detect_leaks=0"))
            if run.returncode != 0:
                check(run.returncode in (-signal.SIGKILL, 128 + signal.SIGKILL),
                      f"{call} {n}: {run.returncode} {run.stderr}")
                kills += 1
                edit()  # the user goes on before the next sync
            out, _ = case.sync()
            check(not reported(out, "conflict"), f"{call} {n}: {out}")
            check(case.notes() == truth, f"{call} {n}: the planner holds {case.notes()}, "
                  f"not {truth}")
            check(summaries(case) == {when: [text] for when, text in truth.items()},
                  f"{call} {n}: the server holds {summaries(case)}")
            out, _ = case.sync()
            check("0 sent, 0 received" in out, f"{call} {n}: {out}")
            if run.returncode == 0:
                break
    check(kills > 5, f"only {kills} kills")


def main():
    tool, maker = (os.path.abspath(p) for p in sys.argv[1:3])
    chosen = sys.argv[3:]
    failed = 0
    for (kind, _), (name, steps) in itertools.product(SERVERS, EDITS.items()):
        if chosen and name not in chosen and kind.name not in chosen:
            continue
        with tempfile.TemporaryDirectory() as root:
            try:
                case = Case(tool, maker, root, kind)
                killed_after_each_edit(case, steps)
                print(f"ok   {kind.name}: {name}")
            except Failure as error:  # one row's failure must not hide the others
                failed += 1
                print(f"FAIL {kind.name}: {name}: {error}")
            finally:
                while Case.started:
                    Case.started.pop().stop()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
