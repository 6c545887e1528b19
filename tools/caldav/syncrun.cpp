// SPDX-License-Identifier: GPL-3.0-or-later
// The actions of a plan, carried out one date at a time: before a date's
// requests the state records the text each of them carries (so that a
// sync ended in the middle is settled by the next one), then the requests
// are made, the page is written, and the state records what was done.
#include "tools/caldav/syncrun.h"

#include <sodium.h>

#include <map>
#include <vector>

#include "tools/caldav/syncleft.h"
#include "tools/caldav/synctoken.h"
#include "tools/ical/ics.h"
#include "tools/notes/dates.h"
#include "tools/notes/notetext.h"

/* Fresh: an answer for the event that says nothing of it. */
#define FRESH_UNREAD 2

/* Send: the event held the note and its alarm already, and nothing was
   written. */
#define SENT_ALREADY 2

/* Copy: the name is another event's. */
#define COPY_NAME_TAKEN 2

/* A new event whose name the server holds already tries this many other
   names. */
#define NEW_NAME_TRIES 3

/* Floating times may lie a day either side of UTC. */
#define LISTING_DAYS_BEFORE 1
#define LISTING_DAYS_AFTER 2

namespace {

class Runner {
public:
    Runner(SyncServer* server, SyncLocal* local, SyncState* state, const SyncOptions* options,
           const SyncOutput* output, SyncCounts* counts, const volatile sig_atomic_t* stop)
        : server_(server), local_(local), state_(state), options_(options), output_(output),
          counts_(counts), stop_(stop)
    {
    }
    int Run();

private:
    SyncServer* server_;
    SyncLocal* local_;
    SyncState* state_;
    const SyncOptions* options_;
    const SyncOutput* output_;
    SyncCounts* counts_;
    const volatile sig_atomic_t* stop_;
    PlanInput input_{};
    std::string token_; /* the token after the listing */
    int offersSync_ = 0;
    int listed_ = 0; /* the calendar was listed whole */
    int failed_ = 0; /* a request or write failed: the sync ends */
    int partly_ = 0;
    SyncState begun_{}; /* the state as the sync began */
    int finished_ = 0;  /* the token and its dates are the sync's own */
    std::vector<std::pair<int, std::string>> settled_; /* of the date: slot, other note */

    int List();
    int ChangesBelieved(const std::string& reported, DavListing* found);
    void Removed(const DavListing& since, std::set<std::string>* removed);
    int Read();
    int LoadPages();
    int Save();
    int DoDate(const std::vector<const SyncAction*>& actions);
    void Journal(const std::vector<const SyncAction*>& actions);
    int Do(const SyncAction& action, PlanPage* page, std::map<int, std::string>* changed,
           std::vector<std::pair<long, const SyncBinding*>>* afterPage, SyncBinding* made);
    int Send(const SyncAction& action, SyncBinding* made);
    int SendNew(const SyncAction& action, SyncBinding* made);
    int BoundElsewhere(const std::string& href, long key) const;
    int Delete(const SyncAction& action);
    int Copy(const SyncAction& action);
    int CopyNamed(const SyncAction& action, const std::string& suffix);
    int Fresh(const std::string& href, DavResource* found, SyncEventInfo* info);
    int EtagAfterPut(const std::string& href, std::string* etag);
    void Say(const char* what, long key, const std::string& text);
    void Report(const SyncAction& action);
    void Unsynced(long key, const std::string& why);
    void ChangedMeanwhile(long key);
    void SkipOwnWrites();
    void SayRefused(const DavListing& listing);
};

std::string SlotName(long key)
{
    char text[32];
    const long order = SlotKeyDate(key);
    snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02d:00", order / 10000, order / 100 % 100,
             order % 100, SlotKeyHour(key));
    return text;
}

long AddDays(long order, int days)
{
    const struct tm date = DateOfOrder(order);
    struct tm next;
    return DateAfter(&date, days, &next) ? DateOrder(&next) : order;
}

