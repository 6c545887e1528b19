// SPDX-License-Identifier: GPL-3.0-or-later
// The events that import places beside the rows: into the record of
// events of each date, one date loaded at a time, never over a record
// that cannot be read, and never twice.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "storage/pages/pageevents.h"
#include "storage/pages/pagestore.h"

class ImportBeside {
public:
    /* dryRun: only print what would be placed. */
    ImportBeside(PageStore* pages, int dryRun) : pages_(pages), dryRun_(dryRun) {}

    /* Places event on date: null when it is in the record afterwards, or
       why not. */
    const char* Place(const struct tm* date, const PageEvent& event);

    /* Writes the loaded record when it changed: FILEIO_OK, or
       FILEIO_FAILED (errno) for the record of Path. */
    int Flush();

    /* The errno of a write that failed, 0 while none did. */
    int Failed() const { return failed_; }
    const std::string& Path() const { return path_; }
    long Placed() const { return placed_; }
    long AlreadyThere() const { return alreadyThere_; }

private:
    PageStore* pages_;
    int dryRun_;
    long order_ = 0; /* DateOrder of the loaded record, 0 for none */
    struct tm date_ = {};
    std::vector<PageEvent> events_;
    int changed_ = 0;
    int unreadable_ = 0;
    int failed_ = 0;
    std::string path_;
    long placed_ = 0, alreadyThere_ = 0;
};
