// SPDX-License-Identifier: GPL-3.0-or-later
// The work that libical takes to work out the changes of a VTIMEZONE,
// told before the zone is taken. libical follows every rule of the zone's
// observances from its DTSTART, day by day for a daily rule, up to the
// year a time asks for, and a rule that never meets its day up to the
// last year it knows: the rules of one zone can keep a single time busy
// for minutes. The rules of a real zone change the clocks once a year,
// on a day of one month.
#pragma once

#include <libical/ical.h>

/* The most work (years of its rules followed, and its other changes)
   that one zone may take, and that the zones of one calendar may take
   together. */
#define ICS_ZONE_WORK_MAX 10000L
#define ICS_ZONES_WORK_MAX 100000L

/* Why the changes of vtimezone are not worked out, or null and *work the
   work they take: a rule of them repeats other than once a year on a day
   of one month, or they take more than ICS_ZONE_WORK_MAX. */
const char* IcsZoneWork(icalcomponent* vtimezone, long* work);
