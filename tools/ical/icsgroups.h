// SPDX-License-Identifier: GPL-3.0-or-later
// The parsed components of a calendar in the order of the file: its time
// zones kept, what is no event reported, and the events gathered by UID,
// so that a series is imported with the overrides of its occurrences.
// The standard sets no order for the components of a calendar: a series
// and the overrides of its occurrences wait to the end of the file for
// the others of their UID (Google Calendar writes them far apart), and
// events that name a zone not known yet for a VTIMEZONE later on.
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
       repeat, move an occurrence or name a zone not known yet, up to a
       bound, beyond which the events that waited longest are imported
       with the zones and overrides known then. With last, the calendar
       ends and everything waiting is imported, the events of each UID
       together. */
    void ImportGroup(bool last);

private:
    /* Events of one UID that wait for the VTIMEZONE of a zone they name,
       and their size in the file. */
    typedef struct Waiting {
        std::vector<IcsFileEvent> events;
        size_t bytes;
    } Waiting;

    void ImportEvents(std::vector<IcsFileEvent>* group);
    bool Waits(const std::vector<IcsFileEvent>& group) const;
    void JoinWaitingByUid();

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
