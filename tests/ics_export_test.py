#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The iCalendar export of vorlix-admin, read back by two independent parsers:
the icalendar library and vobject.

Usage: ics_export_test.py VORLIX_ADMIN MAKE_PLANNER_FOLDER

A planner folder is made by the planner's own code; its export must parse
as one calendar whose events agree, one for one, with the text export:
the same start times, one hour long, the same notes (commas, non-ASCII
and notes that fill a whole slot included), and no line longer than 75
octets. The export with --alarm gives every event a display alarm that
many minutes before it, with the note as its text, and changes nothing
else. A note with controls and the stray bytes of an old page reads back
whole as clean UTF-8: U+FFFD for each stray byte, a space for each
control, as the planner shows them.
"""
import datetime
import os
import subprocess
import sys
import tempfile

import icalendar
import vobject

PASSWORD = b"s3cret\n"
ODD_AT = datetime.datetime(2031, 6, 15, 14)
ODD_NOTE = b"Esc\x1b[2J bell\x07 c1\xc2\x9b del\x7f caf\x82 cr\x8ame \xff \xe2\x80\xae end"
ODD_SENT = "Esc [2J bell  c1  del  caf\ufffd cr\ufffdme \ufffd   end"


def admin(tool, folder, *args):
    run = subprocess.run([tool, *args], cwd=folder, input=PASSWORD,
                         capture_output=True, check=False)
    if run.returncode != 0:
        sys.exit(f"vorlix-admin {' '.join(args)} failed: {run.stderr.decode()}")
    return run.stdout


def main():
    tool, maker = (os.path.abspath(p) for p in sys.argv[1:3])
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([maker], cwd=folder, check=True)
        subprocess.run([maker, "--note", f"{ODD_AT:%m/%d/%y}", str(ODD_AT.hour), ODD_NOTE],
                       cwd=folder, check=True)
        ics = admin(tool, folder, "export", "anna")
        text = admin(tool, folder, "export", "anna", "--format", "text").decode()
        alarmed = admin(tool, folder, "export", "anna", "--alarm", "90")

    failures = []
    for number, line in enumerate(ics.split(b"\r\n"), 1):
        if len(line) > 75:
            failures.append(f"line {number} has {len(line)} octets")

    expected = []
    for line in text.splitlines():
        stamp, note = line[:16], line[18:]
        when = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M")
        expected.append((when, ODD_SENT if when == ODD_AT else note))

    calendar = icalendar.Calendar.from_ical(ics)
    events = [(e.decoded("DTSTART"), e.decoded("DTEND"), str(e.get("SUMMARY")), str(e.get("UID")))
              for e in calendar.walk("VEVENT")]
    if len(events) != len(expected):
        failures.append(f"{len(events)} events, the text export has {len(expected)} notes")
    for (start, end, summary, _), (when, note) in zip(events, expected):
        if start != when or start.tzinfo is not None:
            failures.append(f"event starts {start!r}, note is at {when}")
        if end - start != datetime.timedelta(hours=1):
            failures.append(f"event at {start} lasts {end - start}")
        if summary != note:
            failures.append(f"event at {start}: {summary!r}, note {note!r}")
    if len({uid for *_, uid in events}) != len(events):
        failures.append("UIDs are not unique")

    parsed = vobject.readOne(ics.decode())
    if parsed.x_wr_calname.value != "anna":
        failures.append(f"vobject: calendar named {parsed.x_wr_calname.value!r}")
    second = [(e.dtstart.value, e.dtend.value, e.summary.value, e.uid.value)
              for e in parsed.vevent_list]
    if second != events:
        failures.append("vobject reads other events than icalendar")

    with_alarm = icalendar.Calendar.from_ical(alarmed)
    alarmed_events = list(with_alarm.walk("VEVENT"))
    for event, (start, end, summary, uid) in zip(alarmed_events, events):
        alarms = list(event.walk("VALARM"))
        if len(alarms) != 1:
            failures.append(f"event at {start}: {len(alarms)} alarms")
            continue
        alarm = alarms[0]
        if (str(alarm.get("ACTION")) != "DISPLAY"
                or alarm.decoded("TRIGGER") != -datetime.timedelta(minutes=90)
                or str(alarm.get("DESCRIPTION")) != summary):
            failures.append(f"event at {start}: alarm {alarm.to_ical()!r}")
        if (event.decoded("DTSTART"), event.decoded("DTEND"), str(event.get("SUMMARY")),
                str(event.get("UID"))) != (start, end, summary, uid):
            failures.append(f"event at {start} changed with the alarm")
    if len(alarmed_events) != len(events):
        failures.append(f"{len(alarmed_events)} events with alarms, {len(events)} without")

    summaries = [summary for _, _, summary, _ in events]
    for wanted in ("Dentist, then lunch; bring the card\\s", "Früh: Kaffee ☕ mit Ärger 🙂",
                   ODD_SENT):
        if wanted not in summaries:
            failures.append(f"no event {wanted!r}")
    if not any(len(s.encode()) == 127 for s in summaries):
        failures.append("the note that fills its slot is missing")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
