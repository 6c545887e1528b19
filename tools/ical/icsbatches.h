// SPDX-License-Identifier: GPL-3.0-or-later
// The components read, handed on to be parsed in batches and taken back
// parsed in the order of the file. What is handed on and not yet taken
// back stays bounded: the oldest batch is waited for beyond a bound.
#pragma once

#include <memory>

#include "tools/ical/icsgroups.h"
#include "tools/ical/icsparse.h"
#include "tools/ical/icsrefusal.h"

class IcsBatches {
public:
    IcsBatches(IcsParsePool* pool, IcsGroups* groups, IcsRefusal* refusal)
        : pool_(pool), groups_(groups), refusal_(refusal)
    {
    }
    IcsBatches(const IcsBatches&) = delete;
    IcsBatches& operator=(const IcsBatches&) = delete;

    /* A component read to its end, to be parsed. */
    void Add(IcsPiece piece);
    /* The calendar ends: every batch is taken back and, unless the file
       is refused, every event held is imported. */
    void Finish();

private:
    void HandOn(bool last);
    bool TakeBack(bool wait);

    IcsParsePool* pool_;
    IcsGroups* groups_;
    IcsRefusal* refusal_;
    std::unique_ptr<IcsBatch> batch_; /* being filled */
};