void Runner::Say(const char* what, long key, const std::string& text)
{
    fprintf(output_->out, "%-8s %s  %s\n", what, SlotName(key).c_str(),
            PrintableNote(text).c_str());
}

/* The line of a conflict or of an event left on the server. */
void Runner::Report(const SyncAction& action)
{
    if (action.line.empty()) {
        return;
    }
    if (action.conflict) {
        fprintf(output_->out, "conflict %s  %s\n", SlotName(action.key).c_str(),
                action.line.c_str());
        counts_->conflicts++;
    } else {
        fprintf(output_->out, "leave    %s\n", action.line.c_str());
        counts_->newlyLeft++;
    }
}

/* An event that could not be written this time: reported, and tried
   again by the next sync. */
void Runner::Unsynced(long key, const std::string& why)
{
    output_->error("not synced: " + SlotName(key) + ": " + why);
    counts_->unsynced++;
    partly_ = 1;
}

/* An event that changed between the listing and its request. */
void Runner::ChangedMeanwhile(long key)
{
    fprintf(output_->out,
            "conflict %s  changed on the server during this sync; the next sync "
            "settles it\n",
            SlotName(key).c_str());
    counts_->conflicts++;
}

/* The changes since the state's token, when the server gives them and
   the collection's token, reported, agrees with its answer: DAV_OK,
   DAV_TOKEN_INVALID when the server no longer knows the token or its
   answer is not believed, else DAV_FAILED. */
int Runner::ChangesBelieved(const std::string& reported, DavListing* found)
{
    if (SyncTokenBefore(reported, state_->token)) {
        return DAV_TOKEN_INVALID; /* the calendar's token went back: it was made again */
    }
    const int result = server_->ChangesSince(state_->token, found);
    if (result != DAV_OK || SyncTokenBelieved(state_->token, reported, found->syncToken)) {
        return result;
    }
    output_->error("the server's changes since the last sync do not agree with the calendar's "
                   "sync token: the calendar is listed instead");
    return DAV_TOKEN_INVALID;
}

/* The members that changed since the last sync, or all of them: all on
   the first sync of a day, or of other dates than the last sync's. */
int Runner::List()
{
    DavCollection collection;
    if (server_->Describe(&collection) != DAV_OK) {
        output_->error(server_->Error());
        return -1;
    }
    offersSync_ = collection.offersSync;
    token_ = collection.syncToken;
    PlanListing* listing = &input_.listing;
    listing->whole = 1;
    listing->complete = 1;
    DavListing found{};
    const int sameRange = state_->from == options_->from && state_->to == options_->to;
    const int tokenKnown = collection.offersSync && !state_->token.empty();
    const int listAll = !sameRange || state_->listed != options_->today;
    int full = !tokenKnown || listAll;
    std::set<std::string> removed;
    if (tokenKnown && collection.syncToken != state_->token) {
        const int result = ChangesBelieved(collection.syncToken, &found);
        if (result == DAV_OK && !full) {
            listing->whole = 0;
            listing->complete = found.complete;
            token_ = found.syncToken;
        } else if (result == DAV_OK) {
            Removed(found, &removed);
        } else if (result != DAV_TOKEN_INVALID && !full) {
            // The listing of the dates shows the same, only more slowly.
            output_->error(server_->Error() + "; the calendar is listed instead");
        }
        full = full || result != DAV_OK;
    } else if (!full) {
        listing->whole = 0; /* nothing changed since the token */
    }
    listed_ = full;
    if (full) {
        char start[32], end[32];
        snprintf(start, sizeof start, "%08ldT000000Z",
                 AddDays(options_->from, -LISTING_DAYS_BEFORE));
        snprintf(end, sizeof end, "%08ldT000000Z", AddDays(options_->to, LISTING_DAYS_AFTER));
        const int first = state_->slots.empty() && state_->kept.empty();
        found = DavListing{};
        if (server_->QueryRange(start, end, first, &found) != DAV_OK) {
            output_->error(server_->Error());
            return -1;
        }
        listing->complete = found.complete;
    }
    SayRefused(found);
    if (!listing->complete) {
        output_->error("the server cut its listing of the calendar short: no event is taken for "
                       "deleted in this sync, and the next sync looks again");
    }
    for (const DavResource& resource : found.members) {
        listing->events[resource.href] = PlanEvent{
            resource.etag, resource.gone, 0, resource.data, {}, !resource.refused.empty()};
    }
    for (const std::string& href : removed) {
        listing->events.emplace(href, PlanEvent{"", 1, 0, "", {}, 0}); /* unless there again */
    }
    return 0;
}

