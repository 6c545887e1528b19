// SPDX-License-Identifier: GPL-3.0-or-later
// One sync carried out: the server's listing read, the plan of syncplan.h
// made and its actions done against the server and the pages, date by
// date, with the state written as it goes, so that a sync ended at any
// point leaves the next one to settle what it was doing.
#pragma once

#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/caldav/syncplan.h"
#include "tools/caldav/syncserver.h"
#include "tools/caldav/syncstate.h"

/* The planner's side: the user's pages and the state file. */
class SyncLocal {
public:
    virtual ~SyncLocal() = default;
    /* The dates from to to that have a page file or notes in the conflict
       record: 0, or -1. */
    virtual int PageDates(long from, long to, std::set<long>* dates) = 0;
    /* The page of a date (an empty one when it has no file; fileRead
       says whether it had), with the notes that the conflict record keeps
       for it. 0, or -1 when the date's file is there but cannot be read. */
    virtual int LoadPage(long date, PlanPage* page) = 0;
    /* Writes the notes that the sync changed on a date (by slot; an empty
       text empties it) over the notes of read, the page as the sync read
       it, leaving the others as the page has them now. A slot that holds
       another note by now, which the planner saved meanwhile, keeps it,
       and the sync's note goes to the conflict record instead: 0, or -1. */
    virtual int SavePage(long date, const PlanPage& read,
                         const std::map<int, std::string>& notes) = 0;
    /* Takes the notes of other writers of a date that the sync settled
       (slot, text) out of the conflict record: 0, or -1. */
    virtual int SettleConflicts(long date,
                                const std::vector<std::pair<int, std::string>>& settled) = 0;
    /* The name of a date's file, for messages. */
    virtual std::string PageName(long date) = 0;
    /* Replaces the state file: 0, or -1. */
    virtual int SaveState(const SyncState& state) = 0;
    /* Why the last of the above failed. */
    virtual std::string Error() = 0;
};

typedef struct SyncOptions {
    std::string user;
    long from, to;
    int alarm; /* minutes, or NOTE_NO_ALARM */
    int dryRun;
    int forceDelete; /* deletions the guard would refuse are carried out */
    long today;      /* DateOrder of the day of the sync: its first sync lists the calendar whole */
} SyncOptions;

/* What one sync did, for the closing line. */
typedef struct SyncCounts {
    int sent, received, deleted, emptied, conflicts;
    int left;      /* events left on the server for the dates when it ended (syncleft.h) */
    int newlyLeft; /* of those, the ones left by this sync (reported) */
    int unsynced;  /* dates that could not be read, events the server refused */
    int refused;   /* answers of the server that were refused (reported) */
} SyncCounts;

/* Where the lines go: out for the report, error for a message on
   standard error ("vorlix-admin: " and the text). */
typedef struct SyncOutput {
    FILE* out;
    void (*error)(const std::string& text);
} SyncOutput;

/* Results of RunSync. */
#define SYNC_DONE 0
#define SYNC_PARTLY 1  /* done, but a date or an event could not be synced (reported) */
#define SYNC_FAILED 2  /* a request or a write failed: what was done is recorded */
#define SYNC_REFUSED 3 /* nothing was done, for the reason reported */
#define SYNC_STOPPED 4 /* stop was set: the action in flight was finished and recorded */

/* Syncs state's calendar on server with the pages of local. state is
   the state read (its url already the server's), and is kept up to date
   in local as the sync goes. stop, when it becomes nonzero, ends the sync
   after the action in flight. */
int RunSync(SyncServer* server, SyncLocal* local, SyncState* state, const SyncOptions* options,
            const SyncOutput* output, SyncCounts* counts, const volatile sig_atomic_t* stop);
