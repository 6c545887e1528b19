// SPDX-License-Identifier: GPL-3.0-or-later
// The planner's notes as iCalendar events, built with libical: one note of
// one hour row is one event, the same for export and for a calendar server.
#pragma once

#include <libical/ical.h>

#include <ctime>
#include <string>

/* alarmMinutes for an event without an alarm. */
#define NOTE_NO_ALARM (-1)

/* The earliest alarm: a week before the note. */
#define ALARM_MAX (7 * 24 * 60)

/* The UID of the note in the row of hour (8-20) on date (a date record as
   the planner holds it, tm_year of two digits) of user id:
   "YYYYMMDDTHH0000-<the ID's bytes in hex>@vorlix-admin.invalid". It is the
   same in every export, so importing an export again changes nothing. */
std::string NoteUid(const char* id, const struct tm* date, int hour);

/* The note as a new VEVENT: UID by NoteUid, DTSTAMP stamp in UTC, DTSTART
   at hour:00 and DTEND an hour later, both floating (the page holds local
   wall times), SUMMARY the note as CalendarNote gives it, as every text
   of a note's event and alarm is. With alarmMinutes >= 0 it holds a
   VALARM (ACTION:DISPLAY, TRIGGER alarmMinutes before the start, the note
   as its DESCRIPTION). The caller frees it with icalcomponent_free. */
icalcomponent* NoteEvent(const char* id, const struct tm* date, int hour, const char* note,
                         time_t stamp, int alarmMinutes);

/* A display alarm (ACTION:DISPLAY) minutes before the start of its event,
   the note as its DESCRIPTION, as NoteEvent gives one. The caller frees
   it with icalcomponent_free, or adds it to an event. */
icalcomponent* NoteAlarm(const char* note, int minutes);

/* The DTSTAMP line of an event of stamp, with its line end, as libical
   writes it. */
std::string NoteStampLine(time_t stamp);

/* Appends to out the text that libical writes for the event that NoteEvent
   makes (icalcomponent_as_ical_string_r), byte for byte, without building
   the event: a writer of many events writes each at the cost of its
   bytes. stampLine is NoteStampLine of the event's stamp, which a writer
   makes once for all the notes of one page. */
void AppendNoteEvent(std::string* out, const char* id, const struct tm* date, int hour,
                     const char* note, const std::string& stampLine, int alarmMinutes);