/* A whole listing by choice: the changes since the state's token, where
   the server still knows it, tell which events it removed, which the
   guard takes for deletions (without them, the events missing from the
   listing are not known as deleted). */
void Runner::Removed(const DavListing& since, std::set<std::string>* removed)
{
    for (const DavResource& resource : since.members) {
        if (resource.gone && resource.refused.empty()) {
            removed->insert(resource.href);
        }
    }
}

/* Reports the answers of the server that were refused; their events are
   left as they are. */
void Runner::SayRefused(const DavListing& listing)
{
    for (const std::string& line : listing.refused) {
        output_->error("refused from the server: " + line);
        counts_->refused++;
    }
}

/* Reads the events whose ETag the state does not hold. */
int Runner::Read()
{
    PlanListing* listing = &input_.listing;
    // Text that came with the listing is read where the state does not
    // know the event as it is.
    const std::vector<std::string> unknown = PlanReads(state_, listing);
    std::set<std::string> wanted(unknown.begin(), unknown.end());
    // The events left in a slot are read again, listed or not.
    for (const std::string& href : PlanLeftToRead(state_, listing, options_->from, options_->to)) {
        listing->events.emplace(href, PlanEvent{state_->kept.at(href).etag, 0, 0, "", {}, 0});
        wanted.insert(href);
    }
    std::vector<std::string> fetch;
    for (auto& [href, event] : listing->events) {
        if (wanted.count(href) == 0) {
            event.data.clear();
        } else if (!event.data.empty()) {
            event.read = 1;
        } else {
            fetch.push_back(href);
        }
    }
    if (!fetch.empty()) {
        DavListing found{};
        if (server_->Fetch(fetch, &found) != DAV_OK) {
            output_->error(server_->Error());
            return -1;
        }
        SayRefused(found);
        std::map<std::string, const DavResource*> byHref;
        for (const DavResource& resource : found.members) {
            byHref[resource.href] = &resource;
        }
        for (const std::string& href : fetch) {
            PlanEvent& event = listing->events[href];
            auto fetched = byHref.find(href);
            if (fetched == byHref.end()) {
                // Removed between the listing and the fetch, or left out
                // of an answer cut short.
                event.gone = found.complete;
                event.refused = !found.complete;
            } else if (fetched->second->gone || !fetched->second->refused.empty()) {
                event.gone = fetched->second->gone;
                event.refused = !fetched->second->refused.empty();
            } else {
                event.etag = fetched->second->etag;
                event.data = fetched->second->data;
                event.read = 1;
            }
        }
    }
    for (auto& [href, event] : listing->events) {
        if (event.read) {
            ReadSyncEvent(event.data, &event.info);
        }
    }
    return 0;
}

int Runner::LoadPages()
{
    std::set<long> files;
    if (local_->PageDates(options_->from, options_->to, &files) != 0) {
        output_->error(local_->Error());
        return -1;
    }
    for (long date : PlanDates(&input_, files)) {
        PlanPage page{};
        page.readable = local_->LoadPage(date, &page) == 0;
        input_.pages[date] = page;
    }
    return 0;
}

int Runner::Save()
{
    // A state that moved on from the one of its token before the sync's
    // end names no dates for it: the next sync lists the calendar whole
    // (a server whose tokens are digests of the calendar gives the old
    // token again once what changed since comes back as it was).
    if (!options_->dryRun && !finished_ && !(*state_ == begun_)) {
        state_->from = state_->to = 0;
    }
    if (options_->dryRun || local_->SaveState(*state_) == 0) {
        return 0;
    }
    output_->error(local_->Error());
    failed_ = 1;
    return -1;
}

