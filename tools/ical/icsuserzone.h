// SPDX-License-Identifier: GPL-3.0-or-later
// The user's time zone, which the planner's own events carry so that a
// calendar of another zone shows a note at its moment: TZ, else the zone
// that /etc/localtime names, where the system's zone data knows it.
// Without one they float, as the page's wall times do.
#pragma once

#include <libical/ical.h>

/* The user's zone: TZ (a zone name, with or without a leading ':', or a
   path into the zone data), else the name of the zone file that
   /etc/localtime links to; null when neither names a zone of the system's
   data. */
icaltimezone* IcsUserZone(void);

/* Puts the floating DTSTART and DTEND of event, a VEVENT of calendar,
   into zone under its IANA name, and the zone's VTIMEZONE, under that
   name, into calendar; times of UTC are written as such. */
void IcsPutInZone(icalcomponent* calendar, icalcomponent* event, icaltimezone* zone);
