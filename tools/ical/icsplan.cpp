// SPDX-License-Identifier: GPL-3.0-or-later
// What a thread that parses works out about a component.
#include "tools/ical/icsplan.h"

#include <memory>
#include <string>

#include "tools/ical/icsbeside.h"
#include "tools/ical/icsimportevent.h"
#include "tools/ical/icsplace.h"
#include "tools/ical/icsread.h"
#include "tools/ical/icsreport.h"

// Works out what one component and the import's settings can tell by themselves, on whichever
// thread parsed it. IcsStudyPiece notes the kind and UID first; an event that neither moves nor
// repeats, and in which IcsNamesZone finds no TZID, goes on to a problem, an outside mark or a
// local start. The import is only read, since threads share it, and results go into piece->plan.
bool IcsNamesZone(icalcomponent* event, const IcsZones* known)
{
    static const icalproperty_kind dated[] = {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY,
                                              ICAL_RECURRENCEID_PROPERTY, ICAL_EXDATE_PROPERTY,
                                              ICAL_RDATE_PROPERTY};
    for (icalproperty_kind kind : dated) {
        for (icalproperty* p = icalcomponent_get_first_property(event, kind); p != nullptr;
             p = icalcomponent_get_next_property(event, kind)) {
            icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
            // With known null any TZID counts, which is how IcsStudyPiece asks, having no table of
            // the file's zones.
            if (tzid != nullptr && icalparameter_get_tzid(tzid) != nullptr &&
                (known == nullptr || known->Find(icalparameter_get_tzid(tzid)) == nullptr)) {
                return true;
            }
        }
    }
    return false;
}

void IcsStudyPiece(IcsPiece* piece, const void* context)
{
    static const IcsZones noZones;
    const IcsImport* import = static_cast<const IcsImport*>(context);
    icalcomponent* c = piece->parsed.get();
    // The plan starts zeroed, so planned, outside and fitsRow read 0 after each early return
    // below.
    piece->plan = std::make_unique<IcsPlan>();
    IcsPlan* plan = piece->plan.get();
    plan->kind = icalcomponent_isa(c);
    const char* uid = icalcomponent_get_uid(c);
    plan->uid = uid != nullptr ? uid : "";
    if (plan->kind != ICAL_VEVENT_COMPONENT) {
        return;
    }
    plan->moves = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr;
    plan->repeats = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY) != nullptr ||
                    icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr;
    if (plan->moves || plan->repeats || IcsNamesZone(c, nullptr)) {
        return;
    }
    plan->planned = 1;
    const char* summary = icalcomponent_get_summary(c);
    plan->summary = summary != nullptr ? summary : "";
    // The import is left null here, so e must not reach IcsPlaceRow or IcsSkipOccurrence, which go
    // through it.
    IcsPlacing e = {nullptr, c, piece->line, plan->summary};
    struct icaltimetype start = icaltime_null_time();
    plan->problem = piece->badDate.empty() ? IcsEventProblem(noZones, import->zone, &e, &start)
                                           : piece->badDate;
    if (!plan->problem.empty()) {
        // When badDate is the problem, start is still null and at stays empty, as it does for a
        // date without a time.
        if (!icaltime_is_null_time(start) && !start.is_date) {
            plan->at = IcsDateText(IcsLocalOf(start, e.zone, import->zone));
        }
        return;
    }
    if (import->rangeGiven && !IcsInRange(import, IcsLocalOf(start, e.zone, import->zone))) {
        plan->outside = 1;
        return;
    }
    plan->local = IcsLocalOf(start, e.zone, import->zone);
    plan->fitsRow = IcsFitsRow(plan->local, e.seconds);
    plan->dropped = IcsDroppedText(c);
}