/* Records in the state, before the date's requests, the text that each
   carries, so that the next sync knows what a sync that ended early may
   have done. */
void Runner::Journal(const std::vector<const SyncAction*>& actions)
{
    int any = 0;
    for (const SyncAction* action : actions) {
        SyncBinding* binding = nullptr;
        auto old = state_->slots.find(action->key);
        switch (action->kind) {
        case SYNC_SEND_NEW:
            state_->slots[action->key] = SyncBinding{
                server_->MemberHref(action->uid), action->uid, "", "", options_->alarm, "", 1};
            binding = &state_->slots[action->key];
            break;
        case SYNC_SEND:
        case SYNC_DELETE:
        case SYNC_RECEIVE:
        case SYNC_EMPTY:
            if (old == state_->slots.end()) {
                // A note received into an unbound slot.
                state_->slots[action->key] = SyncBinding{
                    action->binding.href, action->binding.uid, "", "", NOTE_NO_ALARM, "", 0};
                old = state_->slots.find(action->key);
            }
            binding = &old->second;
            break;
        default:
            continue;
        }
        const int toServer = action->kind == SYNC_SEND_NEW || action->kind == SYNC_SEND ||
                             action->kind == SYNC_DELETE;
        binding->pending = SyncNoteDigest(
            action->kind == SYNC_DELETE || action->kind == SYNC_EMPTY ? "" : action->text);
        binding->toServer = toServer;
        any = 1;
    }
    if (any) {
        Save();
    }
}

/* The event at href as the server has it now. 1 when it is there, 0 when
   it is gone, FRESH_UNREAD when the answer was refused or cut short, -1
   when the request failed. */
int Runner::Fresh(const std::string& href, DavResource* found, SyncEventInfo* info)
{
    DavListing fetched{};
    if (server_->Fetch({href}, &fetched) != DAV_OK) {
        output_->error(server_->Error());
        failed_ = 1;
        return -1;
    }
    SayRefused(fetched);
    if (fetched.members.empty() || fetched.members[0].gone) {
        return fetched.complete ? 0 : FRESH_UNREAD; /* an answer cut short says nothing */
    }
    *found = fetched.members[0];
    if (!found->refused.empty()) {
        return FRESH_UNREAD;
    }
    ReadSyncEvent(found->data, info);
    return 1;
}

/* The ETag of an event that a PUT answered without one. */
int Runner::EtagAfterPut(const std::string& href, std::string* etag)
{
    if (!etag->empty()) {
        return 0;
    }
    DavResource found;
    SyncEventInfo info;
    // Should it be gone already, the next sync sees that.
    return Fresh(href, &found, &info) < 0 ? -1 : (*etag = found.etag, 0);
}

/* The note into its event, edited as the server holds it: 0 when sent,
   SENT_ALREADY, 1 when reported and left, -1 when the sync cannot go on. */
