// SPDX-License-Identifier: GPL-3.0-or-later
// The events that import places beside the rows.
#include "tools/admin/importbeside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/pages/files.h"
#include "storage/pages/pagenames.h"
#include "tools/admin/admin.h"
#include "tools/notes/dates.h"
#include "tools/notes/eventtext.h"
#include "tools/notes/notetext.h"

// Gathers one date's events in memory and writes them as one record when an event of another date
// arrives. Nothing follows the last date, so the caller has to call Flush after the last Place.
// Once a write has failed, failed_ stays set and Place refuses every further event.
const char* ImportBeside::Place(const struct tm* date, const PageEvent& event)
{
    // Flush comes before order_, date_ and path_ change: it writes under date_, and after a
    // failure Path still names that record.
    if (failed_ != 0 || (DateOrder(date) != order_ && Flush() != FILEIO_OK)) {
        return "the user's pages cannot be written";
    }
    if (DateOrder(date) != order_) {
        order_ = DateOrder(date);
        date_ = *date;
        char path[PAGE_PATH_SIZE];
        path_ = FormatPageEventsPath(pages_->id.c_str(), date, path, sizeof path) == 0 ? path : "";
        std::string damage;
        // A record that cannot be read is never written: that would drop
        // the events it may still hold.
        unreadable_ = ReadPageEvents(pages_, date, &events_, &damage) != FILEIO_OK;
        if (unreadable_) {
            AdminError("cannot read %s: %s; nothing placed into it", path_.c_str(),
                       damage.empty() ? strerror(errno) : damage.c_str());
        }
    }
    if (unreadable_) {
        return "its record of events cannot be read";
    }
    const char* problem = PageEventProblem(event);
    if (problem != nullptr) {
        return problem;
    }
    // Searched before the limit is checked, so a repeat on a full day still counts as already
    // there.
    for (const PageEvent& there : events_) {
        if (there == event) {
            alreadyThere_++;
            return nullptr;
        }
    }
    if (events_.size() >= PAGE_EVENTS_MAX) {
        return "its day holds as many events as a day can";
    }
    if (dryRun_) {
        std::string line = "place ";
        AppendEventLine(&line, date, event, SHOWN_TEXT_MAX);
        fwrite(line.data(), 1, line.size(), stdout);
    }
    // A dry run adds it too, so that a repeat on the loaded date is recognised.
    events_.push_back(event);
    changed_ = 1;
    placed_++;
    return nullptr;
}

int ImportBeside::Flush()
{
    if (!changed_ || dryRun_) {
        changed_ = 0;
        return FILEIO_OK;
    }
    changed_ = 0;
    if (WritePageEvents(pages_, &date_, events_) != FILEIO_OK) {
        // Place takes 0 for no failure, so an unset errno becomes EIO.
        failed_ = errno != 0 ? errno : EIO;
        return FILEIO_FAILED;
    }
    return FILEIO_OK;
}
