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
    std::string text; /* its SUMMARY, when it fits */
} SyncEventInfo;

/* Reads the calendar text of one member: an event that starts on the hour
   from 8:00 to 20:00 of a date of the window, lasts at most an hour, does
   not recur and whose summary a slot can hold fits. A start in UTC counts
   in local time, a floating one or one of a named zone as it stands, as
   import takes them. */
void ReadSyncEvent(const std::string& data, SyncEventInfo* info);

/* The calendar text of a note's event (NoteEvent) under uid, with an alarm
   alarm minutes before it unless alarm is NOTE_NO_ALARM. */
std::string SyncEventText(const struct tm* date, int hour, const std::string& note, int alarm,
                          const std::string& uid);

/* The calendar text data with its event's SUMMARY replaced by note. */
std::string SyncEventRetitled(const std::string& data, const std::string& note);

/* The calendar text data as a second event: its UID gets suffix, which
   goes to uid; everything else stays. */
std::string SyncEventCopy(const std::string& data, const std::string& suffix, std::string* uid);
