// SPDX-License-Identifier: GPL-3.0-or-later
// The components read, handed on to be parsed in batches.
#include "tools/ical/icsbatches.h"

#include <string>
#include <utility>

/* The components handed on to be parsed together, and the most handed on
   and not yet taken back, in bytes of the file and in batches. */
#define BATCH_BYTES (64 * 1024)
#define PENDING_MAX_BYTES (4 * 1024 * 1024)
#define PENDING_MAX_BATCHES 16

void IcsBatches::Add(IcsPiece piece)
{
    if (batch_ == nullptr) {
        batch_ = std::make_unique<IcsBatch>();
    }
    batch_->bytes += piece.bytes;
    batch_->pieces.push_back(std::move(piece));
    if (batch_->bytes >= BATCH_BYTES) {
        HandOn(false);
    }
}

void IcsBatches::Finish()
{
    HandOn(true);
    if (!refusal_->Stopped()) {
        groups_->ImportGroup(true);
    }
}

/* Takes the parsed components of the batch handed on longest ago, in file
   order, once parsed (or with wait, when it is parsed): false when it is
   not there. After a failure they are only freed. */
bool IcsBatches::TakeBack(bool wait)
{
    std::unique_ptr<IcsBatch> batch = pool_->TakeOldest(wait);
    if (batch == nullptr) {
        return false;
    }
    for (IcsPiece& piece : batch->pieces) {
        if (refusal_->EventFailed()) {
            break;
        }
        if (piece.parsed == nullptr) {
            refusal_->FailEvent(piece.endLine, "the component that begins at line " +
                                                   std::to_string(piece.line) + " cannot be read");
            break;
        }
        groups_->Take(&piece, batch->owner);
    }
    return true;
}

/* Hands on the batch being filled; with last, the calendar ends there and
   every batch is taken back. */
void IcsBatches::HandOn(bool last)
{
    if (batch_ != nullptr) {
        const bool alone = last && pool_->Pending() == 0;
        pool_->Submit(std::move(batch_), alone);
    }
    while (TakeBack(last || pool_->Pending() > PENDING_MAX_BATCHES ||
                    pool_->PendingBytes() > PENDING_MAX_BYTES)) {
    }
}
