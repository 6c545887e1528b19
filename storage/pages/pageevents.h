// SPDX-License-Identifier: GPL-3.0-or-later
// The events of a date that are no note of its page: a calendar's event
// off the hour, shorter or longer than an hour, or of the whole day, as
// the import and the sync placed it, for the planner to show beside the
// notes. One small file a date beside its page file, written atomically
// under the lock of the user folder, scrambled with the key of the pages,
// and checked whole on every read: a damaged record is reported, never
// taken in part.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "storage/pages/pageformat.h"
#include "storage/pages/pagestore.h"

/* The bounds of a record: its events, and the bytes of their fields. */
#define PAGE_EVENTS_MAX 64
#define PAGE_EVENT_UID_MAX 255
#define PAGE_EVENT_RID_MAX 63
#define PAGE_EVENT_SUMMARY_MAX 1023

/* The most bytes a record holds. */
#define PAGE_EVENTS_FILE_MAX \
    (5 + PAGE_EVENTS_MAX * (9 + PAGE_EVENT_UID_MAX + PAGE_EVENT_RID_MAX + PAGE_EVENT_SUMMARY_MAX))

/* The minutes of a day. */
#define PAGE_DAY_MINUTES 1440

/* An event of the whole day (start 0, end PAGE_DAY_MINUTES). */
#define PAGE_EVENT_ALL_DAY 1
/* An event that the calendar server holds, placed by the sync; the others
   are the import's. */
#define PAGE_EVENT_SERVER 2

/* One event on one date: an event of several days is on each of them,
   with the part of the date it takes. */
typedef struct PageEvent {
    int start = 0; /* minutes from midnight, 0-1439 */
    int end = 0;   /* start-1440 */
    int flags = 0;
    std::string uid;          /* the event's UID, 1-255 bytes */
    std::string recurrenceId; /* the occurrence's RECURRENCE-ID, "" for a single event */
    std::string summary;      /* its text, UTF-8, up to 1023 bytes */
    bool operator==(const PageEvent&) const = default;
} PageEvent;

/* Reads the record of date (a two-digit tm_year) into events, in the
   order written: FILEIO_OK (none when there is no record) or
   FILEIO_FAILED (none; errno tells why, EBADMSG for bytes that are no
   record, and then *damage, when given, says what is wrong). */
int ReadPageEvents(PageStore* store, const struct tm* date, std::vector<PageEvent>* events,
                   std::string* damage = nullptr);

/* Replaces the record of date with events, sorted (all-day events first,
   then by start, end, UID and occurrence), under the lock of the user
   folder, or hands it to the store's writer; none removes it. FILEIO_OK,
   or FILEIO_FAILED (errno; EINVAL for an event out of bounds) with the
   record as it was. */
int WritePageEvents(PageStore* store, const struct tm* date, std::vector<PageEvent> events);

/* Fills events from the size bytes of a record: 0, or -1 with events
   empty and why filled (the first fault, "entry 3: start 1500 out of
   range 0-1439") when they are no whole record. */
int DecodePageEvents(const unsigned char* data, size_t size, const PageKey& key,
                     std::vector<PageEvent>* events, std::string* why);

/* The bytes of a record of events, each within the bounds. */
std::vector<unsigned char> EncodePageEvents(const std::vector<PageEvent>& events,
                                            const PageKey& key);

/* Why event cannot be kept in a record, or null. */
const char* PageEventProblem(const PageEvent& event);

/* The bytes of a record, scrambled with from, scrambled with to instead,
   in place. */
void RekeyPageEvents(const PageKey& from, const PageKey& to, unsigned char* data, size_t size);
