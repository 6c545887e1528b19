// SPDX-License-Identifier: GPL-3.0-or-later
// The content lines of a calendar cut into its components.
#include "tools/ical/icscomponents.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "tools/ical/icsdates.h"
#include "tools/ical/icslines.h"
#include "tools/notes/notetext.h"

/* The name of a content line, up to its parameters or value. */
static std::string LineName(const char* line)
{
    return std::string(line, strcspn(line, ";:"));
}

/* The value of a content line: behind the first colon that is not inside
   a quoted parameter value. */
static const char* LineValue(const char* line)
{
    int quoted = 0;
    for (const char* c = line; *c != '\0'; c++) {
        if (*c == '"') {
            quoted = !quoted;
        } else if (*c == ':' && !quoted) {
            return c + 1;
        }
    }
    return "";
}

void IcsComponents::AddPieceLine(const char* line)
{
    pieceLines_.append(line);
    pieceLines_.push_back('\0');
}

void IcsComponents::Take(char* line, size_t number)
{
    // A byte order mark before the first line, and blank lines (which
    // libical hands on with the line feed of an LF file), are no text.
    if (number == 1 && strncmp(line, "\xEF\xBB\xBF", 3) == 0) {
        line += 3;
    }
    if (line[strspn(line, " \t\r\n")] == '\0') {
        return;
    }
    const std::string name = LineName(line);
    const int begin = strcasecmp(name.c_str(), "BEGIN") == 0;
    const int end = strcasecmp(name.c_str(), "END") == 0;
    const char* value = LineValue(line);
    if (depth_ == 0) {
        if (!begin || strcasecmp(value, "VCALENDAR") != 0) {
            refusal_->Fail(number, sawCalendar_ ? "text after the end of the calendar"
                                                : "this is no calendar: it does not begin with "
                                                  "BEGIN:VCALENDAR");
            return;
        }
        depth_ = 1;
        sawCalendar_ = true;
        calendarLine_ = number;
        return;
    }
    if (depth_ == 1) {
        if (end) {
            depth_ = 0;
            batches_->Finish();
        } else if (begin) {
            depth_ = 2;
            componentLine_ = number;
            componentBytes_ = 0;
            componentName_ = value;
            badDate_.clear();
            pieceLines_.clear();
            AddPieceLine(line);
        }
        // The calendar's own properties (VERSION, PRODID, METHOD ...) say
        // nothing about the events.
        return;
    }
    componentBytes_ += strlen(line);
    if (componentBytes_ > ICS_COMPONENT_MAX_BYTES) {
        refusal_->Fail(componentLine_, "the " + TerminalSafe(componentName_, SHOWN_TEXT_MAX) +
                                           " that begins here is larger than 1 MB");
        return;
    }
    if (depth_ == 2 && !begin && !end && badDate_.empty()) {
        badDate_ = IcsBadDate(name, value, number);
    }
    if (depth_ == 2 && end && strcasecmp(value, componentName_.c_str()) != 0) {
        refusal_->Fail(componentLine_, "the " + TerminalSafe(componentName_, SHOWN_TEXT_MAX) +
                                           " that begins here has no END:" +
                                           TerminalSafe(componentName_, SHOWN_TEXT_MAX) +
                                           ": the file is cut short");
        return;
    }
    depth_ += begin ? 1 : end ? -1 : 0;
    AddPieceLine(line);
    if (depth_ == 1) {
        batches_->Add(IcsPiece{std::move(pieceLines_), componentLine_, number, componentBytes_,
                               componentName_, badDate_, nullptr, nullptr});
        pieceLines_.clear();
    }
}

void IcsComponents::Finish(size_t lines)
{
    if (depth_ >= 2) {
        refusal_->Fail(componentLine_, "the " + TerminalSafe(componentName_, SHOWN_TEXT_MAX) +
                                           " that begins here has no END: the file is cut short");
    } else if (depth_ == 1) {
        refusal_->Fail(calendarLine_,
                       "the calendar that begins here has no END:VCALENDAR: the file is cut short");
    } else if (!sawCalendar_) {
        refusal_->Fail(lines, lines == 0 ? "this is no calendar: the file is empty"
                                         : "this is no calendar: it holds no BEGIN:VCALENDAR");
    }
}
