// SPDX-License-Identifier: GPL-3.0-or-later
// The budget of one whole sync: the requests it makes, the bytes of the
// answers it receives, the members those answers list and its wall time.
// Each request and answer of the CalDAV client spends of it; once one of
// its bounds is reached no request goes out any more, the sync stops as
// after a failed request (what it did is recorded) and says which bound
// it reached. Each answer has bounds of its own besides (caldav.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

/* The bounds of a sync that its command line does not change. */
#define SYNC_BUDGET_REQUESTS 20000
#define SYNC_BUDGET_MEGABYTES 1024
#define SYNC_BUDGET_MEMBERS 1000000
#define SYNC_BUDGET_MINUTES 20

typedef struct SyncBudget {
    /* The bounds. */
    long requests, megabytes, members, minutes;
    /* What was spent of them since SyncBudgetStart. */
    long requestsSpent, membersSpent;
    long long bytesSpent;
    std::chrono::steady_clock::time_point start;
    /* The bound that was reached, as SYNC_BUDGET_REACHED_*; 0 while none. */
    int reached;
} SyncBudget;

#define SYNC_BUDGET_REACHED_REQUESTS 1
#define SYNC_BUDGET_REACHED_BYTES 2
#define SYNC_BUDGET_REACHED_MEMBERS 3
#define SYNC_BUDGET_REACHED_TIME 4

/* A budget of these bounds, whose time starts now. */
SyncBudget SyncBudgetStart(long requests, long megabytes, long members, long minutes);

/* Spends one request: 0, or -1 when a bound is reached already (the
   request must not go out). The time is checked here too. */
int SyncBudgetRequest(SyncBudget* budget);

/* The seconds left of the time (at least 1 while some is left), so that a
   request in flight ends with it. */
long SyncBudgetSecondsLeft(const SyncBudget* budget);

/* Marks the time as reached when it is over: 1 then, else 0. */
int SyncBudgetTimeOver(SyncBudget* budget);

/* Spends bytes of an answer, or members of a listing: 0, or -1 when that
   passes its bound, which is then reached. */
int SyncBudgetBytes(SyncBudget* budget, size_t bytes);
int SyncBudgetMembers(SyncBudget* budget, size_t members);

/* The one line that names the bound reached, for its message. */
std::string SyncBudgetLine(const SyncBudget* budget);
