// SPDX-License-Identifier: GPL-3.0-or-later
// The parsing of a calendar's components by libical, spread over the
// machine's cores: the reader hands on the text of each component in
// batches, worker threads parse them, and the reader takes the parsed
// batches back strictly in the order it handed them on.
#pragma once

#include <libical/ical.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/ical/icsown.h"

/* What a thread that parses works out about a component, so that the
   reader need not go through libical's component again. */
typedef struct IcsPlan {
    icalcomponent_kind kind;
    std::string uid;
    int moves;   /* it has a RECURRENCE-ID */
    int repeats; /* it has an RRULE or an RDATE */
    /* An event that neither repeats, moves an occurrence nor names a
       zone is worked out whole: its summary, why it is skipped (at: its
       start, shown with that), or whether it lies outside the dates
       asked for, or its start in local wall time and whether it is a
       row's note; the report of what is dropped. */
    int planned;
    std::string summary, problem, at;
    int outside;
    struct icaltimetype local;
    int fitsRow;
    std::string dropped;
} IcsPlan;

/* One component of the calendar as read: its content lines (each ended
   by a zero byte) and what the reader found out about it; parsed holds
   libical's component once it is parsed, null when libical could not
   read it, and plan what the thread worked out about it. */
typedef struct IcsPiece {
    std::string lines;
    size_t line;    /* where it begins */
    size_t endLine; /* where its END line begins */
    size_t bytes;   /* its size in the file */
    std::string name;
    std::string badDate;
    IcsComponentPtr parsed;
    std::unique_ptr<IcsPlan> plan;
} IcsPiece;

/* Pieces handed on together; a batch let go frees the components and
   plans it still holds. */
typedef struct IcsBatch {
    std::vector<IcsPiece> pieces;
    size_t bytes = 0;
    bool parsed = false;
    int owner = -1; /* the thread that parsed it, -1 for the reader */
} IcsBatch;

/* Works out the plan of a parsed piece; context is the pool's. It may
   read only the piece and what context points to. */
typedef void (*IcsStudy)(IcsPiece* piece, const void* context);

/* Parses the pieces of batch in order with parser, which stays usable for
   the next batch; it is made when null and replaced after a component it
   could not read. Each parsed piece is studied. The batch's parsed flag
   is the caller's to set. */
void IcsParseBatch(IcsParserPtr* parser, IcsBatch* batch, IcsStudy study, const void* context);

/* The batches handed on and not yet taken back, parsed by up to a fixed
   number of threads, started with the first batch. The work a reader may
   hand on stays bounded by the reader, which takes the oldest batch back
   before it hands on more. */
class IcsParsePool {
public:
    IcsParsePool(IcsStudy study, const void* context) : study_(study), context_(context) {}
    IcsParsePool(const IcsParsePool&) = delete;
    IcsParsePool& operator=(const IcsParsePool&) = delete;
    /* Stops the threads; batches not taken back are freed. */
    ~IcsParsePool();

    /* Hands on batch, which the pool owns until it is taken back. The
       threads start with the first batch that is not the last one: a
       calendar of one batch is parsed by the reader alone. */
    void Submit(std::unique_ptr<IcsBatch> batch, bool last);
    /* The oldest batch handed on, once parsed: null when none is waiting,
       or when it is not parsed yet and wait is false. */
    std::unique_ptr<IcsBatch> TakeOldest(bool wait);
    /* Frees a component of a batch that owner parsed, on that thread:
       memory goes back where it was taken from, which keeps the threads
       from working on each other's heaps. Released components are handed
       to their threads with the next batch or FlushReleased; those of the
       reader (owner -1) are freed at once. */
    void Release(int owner, IcsComponentPtr component, std::unique_ptr<IcsPlan> plan);
    void FlushReleased();
    size_t Pending() const { return order_.size(); }
    size_t PendingBytes() const { return pendingBytes_; }
    /* Whether the batches are parsed by threads; when not, they are
       parsed as they are handed on. */
    bool Threaded() const { return !threads_.empty(); }

private:
    void Start();
    void Work(size_t index);

    typedef struct Spent {
        IcsComponentPtr component;
        std::unique_ptr<IcsPlan> plan;
    } Spent;

    IcsStudy study_;
    const void* context_;
    std::mutex lock_;
    std::condition_variable work_, parsed_;
    std::deque<IcsBatch*> todo_;                  /* handed on, not yet being parsed, of order_ */
    std::deque<std::unique_ptr<IcsBatch>> order_; /* handed on, not yet taken back */
    size_t pendingBytes_ = 0;
    std::vector<std::thread> threads_;
    std::vector<std::vector<Spent>> released_; /* by thread, not handed yet */
    std::vector<std::vector<Spent>> toFree_;   /* by thread, handed */
    IcsParserPtr own_;                         /* without threads */
    bool started_ = false;
    bool stop_ = false;
};
