// SPDX-License-Identifier: GPL-3.0-or-later
// The content lines of a calendar cut into its components: the file holds
// one calendar, from BEGIN:VCALENDAR to its END; each component in it
// ends with the END of its own name and holds at most 1 MB, and the dates
// of its lines are checked. Each component read whole is handed on.
#pragma once

#include <cstddef>
#include <string>

#include "tools/ical/icsbatches.h"
#include "tools/ical/icsrefusal.h"

class IcsComponents {
public:
    IcsComponents(IcsRefusal* refusal, IcsBatches* batches) : refusal_(refusal), batches_(batches)
    {
    }
    IcsComponents(const IcsComponents&) = delete;
    IcsComponents& operator=(const IcsComponents&) = delete;

    /* One content line of the file, beginning at physical line number. */
    void Take(char* line, size_t number);
    /* The file ends after lines physical lines: it is refused when it
       holds no calendar or is cut short. */
    void Finish(size_t lines);

private:
    void AddPieceLine(const char* line);

    IcsRefusal* refusal_;
    IcsBatches* batches_;
    /* Where the lines stand: 0 outside a calendar, 1 in one, 2 and more
       inside its components. */
    int depth_ = 0;
    bool sawCalendar_ = false;
    size_t calendarLine_ = 0;
    /* The component being read. */
    size_t componentLine_ = 0;
    size_t componentBytes_ = 0;
    std::string componentName_;
    std::string badDate_;
    std::string pieceLines_;
};
