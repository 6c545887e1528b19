// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences that no hour row holds as a note (off the hour, shorter
// or longer than an hour, outside the rows' hours, of whole days) placed
// into the record of events of each date they take, through the import's
// placeEvent call, with the identity of their event.
#pragma once

#include <libical/ical.h>

#include <string>

#include "tools/ical/icsplace.h"

/* Whether an occurrence that begins at local wall time and lasts seconds
   is the note of an hour row: it begins on the hour of a row and lasts an
   hour, or gives no length. */
int IcsFitsRow(struct icaltimetype local, long seconds);

/* The local wall time at which an occurrence that begins at start (a time
   of zone) ends. */
struct icaltimetype IcsLocalEnd(struct icaltimetype start, icaltimezone* zone, long seconds,
                                icaltimezone* localZone);

/* The text that names an occurrence beginning at at (a time of zone) in
   a record of events: its moment in UTC ("20270104T083000Z"), its wall
   time when it floats, its date for a date. */
std::string IcsOccurrenceId(struct icaltimetype at, icaltimezone* zone);

/* The UID of event as a record of events keeps it: its own, cut to the
   bytes the record holds, or one made of the file's line where it has
   none. */
std::string IcsRecordUid(icalcomponent* event, size_t line);

/* Places an occurrence from local to end (local wall times) into the
   record of each date it takes, as occurrence recurrenceId ("" for a
   single event), with flags of a PageEvent. */
void IcsPlaceBeside(IcsPlacing* e, struct icaltimetype local, struct icaltimetype end,
                    const std::string& recurrenceId, int flags);

/* Places an event of whole days (a DTSTART of a date) on each of its
   dates: to its DTEND, for its DURATION, or the one day. */
void IcsPlaceWholeDays(IcsPlacing* e);