int Runner::Send(const SyncAction& action, SyncBinding* made)
{
    std::string etag = action.etag;
    std::string data = action.data;
    // Reads the event again: 0 when it still says what the plan saw (etag
    // and data then are the server's), else what Send returns.
    auto reread = [&]() {
        DavResource found;
        SyncEventInfo info;
        const int there = Fresh(action.href, &found, &info);
        if (there == FRESH_UNREAD) {
            Unsynced(action.key, "the server's answer for its event was refused");
            return 1;
        }
        if (there <= 0 || !PlanAgrees(&info, action.key, action.agreed)) {
            return there < 0 ? -1 : (ChangedMeanwhile(action.key), 1);
        }
        etag = found.etag;
        data = found.data;
        return 0;
    };
    if (data.empty()) {
        // The plan did not read the event: it keeps all that other
        // programs gave it only when it is edited as it is now.
        if (const int result = reread(); result != 0) {
            return result;
        }
    }
    for (int attempt = 0;; attempt++) {
        const std::string text = SyncEventEdited(data, action.text, action.own, options_->alarm);
        if (text.empty()) {
            *made = action.binding;
            made->etag = etag;
            return SENT_ALREADY;
        }
        std::string newEtag;
        const int result = server_->Put(action.href, text, etag, &newEtag);
        if (result == DAV_OK) {
            if (EtagAfterPut(action.href, &newEtag) != 0) {
                return -1;
            }
            *made = action.binding;
            made->etag = newEtag;
            return 0;
        }
        if (result == DAV_CONFLICT) {
            Unsynced(action.key, server_->Error());
            return 1;
        }
        if (result != DAV_PRECONDITION) {
            output_->error(server_->Error());
            failed_ = 1;
            return -1;
        }
        // The ETag changed since the listing: once more when the event
        // still says what the plan saw.
        if (attempt > 0) {
            ChangedMeanwhile(action.key);
            return 1;
        }
        if (const int again = reread(); again != 0) {
            return again;
        }
    }
}

/* Whether a slot other than key is bound to href: an event that a phone
   moved there from this slot, gone from the server while the other
   slot's page could not be read, leaves a name that is not free. */
int Runner::BoundElsewhere(const std::string& href, long key) const
{
    for (const auto& [other, binding] : state_->slots) {
        if (other != key && binding.href == href) {
            return 1;
        }
    }
    return 0;
}

int Runner::SendNew(const SyncAction& action, SyncBinding* made)
{
    const struct tm date = DateOfOrder(action.date);
    std::string uid = action.uid;
    for (int attempt = 0;; attempt++) {
        std::string etag;
        const std::string href = server_->MemberHref(uid);
        const int result =
            BoundElsewhere(href, action.key)
                ? DAV_PRECONDITION
                : server_->Put(href,
                               SyncEventText(options_->user, &date, SlotKeyHour(action.key),
                                             action.text, options_->alarm, uid),
                               "", &etag);
        if (result == DAV_OK) {
            if (EtagAfterPut(href, &etag) != 0) {
                return -1;
            }
            *made = action.binding;
            made->href = href;
            made->uid = uid;
            made->etag = etag;
            return 0;
        }
        if (result != DAV_PRECONDITION && result != DAV_CONFLICT) {
            output_->error(server_->Error());
            failed_ = 1;
            return -1;
        }
        if (attempt == NEW_NAME_TRIES) {
            Unsynced(action.key, "the server holds other events of this name");
            return 1;
        }
        // Another event has that name, or that UID: this one gets a name
        // of its own, first one that the next sync would choose for the
        // same text, then a random one. (The state records each before
        // its PUT.)
        std::string salt;
        if (attempt > 0) {
            unsigned char random[8];
            randombytes_buf(random, sizeof random);
            salt.assign(reinterpret_cast<const char*>(random), sizeof random);
        }
        uid = action.uid + "-" + SyncDigest(action.text + salt).substr(0, 8);
        if (!options_->dryRun) {
            state_->slots[action.key].href = server_->MemberHref(uid);
            state_->slots[action.key].uid = uid;
            if (Save() != 0) {
                return -1;
            }
        }
    }
}

int Runner::Delete(const SyncAction& action)
{
    std::string etag = action.etag;
    for (int attempt = 0;; attempt++) {
        const int result = server_->Delete(action.href, etag);
        if (result == DAV_OK) {
            return 0;
        }
        if (result != DAV_PRECONDITION) {
            output_->error(server_->Error());
            failed_ = 1;
            return -1;
        }
        DavResource found;
        SyncEventInfo info;
        const int there = attempt == 0 ? Fresh(action.href, &found, &info) : 1;
        if (there < 0) {
            return -1;
        }
        if (there == 0) {
            return 0;
        }
        if (there == FRESH_UNREAD) {
            Unsynced(action.key, "the server's answer for its event was refused");
            return 1;
        }
        if (attempt != 0 || !PlanAgrees(&info, action.key, action.agreed)) {
            ChangedMeanwhile(action.key);
            return 1;
        }
        etag = found.etag;
    }
}

