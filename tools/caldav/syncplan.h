// SPDX-License-Identifier: GPL-3.0-or-later
// The decisions of one sync: from what the last sync agreed on, the pages
// of the dates and the server's listing, what is to be sent, received,
// deleted, emptied, kept or refused. Nothing here makes a request, reads
// or writes a file or prints; the runner (syncrun.h) carries a plan out.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/notes/page.h"
#include "tools/caldav/syncevent.h"
#include "tools/caldav/syncstate.h"

/* One event of the server's listing. read: data and info hold its text,
   which the runner fetches for every event whose ETag is not the one the
   state holds for it. refused: the server's answer for it was refused
   (caldav.h): it is there, and is neither read nor written. */
typedef struct PlanEvent {
    std::string etag;
    int gone; /* reported removed: since the state's token, or when its text was fetched */
    int read;
    std::string data;
    SyncEventInfo info;
    int refused;
} PlanEvent;

/* What the server listed. whole: every event of the dates (a calendar-
   query, with those that the changes since the state's token report
   removed), else only those changed since the state's token. complete: the
   server did not cut it short; only then does an event missing from a
   whole listing count as deleted. */
typedef struct PlanListing {
    std::map<std::string, PlanEvent> events; /* by href */
    int whole;
    int complete;
} PlanListing;

/* The page of one date. readable: 0 for a file that is there but cannot
   be read; fileRead: its file is there and was read, so that a note
   missing from it was emptied; notes by SlotOfHour; others: the notes of
   other writers that the planner's saves kept the slot's note over, from
   the conflict record of the pages. */
typedef struct PlanPage {
    int readable;
    int fileRead;
    std::string notes[PAGE_SLOTS];
    std::vector<std::string> others[PAGE_SLOTS];
} PlanPage;

typedef struct PlanInput {
    const SyncState* state;
    long from, to;                  /* DateOrder of the dates synced */
    std::map<long, PlanPage> pages; /* the dates of PlanDates; a date missing is empty */
    PlanListing listing;
    std::string user; /* the user ID, which names the notes' own events */
    int alarm;        /* minutes, or NOTE_NO_ALARM */
    int forceDelete;  /* the deletions that the guard would refuse are meant */
} PlanInput;

enum SyncActionKind {
    SYNC_SEND_NEW, /* PUT text as a new event of uid; bind the slot to it */
    SYNC_SEND,     /* PUT text over href while it has etag; binding after */
    SYNC_DELETE,   /* DELETE href while it has etag; unbind */
    SYNC_RECEIVE,  /* the note becomes text; binding after */
    SYNC_EMPTY,    /* the note is emptied; unbind */
    SYNC_COPY,     /* PUT data as a second event: a conflict's server side; without
                      data, an event of text: another writer's note of the page */
    SYNC_BIND,     /* the state only: the slot's binding becomes binding */
    SYNC_UNBIND,   /* the state only: the slot is unbound */
    SYNC_KEEP,     /* the state only: href is left on the server as it is, as kept */
    SYNC_FORGET,   /* the state only: href is no longer kept */
    SYNC_SKIP,     /* the date's page cannot be read: nothing of it is synced */
    SYNC_SETTLE,   /* the conflict record only: the slot's other note text is settled */
    SYNC_RESTORE,  /* the page only: the emptied slot takes text, another writer's note that
                      the planner's save emptied it over */
};

/* One step of a plan. key: the slot (SlotKey), or 0; date: the DateOrder
   it belongs to, which orders the plan; line: what is reported, when not
   empty (a conflict or an event left on the server). */
typedef struct SyncAction {
    int kind;
    long key;
    long date;
    std::string href, etag; /* the event and the ETag its request requires */
    std::string text;       /* the note sent or received */
    std::string data;       /* the server's calendar text, when it was read */
    std::string uid;
    int own;             /* SYNC_SEND: the event is the note's own, which --alarm gives
                            the planner's alarm when it has none */
    SyncBinding binding; /* SYNC_BIND, SYNC_RECEIVE, SYNC_SEND: the slot's binding after */
    std::string agreed;  /* SYNC_SEND, SYNC_DELETE: the digest the plan read of the event */
    SyncKept kept;       /* SYNC_KEEP: what the state keeps of the event; SYNC_FORGET:
                            what it kept, which it no longer keeps */
    int conflict;        /* line reports a conflict */
    std::string line;
} SyncAction;

typedef struct SyncPlan {
    std::vector<SyncAction> actions; /* in date order; those of one date together */
    std::string refusal;             /* when not empty, nothing is to be done, for this reason */
    int guarded;                     /* the guard's refusal: --reset or --force-delete */
} SyncPlan;

/* The dates whose pages the plan needs: those with a page file (given),
   those the state binds and those the listing puts an event on, in the
   range. */
std::set<long> PlanDates(const PlanInput* input, const std::set<long>& pageFiles);

/* The hrefs of the listing whose text must be read: those whose ETag the
   state does not hold for them. */
std::vector<std::string> PlanReads(const SyncState* state, const PlanListing* listing);

/* The events that the state keeps in a slot of the dates from to to,
   which every sync reads again to receive each whose slot is free by
   now, but those that the listing reports gone or refused, or leaves out
   of a whole and complete listing (the sync forgets them). */
std::vector<std::string> PlanLeftToRead(const SyncState* state, const PlanListing* listing,
                                        long from, long to);

/* Why an event is left on the server, as the state keeps it for
   --status; an event the page cannot hold is kept with the reason why
   (SyncEventInfo). */
#define PLAN_LEFT_BUSY "the hour holds another note"
#define PLAN_LEFT_CONFLICT "the second event of a conflict; the hour holds the planner's note"

/* What the state keeps of an event at etag, as read, left on the server
   for why. */
SyncKept PlanKept(const std::string& etag, const SyncEventInfo* info, const std::string& why);

/* Whether the server's event, as read, still says what digest agreed on
   for the slot key: it fits, lies in that slot and has that text. */
int PlanAgrees(const SyncEventInfo* info, long key, const std::string& digest);

/* The digest of what the page reads of an event (its slot, its text or
   why it does not fit), which a kept event is known by. */
std::string PlanKeptDigest(const SyncEventInfo* info);

/* The decisions of one sync. A sync that would leave a side with none of
   the notes or events that the state binds in the dates is refused
   (guarded), unless forceDelete is set or each of the deletions is known
   as one: an event the server reports removed, a note emptied on a page
   whose file was read. An event that the state keeps in a slot comes to
   the page once the slot is free; a slot emptied in the planner and
   changed on the server takes the server's text, as a conflict. */
SyncPlan PlanSync(const PlanInput* input);
