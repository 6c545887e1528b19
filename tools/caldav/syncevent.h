// SPDX-License-Identifier: GPL-3.0-or-later
// The events of a calendar server as sync reads and writes them: whether
// an event fits an hour row of the page, and the calendar texts sync puts.
#pragma once

#include <ctime>
#include <string>

/* What a member of the collection holds, as far as the page is concerned.
   why is null when its event fits a slot, else the reason it does not. */
typedef struct SyncEventInfo {
    const char* why;
    long date;         /* DateOrder of its local start, 0 when it has none */
    long key;          /* SlotKey, when it fits */
    std::string start; /* "YYYY-MM-DD HH:MM" of its local start, for reports */
    std::string uid;
    std::string text;       /* its SUMMARY, when it fits */
    std::string title = ""; /* its SUMMARY, whether it fits or not, for reports */
} SyncEventInfo;

/* Reads the calendar text of one member: an event that starts on the hour
   from 8:00 to 20:00 of a date of the window, lasts at most an hour, does
   not recur and whose summary a slot can hold fits. Its times are read as
   import reads them (IcsEventTimes): in UTC or in the zone their TZID
   names (the object's VTIMEZONE, the system's zone data, a Windows name)
   they count in local time, floating ones as they stand. */
void ReadSyncEvent(const std::string& data, SyncEventInfo* info);

/* The calendar text of a note's event (NoteEvent) under uid, with an alarm
   alarm minutes before it unless alarm is NOTE_NO_ALARM. */
std::string SyncEventText(const std::string& user, const struct tm* date, int hour,
                          const std::string& note, int alarm, const std::string& uid);

/* The calendar text data with its event edited for a changed note: its
   SUMMARY becomes note as CalendarNote gives it, its DTSTAMP and
   LAST-MODIFIED now, its SEQUENCE one higher. own: the event is the
   note's own (NoteUid); then its alarms whose text repeated the old
   SUMMARY (as the planner's alarm does) take note, and unless alarm is
   NOTE_NO_ALARM an event without an alarm gets the note's, alarm minutes
   before it (NoteAlarm). Everything else stays as the server holds it
   (description, location, alarms, categories, attendees, unknown
   properties and parameters, the calendar's time zones), but what libical
   adds about its own parse problems, which is never sent (nor by
   SyncEventCopy). Empty when the event holds the note and any alarm asked
   for already: there is nothing to write. */
std::string SyncEventEdited(const std::string& data, const std::string& note, int own, int alarm);

/* The calendar text data as a second event: its UID gets suffix, which
   goes to uid; everything else stays. */
std::string SyncEventCopy(const std::string& data, const std::string& suffix, std::string* uid);
