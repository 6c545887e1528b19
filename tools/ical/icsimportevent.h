// SPDX-License-Identifier: GPL-3.0-or-later
// One event of a calendar imported: skipped with a report when it cannot
// be placed at all, placed as one occurrence (a single event, or one
// moved by an override), or as the occurrences of its series.
#pragma once

#include <libical/ical.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/ical/icsevent.h"
#include "tools/ical/icsown.h"
#include "tools/ical/icsparse.h"
#include "tools/ical/icsplace.h"
#include "tools/ical/icsread.h"

/* An event as the file gives it: libical's component, the line where it
   begins, why its dates are no real dates, if they are not, what the
   thread that parsed it worked out, and that thread. */
typedef struct IcsFileEvent {
    IcsComponentPtr event;
    size_t line;
    std::string badDate;
    std::unique_ptr<IcsPlan> plan;
    int owner;
} IcsFileEvent;

/* Why the event of e cannot be placed at all, from its own properties,
   or ""; fills the zone and length of e and the event's start. */
std::string IcsEventProblem(const IcsZones& zones, icaltimezone* localZone, IcsPlacing* e,
                            struct icaltimetype* start);

/* Imports item, with the overrides of its occurrences among the events
   of its UID, with the zones of the file; withSeries: the events hold the
   series of an override, which places an override of this and the
   following occurrences; fileSteps as for IcsPrepareRules. */
void IcsImportEvent(IcsImport* import, const IcsZones& zones, long* fileSteps,
                    const IcsFileEvent& item, const std::vector<const IcsFileEvent*>& overrides,
                    bool withSeries);
