#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The occurrences that vorlix-admin import places, against an independent
expansion of the same files by python3-dateutil's rrule and rruleset in
Python's own zone data.

Usage: ics_expansion_test.py VORLIX_ADMIN MAKE_PLANNER_FOLDER

Each file is shaped as Google Calendar exports one: its series first,
other events between, and the changed and cancelled occurrences of the
series far from them, one even before its series; beside them an
override whose series the file does not hold, RDATE values of other
zones and of periods, RANGE=THISANDFUTURE, and rules by the hour and by
the minute. The notes the import adds, in Berlin, are those the
expansion gives on the hour of the rows 8:00 to 20:00 and an hour long
(or of no length); every other occurrence is placed beside the rows, on
each date it takes, and so are its counts.
"""
import datetime
import os
import re
import subprocess
import sys
import tempfile
import zoneinfo

from dateutil import rrule

PASSWORD = b"s3cret\n"
LOCAL = zoneinfo.ZoneInfo("Europe/Berlin")
UTC = datetime.timezone.utc
FIRST, LAST = datetime.date(2024, 10, 1), datetime.date(2024, 11, 30)
RANGE = ["--from", "10/1/24", "--to", "11/30/24"]

# Each file: its events, each a list of content lines.
FILES = {
    "google-shaped": [
        ["UID:weekly", "DTSTART;TZID=Europe/Berlin:20241007T100000",
         "DTEND;TZID=Europe/Berlin:20241007T110000",
         "RRULE:FREQ=WEEKLY;COUNT=8", "EXDATE;TZID=Europe/Berlin:20241104T100000",
         "SUMMARY:Weekly"],
        ["UID:single", "DTSTART:20241008T070000Z", "DTEND:20241008T080000Z",
         "SUMMARY:Single"],
        ["UID:daily", "DTSTART;TZID=America/New_York:20241009T030000",
         "RRULE:FREQ=DAILY;UNTIL=20241012T070000Z", "SUMMARY:Daily"],
        # The overrides, apart from their series.
        ["UID:weekly", "RECURRENCE-ID;TZID=Europe/Berlin:20241014T100000",
         "DTSTART;TZID=Europe/Berlin:20241015T150000",
         "DTEND;TZID=Europe/Berlin:20241015T170000", "SUMMARY:Weekly moved"],
        ["UID:weekly", "RECURRENCE-ID;TZID=Europe/Berlin:20241021T100000",
         "DTSTART;TZID=Europe/Berlin:20241021T100000", "STATUS:CANCELLED",
         "SUMMARY:Weekly"],
        ["UID:daily", "RECURRENCE-ID:20241010T070000Z", "DTSTART:20241010T150000Z",
         "SUMMARY:Daily later"],
        # Moved out of the dates asked for.
        ["UID:weekly", "RECURRENCE-ID;TZID=Europe/Berlin:20241028T100000",
         "DTSTART;TZID=Europe/Berlin:20241202T100000", "SUMMARY:Weekly away"],
        # An invitation: the series is not in the file.
        ["UID:invited", "RECURRENCE-ID:20241016T080000Z", "DTSTART:20241016T090000Z",
         "SUMMARY:Invitation"],
    ],
    "overrides-first": [
        ["UID:early", "RECURRENCE-ID;TZID=Europe/Berlin:20241102T090000",
         "DTSTART;TZID=Europe/Berlin:20241102T130000", "SUMMARY:Moved before"],
        ["UID:other", "DTSTART:20241101T100000Z", "SUMMARY:Other"],
        ["UID:early", "DTSTART;TZID=Europe/Berlin:20241101T090000",
         "RRULE:FREQ=DAILY;COUNT=3", "SUMMARY:Early"],
    ],
    "rdate": [
        ["UID:dates", "DTSTART;TZID=Europe/Berlin:20241010T100000",
         "DTEND;TZID=Europe/Berlin:20241010T110000",
         "RDATE;TZID=Europe/Berlin:20241017T100000,20241031T100000",
         "RDATE:20241018T130000Z",
         "RDATE;TZID=America/New_York:20241021T080000",
         "RDATE;VALUE=PERIOD:20241022T080000Z/20241022T110000Z,20241023T090000Z/PT2H",
         "RDATE;VALUE=DATE:20241025",
         "EXDATE;TZID=Europe/Berlin:20241031T100000",
         "SUMMARY:Dates"],
        ["UID:both", "DTSTART:20241105T090000Z", "RRULE:FREQ=WEEKLY;COUNT=2",
         "RDATE;TZID=Asia/Kolkata:20241107T183000", "SUMMARY:Rule and dates"],
    ],
    "future": [
        ["UID:future", "DTSTART;TZID=Europe/Berlin:20241001T090000",
         "RRULE:FREQ=WEEKLY;COUNT=9", "SUMMARY:Planning"],
        ["UID:future", "RECURRENCE-ID;TZID=Europe/Berlin;RANGE=THISANDFUTURE:20241015T090000",
         "DTSTART;TZID=Europe/Berlin:20241016T140000",
         "DTEND;TZID=Europe/Berlin:20241016T160000", "SUMMARY:Planning on Wednesdays"],
        ["UID:future", "RECURRENCE-ID;TZID=Europe/Berlin:20241022T090000",
         "DTSTART;TZID=Europe/Berlin:20241024T110000", "SUMMARY:Planning once"],
        ["UID:future", "RECURRENCE-ID;TZID=Europe/Berlin;RANGE=THISANDFUTURE:20241112T090000",
         "DTSTART;TZID=Europe/Berlin:20241112T090000", "STATUS:CANCELLED",
         "SUMMARY:Planning"],
    ],
    "by-the-minute": [
        ["UID:ninety", "DTSTART;TZID=Europe/Berlin:20241104T090000",
         "RRULE:FREQ=MINUTELY;INTERVAL=90;COUNT=8", "SUMMARY:Every 90 minutes"],
        ["UID:quarter", "DTSTART;TZID=Europe/Berlin:20241105T100000",
         "RRULE:FREQ=MINUTELY;INTERVAL=15;COUNT=9", "SUMMARY:Every quarter"],
        ["UID:twenty", "DTSTART;TZID=Europe/Berlin:20241106T000000",
         "RRULE:FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,12;UNTIL=20241106T235900Z",
         "SUMMARY:Twenty"],
        ["UID:hours", "DTSTART:20241107T070000Z",
         "RRULE:FREQ=HOURLY;INTERVAL=3;UNTIL=20241108T000000Z", "SUMMARY:Every 3 hours"],
        ["UID:off", "DTSTART;TZID=Europe/Berlin:20241108T083000",
         "RRULE:FREQ=MINUTELY;INTERVAL=30;COUNT=5", "SUMMARY:From half past"],
    ],
}


def calendar(events):
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//test//shaped//EN"]
    for event in events:
        lines += ["BEGIN:VEVENT", *event, "END:VEVENT"]
    return ("\r\n".join(lines + ["END:VCALENDAR"]) + "\r\n").encode()


def fields(line):
    """A content line as its name, parameters and value."""
    head, value = line.split(":", 1)
    name, *params = head.split(";")
    return name, dict(p.split("=", 1) for p in params), value


def time_of(text, params):
    """A DATE-TIME or DATE value as an aware datetime (a date: None)."""
    if "T" not in text:
        return None
    moment = datetime.datetime.strptime(text.rstrip("Z"), "%Y%m%dT%H%M%S")
    if text.endswith("Z"):
        return moment.replace(tzinfo=UTC)
    return moment.replace(tzinfo=zoneinfo.ZoneInfo(params.get("TZID", "Europe/Berlin")))


def duration_of(text):
    match = re.fullmatch(r"PT(?:(\d+)H)?(?:(\d+)M)?", text)
    return datetime.timedelta(hours=int(match[1] or 0), minutes=int(match[2] or 0))


def read(event):
    props = {}
    for line in event:
        name, params, value = fields(line)
        props.setdefault(name, []).append((params, value))
    return props


def occurrences(series, overrides):
    """(start, length, summary, cancelled, moved) of each occurrence of a
    series and of the overrides of its UID; moved: by an override of it
    alone."""
    params, value = series["DTSTART"][0]
    start = time_of(value, params)
    length = datetime.timedelta(0)
    if "DTEND" in series:
        length = time_of(series["DTEND"][0][1], series["DTEND"][0][0]) - start
    summary = series["SUMMARY"][0][1]
    found = rrule.rruleset()
    if "RRULE" in series:
        found.rrule(rrule.rrulestr(series["RRULE"][0][1], dtstart=start))
    else:
        found.rdate(start)
    lengths = {}
    for params, value in series.get("RDATE", []):
        for item in value.split(","):
            if params.get("VALUE") == "DATE":
                at = datetime.datetime.strptime(item, "%Y%m%d").replace(
                    hour=start.hour, minute=start.minute, tzinfo=start.tzinfo)
            elif "/" in item:
                begin, end = item.split("/")
                at = time_of(begin, params)
                lengths[at] = (duration_of(end) if end.startswith("P")
                               else time_of(end, params) - at)
            else:
                at = time_of(item, params)
            found.rdate(at)
    for params, value in series.get("EXDATE", []):
        found.exdate(time_of(value, params))
    changed, future = {}, []
    for o in overrides:
        params, value = o["RECURRENCE-ID"][0]
        named = time_of(value, params)
        ostart = time_of(o["DTSTART"][0][1], o["DTSTART"][0][0])
        olength = (time_of(o["DTEND"][0][1], o["DTEND"][0][0]) - ostart
                   if "DTEND" in o else datetime.timedelta(0))
        change = (ostart - named, olength, o["SUMMARY"][0][1], "STATUS" in o)
        if params.get("RANGE") == "THISANDFUTURE":
            future.append((named, change))
        else:
            changed[named] = change
    for at in found:
        if at in changed:
            shift, olength, osummary, cancelled = changed[at]
            yield at + shift, olength, osummary, cancelled, True
            continue
        ahead = [change for named, change in sorted(future) if named <= at]
        if ahead:
            shift, olength, osummary, cancelled = ahead[-1]
            yield at + shift, olength, osummary, cancelled, False
        else:
            yield at, lengths.get(at, length), summary, False, False


def expected(events):
    """The notes of a file in Berlin, and its counts: notes, skipped,
    outside the dates and placed beside the rows."""
    by_uid = {}
    for event in map(read, events):
        by_uid.setdefault(event["UID"][0][1], []).append(event)
    notes, skipped, outside, placed = set(), 0, 0, 0
    for group in by_uid.values():
        series = [e for e in group if "RECURRENCE-ID" not in e]
        overrides = [e for e in group if "RECURRENCE-ID" in e]
        if series:
            happening = list(occurrences(series[0], overrides))
        else:
            happening = [(time_of(o["DTSTART"][0][1], o["DTSTART"][0][0]),
                          datetime.timedelta(0), o["SUMMARY"][0][1], False, True)
                         for o in overrides]
        for start, length, summary, cancelled, moved in happening:
            local = start.astimezone(LOCAL)
            if not FIRST <= local.date() <= LAST:
                outside += moved  # the series' own are beyond its dates
                continue
            if cancelled:
                skipped += 1
                continue
            if (local.minute == 0 and local.second == 0 and 8 <= local.hour <= 20
                    and length in (datetime.timedelta(0), datetime.timedelta(hours=1))):
                notes.add(f"{local:%Y-%m-%d %H}:00  {summary}")
                continue
            # Beside the rows: one event on each date it takes.
            end = (start + length).astimezone(LOCAL)
            last = (end - datetime.timedelta(microseconds=1)).date() if length else local.date()
            placed += (last - local.date()).days + 1
    return sorted(notes), skipped, outside, placed


def admin(tool, folder, *args):
    return subprocess.run([tool, *args], cwd=folder, input=PASSWORD, capture_output=True,
                          check=False, env={**os.environ, "TZ": "Europe/Berlin"})


def main():
    tool, maker = (os.path.abspath(p) for p in sys.argv[1:3])
    failures = []
    for name, events in FILES.items():
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([maker, "--users"], cwd=folder, check=True)
            path = os.path.join(folder, name + ".ics")
            with open(path, "wb") as out:
                out.write(calendar(events))
            run = admin(tool, folder, "import", "anna", *RANGE, path)
            report = run.stderr.decode()
            got = admin(tool, folder, "export", "anna", "--format", "text").stdout.decode()
        notes, skipped, outside, placed = expected(events)
        if got.splitlines() != notes:
            failures.append(f"{name}: the notes are\n{got}not\n" + "\n".join(notes) +
                            f"\n{report}")
        counts = f"{len(notes)} notes added, 0 already there, {skipped} skipped"
        if counts not in report or (outside > 0) != ("outside the dates" in report) or (
                outside > 0 and f"{outside} outside the dates asked for" not in report):
            failures.append(f"{name}: expected {counts}, {outside} outside:\n{report}")
        beside = f"{placed} event{'s' if placed != 1 else ''} placed beside the rows"
        if (placed > 0) != ("placed beside the rows" in report) or (
                placed > 0 and beside not in report):
            failures.append(f"{name}: expected {placed} placed beside the rows:\n{report}")
        if run.returncode != (1 if skipped else 0):
            failures.append(f"{name}: exit {run.returncode}\n{report}")
    if failures:
        sys.exit("\n\n".join(failures))
    print(f"{len(FILES)} files expanded alike")


if __name__ == "__main__":
    main()