/* The server's version of a conflict, kept as a second event beside the
   slot's: its own UID, every other property as the server had it; or
   another writer's note that the planner kept its own over, as an event
   of the note's hour. Its name comes from the text, so that the copy of a
   sync that ended early is found again; a name that another event holds
   (one a phone moved away or changed) is passed over for the next. */
int Runner::Copy(const SyncAction& action)
{
    const std::string suffix = "conflict-" + SyncDigest(action.text).substr(0, 8);
    for (int attempt = 0; attempt <= NEW_NAME_TRIES; attempt++) {
        const int result =
            CopyNamed(action, attempt == 0 ? suffix : suffix + "-" + std::to_string(attempt + 1));
        if (result != COPY_NAME_TAKEN) {
            return result;
        }
    }
    return 1;
}

/* Copy under the UID suffix: COPY_NAME_TAKEN when another event has
   that name. */
int Runner::CopyNamed(const SyncAction& action, const std::string& suffix)
{
    std::string uid;
    std::string text;
    if (action.data.empty()) {
        const struct tm date = DateOfOrder(action.date);
        const int hour = SlotKeyHour(action.key);
        uid = NoteUid(options_->user.c_str(), &date, hour) + "-" + suffix;
        text = SyncEventText(options_->user, &date, hour, action.text, options_->alarm, uid);
    } else {
        text = SyncEventCopy(action.data, suffix, &uid);
    }
    std::string etag;
    const std::string href = server_->MemberHref(uid);
    const int result = server_->Put(href, text, "", &etag);
    if (result == DAV_CONFLICT) {
        return 1;
    }
    if (result != DAV_OK && result != DAV_PRECONDITION) {
        output_->error(server_->Error());
        failed_ = 1;
        return -1;
    }
    SyncEventInfo info;
    ReadSyncEvent(text, &info);
    if (result == DAV_PRECONDITION) {
        // A copy that is there already was made by a sync that ended
        // early: it holds the text in the slot.
        DavResource found;
        const int there = Fresh(href, &found, &info);
        if (there < 0 || there == FRESH_UNREAD) {
            return there < 0 ? -1 : 1;
        }
        if (there == 0 || !PlanAgrees(&info, action.key, SyncNoteDigest(action.text))) {
            return COPY_NAME_TAKEN;
        }
        etag = found.etag;
    }
    state_->kept[href] = PlanKept(etag, &info, PLAN_LEFT_CONFLICT);
    return 0;
}

/* One action. 0 when done, 1 when it was reported and left, -1 when the
   sync cannot go on. */
