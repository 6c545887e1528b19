// SPDX-License-Identifier: GPL-3.0-or-later
// The parsed components of a calendar in the order of the file: its time
// zones kept, what is no event reported, and the events gathered by UID,
// so that a series is imported with the overrides of its occurrences.
// The standard sets no order for the components of a calendar: events
// that name a zone not known yet wait for a VTIMEZONE later in the file.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "tools/ical/icsevent.h"
#include "tools/ical/icsimportevent.h"
#include "tools/ical/icsparse.h"
#include "tools/ical/icsread.h"
#include "tools/ical/icsrefusal.h"

/* The last year whose times the import asks for: the window's last, and
   a day beyond it for the time zones. */
#define ICS_LAST_YEAR_ASKED 2095

class IcsGroups {
public:
    IcsGroups(IcsImport* import, IcsRefusal* refusal, IcsParsePool* pool)
        : import_(import), refusal_(refusal), pool_(pool)
    {
    }
    IcsGroups(const IcsGroups&) = delete;
    IcsGroups& operator=(const IcsGroups&) = delete;

    /* A component of the calendar, complete, that thread owner parsed;
       it is taken from the piece. */
    void Take(IcsPiece* piece, int owner);
    /* Imports the events of the UID read last, or holds them while they
       name a zone not known yet, up to a bound, beyond which the events
       that waited longest are imported with the zones known then. With
       last, the calendar ends and everything waiting is imported. */
    void ImportGroup(bool last);

private:
    /* Events of one UID that wait for the VTIMEZONE of a zone they name,
       and their size in the file. */
    typedef struct Waiting {
        std::vector<IcsFileEvent> events;
        size_t bytes;
    } Waiting;

    void ImportEvents(std::vector<IcsFileEvent>* group);
    bool NamesUnknownZone(const std::vector<IcsFileEvent>& group) const;

    IcsImport* import_;
    IcsRefusal* refusal_;
    IcsParsePool* pool_;
    IcsZones zones_{ICS_LAST_YEAR_ASKED};
    size_t zoneBytes_ = 0;
    std::vector<IcsFileEvent> group_; /* events of one UID, in file order */
    size_t groupBytes_ = 0;
    std::deque<Waiting> waiting_; /* groups waiting for a zone, oldest first */
    size_t waitingBytes_ = 0;
    long steps_ = 0; /* of the series followed so far */
};
