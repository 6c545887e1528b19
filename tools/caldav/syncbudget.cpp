// SPDX-License-Identifier: GPL-3.0-or-later
// The budget of one whole sync.
#include "tools/caldav/syncbudget.h"

// Counts what a sync spends against its four bounds and keeps in reached the first one found to be
// hit. Code here sets reached only while it is 0, so the message names the bound that came first.
// From then on SyncBudgetRequest refuses. Bytes and members are added before they are compared, so
// their counts can end above the bound, while requestsSpent stops at its own.
SyncBudget SyncBudgetStart(long requests, long megabytes, long members, long minutes)
{
    return SyncBudget{
        requests, megabytes, members, minutes, 0, 0, 0, std::chrono::steady_clock::now(), 0};
}

static long SecondsSpent(const SyncBudget* budget)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - budget->start)
                                 .count());
}

int SyncBudgetTimeOver(SyncBudget* budget)
{
    // Whole seconds are compared: 20 minutes are over at 1200, and 1199.9 still counts as 1199.
    // When another bound was reached first, it stays and the result is 0 however late it is.
    if (budget->reached == 0 && SecondsSpent(budget) >= budget->minutes * 60) {
        budget->reached = SYNC_BUDGET_REACHED_TIME;
    }
    return budget->reached == SYNC_BUDGET_REACHED_TIME;
}

long SyncBudgetSecondsLeft(const SyncBudget* budget)
{
    const long left = budget->minutes * 60 - SecondsSpent(budget);
    // Gives 1 even once the time is over, because libcurl takes a timeout of 0 as none at all.
    return left > 1 ? left : 1;
}

int SyncBudgetRequest(SyncBudget* budget)
{
    // The time goes first, so it is the bound named when the requests run out as well.
    SyncBudgetTimeOver(budget);
    if (budget->reached == 0 && budget->requestsSpent >= budget->requests) {
        budget->reached = SYNC_BUDGET_REACHED_REQUESTS;
    }
    if (budget->reached != 0) {
        return -1;
    }
    budget->requestsSpent++;
    return 0;
}

int SyncBudgetBytes(SyncBudget* budget, size_t bytes)
{
    budget->bytesSpent += static_cast<long long>(bytes);
    // The bound itself still passes: with 1 megabyte, 1048576 bytes give 0 and 1048577 give -1.
    // The LL keeps the product from overflowing where long has 32 bits.
    if (budget->bytesSpent > budget->megabytes * 1024LL * 1024) {
        budget->reached = budget->reached != 0 ? budget->reached : SYNC_BUDGET_REACHED_BYTES;
        return -1;
    }
    return 0;
}

int SyncBudgetMembers(SyncBudget* budget, size_t members)
{
    budget->membersSpent += static_cast<long>(members);
    if (budget->membersSpent > budget->members) {
        budget->reached = budget->reached != 0 ? budget->reached : SYNC_BUDGET_REACHED_MEMBERS;
        return -1;
    }
    return 0;
}

/* "1 request", "2 requests". */
static std::string Counted(long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string SyncBudgetLine(const SyncBudget* budget)
{
    std::string bound;
    switch (budget->reached) {
    case SYNC_BUDGET_REACHED_REQUESTS:
        bound = Counted(budget->requests, "request", "requests") + " (--max-requests)";
        break;
    case SYNC_BUDGET_REACHED_BYTES:
        bound = std::to_string(budget->megabytes) + " MB received (--max-megabytes)";
        break;
    case SYNC_BUDGET_REACHED_MEMBERS:
        bound = Counted(budget->members, "event", "events") + " listed (--max-members)";
        break;
    // Takes 0 as well as the time, so the line holds only after a bound was reached.
    default:
        bound = Counted(budget->minutes, "minute", "minutes") + " (--max-minutes)";
        break;
    }
    return "the sync reached its bound of " + bound +
           ": what it did is recorded, and the next sync goes on from there";
}