int Runner::Do(const SyncAction& action, PlanPage* page, std::map<int, std::string>* changed,
               std::vector<std::pair<long, const SyncBinding*>>* afterPage, SyncBinding* made)
{
    const int slot = action.key != 0 ? SlotOfHour(SlotKeyHour(action.key)) : 0;
    const int dry = options_->dryRun;
    int result = 0;
    switch (action.kind) {
    case SYNC_SEND_NEW:
    case SYNC_SEND:
        result = dry ? 0 : action.kind == SYNC_SEND ? Send(action, made) : SendNew(action, made);
        if (result == 0 || result == SENT_ALREADY) {
            if (!dry) {
                state_->slots[action.key] = *made;
            }
        }
        if (result == 0) {
            Say("send", action.key, action.text);
            counts_->sent++;
        }
        return result == SENT_ALREADY ? 0 : result;
    case SYNC_DELETE:
        result = dry ? 0 : Delete(action);
        if (result == 0) {
            state_->slots.erase(action.key);
            fprintf(output_->out, "delete   %s\n", SlotName(action.key).c_str());
            counts_->deleted++;
        }
        return result;
    case SYNC_RECEIVE:
    case SYNC_EMPTY:
        Report(action);
        if (action.kind == SYNC_RECEIVE) {
            Say("receive", action.key, action.text);
            counts_->received++;
        } else {
            Say("empty", action.key, page->notes[slot]);
            counts_->emptied++;
        }
        page->notes[slot] = action.kind == SYNC_RECEIVE ? action.text : "";
        (*changed)[slot] = page->notes[slot];
        afterPage->push_back({action.key, action.kind == SYNC_RECEIVE ? &action.binding : nullptr});
        return 0;
    case SYNC_COPY:
        Report(action);
        return dry ? 0 : Copy(action);
    case SYNC_BIND:
        state_->slots[action.key] = action.binding;
        state_->kept.erase(action.binding.href);
        return 0;
    case SYNC_UNBIND: {
        Report(action);
        // A binding that agrees on nothing yet is the journal's, for the
        // note that goes to the server as new after this; the end of the
        // date settles it.
        auto binding = state_->slots.find(action.key);
        if (binding != state_->slots.end() && !binding->second.digest.empty()) {
            state_->slots.erase(binding);
        }
        return 0;
    }
    case SYNC_KEEP:
        Report(action);
        state_->kept[action.href] = action.kept;
        return 0;
    case SYNC_FORGET: {
        // A second event that this sync made under the name, on a date
        // before, is kept in its place.
        auto kept = state_->kept.find(action.href);
        if (kept != state_->kept.end() && kept->second == action.kept) {
            state_->kept.erase(kept);
        }
        return 0;
    }
    case SYNC_SKIP:
        output_->error("cannot read " + local_->PageName(action.date) +
                       ": its notes are not synced");
        counts_->unsynced++;
        partly_ = 1;
        return 0;
    case SYNC_SETTLE:
        settled_.push_back({slot, action.text});
        return 0;
    case SYNC_RESTORE:
        Report(action);
        page->notes[slot] = action.text;
        (*changed)[slot] = action.text;
        return 0;
    }
    return 0;
}

/* The actions of one date, then its page, then the state. */
int Runner::DoDate(const std::vector<const SyncAction*>& actions)
{
    if (!options_->dryRun) {
        Journal(actions);
        if (failed_) {
            return -1;
        }
    }
    const long date = actions.front()->date;
    const PlanPage read = input_.pages.count(date) != 0 ? input_.pages[date]
                                                        : PlanPage{1, 0, {}, {}};
    PlanPage page = read;
    settled_.clear();
    std::map<int, std::string> changed; /* slot to the note the sync put there */
    std::vector<std::pair<long, const SyncBinding*>> afterPage;
    int result = 0;
    long unsaved = 0; /* a slot whose conflict's second event could not be made */
    for (const SyncAction* action : actions) {
        SyncBinding made;
        if (action->key != 0 && action->key == unsaved) {
            continue; /* the server's text stays where it is */
        }
        const int done = Do(*action, &page, &changed, &afterPage, &made);
        if (done < 0) {
            result = -1;
            break;
        }
        if (done > 0 && action->kind == SYNC_COPY) {
            unsaved = action->key;
            Unsynced(action->key, "the server's text could not be kept as a second event (" +
                                      server_->Error() + "), so the note is not sent");
        }
        if (*stop_) {
            result = -1;
            break;
        }
    }
    // An event received is no longer left on the server (once the page
    // holds it: nothing writes the state before).
    for (const auto& [key, binding] : afterPage) {
        if (binding != nullptr) {
            state_->kept.erase(binding->href);
        }
    }
    if (options_->dryRun) {
        return result;
    }
    if (!changed.empty()) {
        if (local_->SavePage(date, read, changed) != 0) {
            output_->error(local_->Error());
            failed_ = 1;
            return -1;
        }
        for (const auto& [key, binding] : afterPage) {
            if (binding != nullptr) {
                state_->slots[key] = *binding;
            } else {
                state_->slots.erase(key);
            }
        }
    }
    // What is still marked was not done: the next sync settles it.
    for (auto& [key, binding] : state_->slots) {
        if (SlotKeyDate(key) == date && !binding.pending.empty()) {
            binding.pending.clear();
            binding.toServer = 0;
            if (binding.digest.empty()) {
                binding.digest = SyncNoteDigest("");
            }
        }
    }
    for (auto at = state_->slots.begin(); at != state_->slots.end();) {
        at = at->second.digest == SyncNoteDigest("") ? state_->slots.erase(at) : std::next(at);
    }
    if (Save() != 0) {
        return -1;
    }
    // The other notes are on the server now, as the state records: a sync
    // ended before this finds them there and settles them again.
    if (!settled_.empty() && local_->SettleConflicts(date, settled_) != 0) {
        output_->error(local_->Error());
        failed_ = 1;
        return -1;
    }
    return result;
}

/* Moves the token past the changes this sync made itself, so that the
   next sync need not read them again: only when every change since the
   token is one of them, with the ETag the server gave it, or a removal of
   an event the state no longer holds. */
void Runner::SkipOwnWrites()
{
    DavListing since{};
    if (server_->ChangesSince(token_, &since) != DAV_OK || !since.complete ||
        !since.refused.empty()) {
        return;
    }
    std::map<std::string, std::string> written;
    for (const auto& [key, slot] : state_->slots) {
        written[slot.href] = slot.etag;
    }
    for (const auto& [href, kept] : state_->kept) {
        written[href] = kept.etag;
    }
    for (const DavResource& resource : since.members) {
        auto known = written.find(resource.href);
        const int ours = resource.gone ? known == written.end()
                                       : known != written.end() && !resource.etag.empty() &&
                                             known->second == resource.etag;
        if (!ours) {
            return;
        }
    }
    token_ = since.syncToken;
}

int Runner::Run()
{
    begun_ = *state_;
    input_.state = state_;
    input_.from = options_->from;
    input_.to = options_->to;
    input_.user = options_->user;
    input_.alarm = options_->alarm;
    input_.forceDelete = options_->forceDelete;
    if (List() != 0 || Read() != 0 || LoadPages() != 0) {
        return SYNC_FAILED;
    }
    const SyncPlan plan = PlanSync(&input_);
    if (!plan.refusal.empty()) {
        output_->error(plan.refusal);
        return SYNC_REFUSED;
    }
    if (*stop_) {
        return SYNC_STOPPED;
    }
    int wrote = 0;
    for (size_t first = 0; first < plan.actions.size();) {
        std::vector<const SyncAction*> group;
        size_t next = first;
        while (next < plan.actions.size() && plan.actions[next].date == plan.actions[first].date) {
            group.push_back(&plan.actions[next++]);
        }
        first = next;
        const int result = DoDate(group);
        wrote = 1;
        if (result != 0 || *stop_) {
            return failed_ ? SYNC_FAILED : SYNC_STOPPED;
        }
    }
    counts_->left = static_cast<int>(SyncLeftEvents(state_, options_->from, options_->to).size());
    if (options_->dryRun) {
        return partly_ ? SYNC_PARTLY : SYNC_DONE;
    }
    // A date that was skipped, or an answer that was refused, still has
    // the server's changes to come: the next sync must see them again.
    if (input_.listing.complete && !partly_ && counts_->refused == 0) {
        if (offersSync_ && counts_->sent + counts_->deleted + counts_->conflicts > 0) {
            SkipOwnWrites();
        }
        state_->token = token_;
        state_->from = options_->from;
        state_->to = options_->to;
        state_->listed = listed_ ? options_->today : state_->listed;
        finished_ = 1;
        wrote = 1;
    }
    if (wrote && Save() != 0) {
        return SYNC_FAILED;
    }
    return partly_ ? SYNC_PARTLY : SYNC_DONE;
}

} // namespace

int RunSync(SyncServer* server, SyncLocal* local, SyncState* state, const SyncOptions* options,
            const SyncOutput* output, SyncCounts* counts, const volatile sig_atomic_t* stop)
{
    *counts = SyncCounts{0, 0, 0, 0, 0, 0, 0, 0, 0};
    Runner runner(server, local, state, options, output, counts, stop);
    return runner.Run();
}
