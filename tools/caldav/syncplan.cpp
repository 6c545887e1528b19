// SPDX-License-Identifier: GPL-3.0-or-later
// The decisions of one sync, slot by slot: each side counts as changed
// only when what it holds differs from what the last sync agreed on.
#include "tools/caldav/syncplan.h"

#include <algorithm>

#include "tools/ical/ics.h"
#include "tools/notes/dates.h"
#include "tools/notes/notetext.h"

namespace {

/* What the server holds for a binding. */
enum ServerSide { SERVER_UNCHANGED, SERVER_READ, SERVER_GONE };

class Planner {
public:
    // slots_ starts as a copy, since the state behind the input is const and Settle has to change
    // bindings. The input itself is only pointed to and must outlive the Planner.
    explicit Planner(const PlanInput* input) : in_(input), slots_(input->state->slots) {}
    SyncPlan Plan();

private:
    const PlanInput* in_;
    std::map<long, SyncBinding> slots_;              /* the bindings, their pending texts settled */
    std::set<long> settled_;                         /* slots whose pending text was settled */
    std::map<std::string, long> boundAt_;            /* href to slot */
    std::map<long, std::vector<std::string>> added_; /* slot to events that now lie there */
    std::map<std::string, const SyncKept*> again_;   /* of those, the ones left before */
    SyncPlan plan_;

    int InRange(long date) const { return date >= in_->from && date <= in_->to; }
    int Readable(long date) const;
    int FileRead(long date) const;
    std::string Note(long key) const;
    const PlanEvent* Listed(const std::string& href) const;
    int Side(const SyncBinding& binding, const PlanEvent** event) const;
    std::string HereDigest(const SyncBinding& binding, long key) const;
    void Settle();
    void SortEvents();
    int Guard();
    void Add(SyncAction action) { plan_.actions.push_back(std::move(action)); }
    SyncAction Action(int kind, long key) const;
    void Leave(const std::string& href, const PlanEvent& event, const std::string& why, long date);
    SyncAction Receive(long key, const std::string& text, const SyncBinding& after,
                       const std::string& digest) const;
    void Added(long key, const std::string& href, int bound, std::string* note, int* took);
    void Date(long date);
    int Bound(long key, const SyncBinding& binding, std::string* note);
    int OnServer(long key, const std::string& text, size_t first) const;
    void Others(long key, const std::string& note, size_t first);
    std::string Restore(long key);
};

// The digest of a slot with nothing in it. Comparing with it tells an emptied, deleted or moved
// note from a changed one without having the text.
const std::string Empty = SyncNoteDigest("");

std::string Quoted(const std::string& text)
{
    return "\"" + PrintableNote(text) + "\"";
}

// Whether the event is one this user's note in this slot was sent as. Only the start of the UID is
// compared, because the runner appends "-" and eight characters when the plain name is taken: with
// own "X", both "X" and "X-1a2b3c4d" match.
int IsOwn(const std::string& user, const std::string& uid, long key)
{
    const struct tm date = DateOfOrder(SlotKeyDate(key));
    const std::string own = NoteUid(user.c_str(), &date, SlotKeyHour(key));
    return uid.compare(0, own.size(), own) == 0;
}

// A date without a page in the input counts as readable and empty; only a page that is there and
// failed to load does not.
int Planner::Readable(long date) const
{
    auto page = in_->pages.find(date);
    return page == in_->pages.end() || page->second.readable;
}

int Planner::FileRead(long date) const
{
    auto page = in_->pages.find(date);
    return page != in_->pages.end() && page->second.fileRead;
}

/* The note of a slot; "" for one of only blanks and controls, which a
   calendar holds as no text. */
std::string Planner::Note(long key) const
{
    auto page = in_->pages.find(SlotKeyDate(key));
    if (page == in_->pages.end()) {
        return "";
    }
    const std::string& note = page->second.notes[SlotOfHour(SlotKeyHour(key))];
    return NoteAsRead(note).empty() ? "" : note;
}

// The result points into the input's listing, or is null when the server did not list the href.
const PlanEvent* Planner::Listed(const std::string& href) const
{
    auto event = in_->listing.events.find(href);
    return event != in_->listing.events.end() ? &event->second : nullptr;
}

/* Whether the server removed the binding's event, holds it as the state
   does, or holds a version that was read. */
int Planner::Side(const SyncBinding& binding, const PlanEvent** event) const
{
    *event = Listed(binding.href);
    // Absence proves a removal only in a whole, complete listing. A listing of changes leaves out
    // whatever did not change.
    if (*event == nullptr) {
        return in_->listing.whole && in_->listing.complete ? SERVER_GONE : SERVER_UNCHANGED;
    }
    if ((*event)->gone) {
        return SERVER_GONE;
    }
    if ((*event)->refused) {
        return SERVER_UNCHANGED;
    }
    // A listed event that was not read has the ETag the state already holds for it, so it counts
    // as unchanged.
    return (*event)->read ? SERVER_READ : SERVER_UNCHANGED;
}

/* The digest of what the binding's event now says of the slot: its text
   when it still lies there, "" when it went or moved. */
std::string Planner::HereDigest(const SyncBinding& binding, long key) const
{
    const PlanEvent* event;
    // An unchanged event answers with the agreed digest itself, so that Bound sees no change on
    // the server's side. A moved event answers Empty for its old slot, while SortEvents offers it
    // to the new one.
    switch (Side(binding, &event)) {
    case SERVER_UNCHANGED:
        return binding.digest;
    case SERVER_READ:
        return event->info.why == nullptr && event->info.key == key
                   ? SyncNoteDigest(event->info.text)
                   : Empty;
    default:
        return Empty;
    }
}

/* A text that a sync was carrying when it ended early is agreed when the
   side it was going to holds it; else the old agreement stands. */
void Planner::Settle()
{
    for (const auto& [key, binding] : in_->state->slots) {
        if (binding.pending.empty() || !InRange(SlotKeyDate(key)) || !Readable(SlotKeyDate(key))) {
            continue;
        }
        const std::string there = binding.toServer ? HereDigest(binding, key)
                                                   : SyncNoteDigest(Note(key));
        SyncBinding settled = binding;
        settled.digest = there == binding.pending ? binding.pending : binding.digest;
        settled.pending.clear();
        settled.toServer = 0;
        settled_.insert(key);
        if (settled.digest == Empty || settled.digest.empty()) {
            slots_.erase(key);
        } else {
            slots_[key] = settled;
        }
    }
    // A sync that ended between the dates of an event moved to another
    // slot leaves it bound at both: it is the event of the slot it lies in.
    for (const auto& [key, binding] : slots_) {
        const PlanEvent* event = Listed(binding.href);
        auto [at, first] = boundAt_.emplace(binding.href, key);
        if (!first && event != nullptr && event->read && event->info.why == nullptr &&
            event->info.key == key) {
            at->second = key;
        }
    }
}

// With key 0 the date taken from the key means nothing, so callers that pass 0 set date
// themselves; the sort and the runner's grouping depend on it.
SyncAction Planner::Action(int kind, long key) const
{
    SyncAction action{};
    action.kind = kind;
    action.key = key;
    action.date = SlotKeyDate(key);
    action.own = 0;
    action.conflict = 0;
    action.binding.alarm = NOTE_NO_ALARM;
    action.binding.toServer = 0;
    return action;
}

void Planner::Leave(const std::string& href, const PlanEvent& event, const std::string& why,
                    long date)
{
    SyncAction action = Action(SYNC_KEEP, 0);
    action.date = date;
    action.href = href;
    action.kept = PlanKept(event.etag, &event.info, event.info.why);
    action.line = why;
    Add(action);
}

/* The server's text into the slot, whose binding becomes after, agreed
   on digest. */
SyncAction Planner::Receive(long key, const std::string& text, const SyncBinding& after,
                            const std::string& digest) const
{
    SyncAction receive = Action(SYNC_RECEIVE, key);
    receive.text = text;
    receive.binding = after;
    receive.binding.digest = digest;
    receive.binding.alarm = NOTE_NO_ALARM;
    return receive;
}

/* The events of the listing: those that now lie in a slot they are not
   bound to, those the page cannot hold, and what the state keeps. */
void Planner::SortEvents()
{
    for (const auto& [href, event] : in_->listing.events) {
        auto kept = in_->state->kept.find(href);
        auto bound = boundAt_.find(href);
        if (event.refused) {
            continue; /* left as it is */
        }
        if (event.gone) {
            if (kept != in_->state->kept.end() && bound == boundAt_.end()) {
                SyncAction forget = Action(SYNC_FORGET, 0);
                forget.href = href;
                forget.date = kept->second.date;
                forget.kept = kept->second;
                Add(forget);
            }
            continue;
        }
        if (!event.read) {
            continue; /* as the state has it */
        }
        const SyncEventInfo& info = event.info;
        if (kept != in_->state->kept.end() && bound == boundAt_.end() &&
            kept->second.digest == PlanKeptDigest(&info)) {
            if (info.why == nullptr && InRange(info.date)) {
                // Left before: its slot may be free by now.
                again_[href] = &kept->second;
                added_[info.key].push_back(href);
                continue;
            }
            // A new ETag, the same event as far as the page goes.
            SyncAction keep = Action(SYNC_KEEP, 0);
            keep.href = href;
            keep.date = kept->second.date;
            keep.kept = PlanKept(event.etag, &info,
                                 info.why != nullptr        ? info.why
                                 : kept->second.why.empty() ? PLAN_LEFT_BUSY
                                                            : kept->second.why);
            Add(keep);
            continue;
        }
        const int inRange = info.date == 0 || InRange(info.date);
        if (bound != boundAt_.end() &&
            (!InRange(SlotKeyDate(bound->second)) || !Readable(SlotKeyDate(bound->second)))) {
            continue; /* settled by a sync that reads that page */
        }
        if (info.why != nullptr) {
            if (inRange) {
                std::string why = DavShown(href) + ": " + info.why;
                if (info.date != 0) {
                    why += " (" + info.start + ")";
                }
                Leave(href, event, why, info.date);
            }
            continue;
        }
        if (!InRange(info.date)) {
            continue;
        }
        if (bound != boundAt_.end() && bound->second == info.key) {
            continue; /* the slot's own event */
        }
        if (kept != in_->state->kept.end()) {
            SyncAction forget = Action(SYNC_FORGET, 0);
            forget.href = href;
            forget.date = info.date;
            forget.kept = kept->second;
            Add(forget);
        }
        added_[info.key].push_back(href);
    }
    if (in_->listing.whole && in_->listing.complete) {
        for (const auto& [href, kept] : in_->state->kept) {
            if (InRange(kept.date) && Listed(href) == nullptr) {
                SyncAction forget = Action(SYNC_FORGET, 0);
                forget.href = href;
                forget.date = kept.date;
                forget.kept = kept;
                Add(forget);
            }
        }
    }
}

/* Refuses a sync that would leave a side with none of the notes or
   events it knew, unless it knows each of the deletions it would carry
   to the other side for one: a calendar made again, a token the server
   forgot and pages removed look so at any size. */
int Planner::Guard()
{
    int known = 0, serverGone = 0, plannerGone = 0, serverUnsure = 0, plannerUnsure = 0;
    for (const auto& [key, binding] : slots_) {
        const long date = SlotKeyDate(key);
        if (!InRange(date) || !Readable(date)) {
            continue;
        }
        known++;
        const PlanEvent* event;
        const int offServer = Side(binding, &event) == SERVER_GONE;
        const std::string note = Note(key);
        serverGone += offServer;
        plannerGone += note.empty();
        // A deletion that the sync would carry to the other side (the
        // other side unchanged) without knowing it for one.
        serverUnsure += offServer && (event == nullptr || !event->gone) &&
                        SyncNoteDigest(note) == binding.digest;
        plannerUnsure += note.empty() && !FileRead(date) &&
                         HereDigest(binding, key) == binding.digest;
    }
    if (known == 0 || in_->forceDelete) {
        return 0;
    }
    const int one = known == 1;
    const std::string count = std::to_string(known);
    const std::string notes = one ? "the note" : "the notes";
    const std::string events = one ? "the event" : "the events";
    if (serverGone == known && serverUnsure > 0) {
        plan_.refusal = (one ? std::string("the calendar no longer holds the event")
                             : "the calendar holds none of the " + count + " events") +
                        " that the last sync agreed on for these dates (was it made again, or "
                        "restored?): nothing was changed; --reset syncs it as a first sync, "
                        "sending " +
                        notes + " and receiving the events, or --force-delete empties " + notes;
    } else if (plannerGone == known && plannerUnsure > 0) {
        plan_.refusal = (one ? std::string("the pages no longer hold the note")
                             : "the pages hold none of the " + count + " notes") +
                        " that the last sync agreed on for these dates: nothing was changed; "
                        "restore the pages, or --reset syncs as a first sync, receiving the "
                        "server's events, or --force-delete deletes " +
                        events + " on the server";
    } else {
        return 0;
    }
    plan_.guarded = 1;
    plan_.actions.clear();
    return 1;
}

/* One slot that is bound. note becomes what the slot holds after the
   plan; the result says whether it stays bound. */
int Planner::Bound(long key, const SyncBinding& binding, std::string* note)
{
    const PlanEvent* event;
    const int side = Side(binding, &event);
    if (event != nullptr && event->refused) {
        return 1; /* nothing of a refused answer is written over */
    }
    const std::string mine = SyncNoteDigest(*note);
    const std::string here = HereDigest(binding, key);
    const int plannerChanged = mine != binding.digest;
    const int serverChanged = here != binding.digest;
    const std::string etag = side == SERVER_READ ? event->etag : binding.etag;
    const std::string data = side == SERVER_READ ? event->data : "";
    const std::string server = side == SERVER_READ && here != Empty ? event->info.text : "";
    SyncBinding after = binding;
    after.etag = etag;
    if (side == SERVER_READ && here != Empty) {
        after.uid = event->info.uid;
    }
    SyncAction send = Action(SYNC_SEND, key);
    send.href = binding.href;
    send.etag = etag;
    send.text = *note;
    send.data = data;
    send.own = IsOwn(in_->user, binding.uid, key);
    send.agreed = here;
    send.binding = after;
    send.binding.digest = mine;
    send.binding.alarm = in_->alarm;
    if (!plannerChanged && !serverChanged) {
        const int alarmDiffers = in_->alarm != NOTE_NO_ALARM && binding.alarm != in_->alarm;
        if (alarmDiffers && send.own) {
            Add(send);
        } else if (etag != binding.etag || settled_.count(key) != 0 || after.uid != binding.uid) {
            SyncAction bind = Action(SYNC_BIND, key);
            bind.binding = after;
            Add(bind);
        }
        return 1;
    }
    if (plannerChanged && !serverChanged) {
        if (note->empty()) {
            SyncAction remove = Action(SYNC_DELETE, key);
            remove.href = binding.href;
            remove.etag = etag;
            remove.agreed = here;
            Add(remove);
            return 0;
        }
        Add(send);
        return 1;
    }
    if (!plannerChanged) {
        if (here == Empty) {
            Add(Action(SYNC_EMPTY, key));
            note->clear();
            return 0;
        }
        Add(Receive(key, server, after, here));
        *note = server;
        return 1;
    }
    if (mine == here) {
        // Both sides agree (a sync that ended early may have done the work).
        if (here == Empty) {
            Add(Action(SYNC_UNBIND, key));
            return 0;
        }
        SyncAction bind = Action(SYNC_BIND, key);
        bind.binding = after;
        bind.binding.digest = here;
        Add(bind);
        return 1;
    }
    if (note->empty()) {
        // The slot is free: the server's change comes to it rather than
        // stay on the server unseen.
        SyncAction receive = Receive(key, server, after, here);
        receive.conflict = 1;
        receive.line = "emptied in the planner, changed on the server: the planner takes the "
                       "server's " +
                       Quoted(server);
        Add(receive);
        *note = server;
        return 1;
    }
    if (here == Empty) {
        SyncAction unbind = Action(SYNC_UNBIND, key);
        unbind.conflict = 1;
        unbind.line = "changed in the planner, removed from this hour on the server: the "
                      "planner's " +
                      Quoted(*note) + " is sent again";
        Add(unbind);
        return 0;
    }
    SyncAction copy = Action(SYNC_COPY, key);
    copy.href = binding.href;
    copy.data = data;
    copy.text = server;
    copy.conflict = 1;
    copy.line = "the planner keeps " + Quoted(*note) + "; the server's " + Quoted(server) +
                " stays on the server as a second event";
    Add(copy);
    Add(send);
    return 1;
}

/* Whether an event of the server other than the slot's own holds text in
   the slot once the actions from first on are done: one listed there, one
   the state keeps there, or the server's side of the slot's conflict. */
int Planner::OnServer(long key, const std::string& text, size_t first) const
{
    const std::string digest = SyncNoteDigest(text);
    auto binding = slots_.find(key);
    for (const auto& [href, event] : in_->listing.events) {
        if (event.read && !event.gone && event.info.why == nullptr && event.info.key == key &&
            (binding == slots_.end() || href != binding->second.href) &&
            SyncNoteDigest(event.info.text) == digest) {
            return 1;
        }
    }
    const SyncEventInfo info{nullptr, SlotKeyDate(key), key, "", "", NoteAsRead(text), ""};
    const std::string kept = PlanKeptDigest(&info);
    for (const auto& [href, held] : in_->state->kept) {
        const PlanEvent* event;
        if (held.digest == kept &&
            Side(SyncBinding{href, "", held.etag, "", 0, "", 0}, &event) == SERVER_UNCHANGED) {
            return 1;
        }
    }
    for (size_t k = first; k < plan_.actions.size(); k++) {
        const SyncAction& action = plan_.actions[k];
        const PlanEvent* event = action.kind == SYNC_KEEP ? Listed(action.href) : nullptr;
        const std::string there = action.kind == SYNC_COPY          ? action.text
                                  : event != nullptr && event->read ? event->info.text
                                                                    : "";
        if (action.key == key && !there.empty() && SyncNoteDigest(there) == digest) {
            return 1;
        }
    }
    return 0;
}

/* The notes of other writers that the planner's saves kept the slot's
   note over: each that the slot does not end up with and that no event of
   the slot holds goes to the server as a second event, as the server's
   side of a conflict does; each then leaves the conflict record. Their
   actions come before the slot's own, which begin at first, so that a
   copy that cannot be made holds the slot's note back. */
void Planner::Others(long key, const std::string& note, size_t first)
{
    auto page = in_->pages.find(SlotKeyDate(key));
    if (page == in_->pages.end()) {
        return;
    }
    std::set<std::string> placed = {Empty, SyncNoteDigest(note)};
    std::vector<SyncAction> actions;
    for (const std::string& other : page->second.others[SlotOfHour(SlotKeyHour(key))]) {
        if (placed.insert(SyncNoteDigest(other)).second && !OnServer(key, other, first)) {
            SyncAction copy = Action(SYNC_COPY, key);
            copy.text = other;
            copy.conflict = 1;
            copy.line = "the planner kept its note over " + Quoted(other) + "; " + Quoted(other) +
                        " stays on the server as a second event";
            actions.push_back(copy);
        }
        SyncAction settle = Action(SYNC_SETTLE, key);
        settle.text = other;
        actions.push_back(settle);
    }
    plan_.actions.insert(plan_.actions.begin() + static_cast<long>(first), actions.begin(),
                         actions.end());
}

/* An event that lies in the slot key, which is bound already or holds
   note: it is received into a free slot, bound to a note of its text, or
   left on the server, reported when it was not left before. took
   becomes 1 when the slot is bound to it. */
void Planner::Added(long key, const std::string& href, int bound, std::string* note, int* took)
{
    const PlanEvent& event = in_->listing.events.at(href);
    const SyncEventInfo& info = event.info;
    auto again = again_.find(href);
    const SyncKept* before = again != again_.end() ? again->second : nullptr;
    SyncAction action = Action(SYNC_KEEP, key);
    action.href = href;
    if (bound || (!note->empty() && SyncNoteDigest(*note) != SyncNoteDigest(info.text))) {
        // Left again for the same reason as before, or newly left.
        const int conflict = !bound && before == nullptr;
        action.kept = PlanKept(event.etag, &info,
                               before != nullptr && before->key == key && !before->why.empty()
                                   ? before->why
                               : conflict ? PLAN_LEFT_CONFLICT
                                          : PLAN_LEFT_BUSY);
        if (before == nullptr) {
            action.conflict = conflict;
            action.line = conflict
                              ? "the planner keeps " + Quoted(*note) + "; the server's " +
                                    Quoted(info.text) + " stays on the server as a second event"
                              : DavShown(href) + ": the slot " + info.start + " holds another note";
        }
        Add(action);
        return;
    }
    action.binding = {href, info.uid, event.etag, SyncNoteDigest(info.text), NOTE_NO_ALARM, "", 0};
    if (note->empty()) {
        action.kind = SYNC_RECEIVE;
        action.text = info.text;
        *note = info.text;
    } else {
        action.kind = SYNC_BIND;
    }
    Add(action);
    *took = 1;
}

/* The note of another writer that the planner's save emptied the slot
   over, which the slot takes back: the server would hold it in a free
   slot, for the next sync to bring. "" when there is none. */
std::string Planner::Restore(long key)
{
    auto page = in_->pages.find(SlotKeyDate(key));
    if (page == in_->pages.end()) {
        return "";
    }
    for (const std::string& other : page->second.others[SlotOfHour(SlotKeyHour(key))]) {
        if (!other.empty()) {
            SyncAction restore = Action(SYNC_RESTORE, key);
            restore.text = other;
            restore.conflict = 1;
            restore.line = "emptied in the planner over " + Quoted(other) +
                           " of another writer: the planner takes it back";
            Add(restore);
            return other;
        }
    }
    return "";
}

void Planner::Date(long date)
{
    if (!Readable(date)) {
        SyncAction skip = Action(SYNC_SKIP, 0);
        skip.date = date;
        Add(skip);
        return;
    }
    for (int hour = PAGE_FIRST_HOUR; hour <= PAGE_LAST_HOUR; hour++) {
        const long key = SlotKey(date, hour);
        const size_t first = plan_.actions.size();
        std::string note = Note(key);
        if (note.empty()) {
            note = Restore(key);
        }
        int bound = 0;
        auto binding = slots_.find(key);
        if (binding != slots_.end()) {
            bound = Bound(key, binding->second, &note);
        } else if (settled_.count(key) != 0) {
            Add(Action(SYNC_UNBIND, key));
        }
        auto added = added_.find(key);
        for (const std::string& href :
             added != added_.end() ? added->second : std::vector<std::string>()) {
            Added(key, href, bound, &note, &bound);
        }
        if (!bound && !note.empty()) {
            const struct tm day = DateOfOrder(date);
            SyncAction send = Action(SYNC_SEND_NEW, key);
            send.text = note;
            send.uid = NoteUid(in_->user.c_str(), &day, hour);
            send.own = 1;
            send.binding = SyncBinding{"", send.uid, "", SyncNoteDigest(note), in_->alarm, "", 0};
            Add(send);
        }
        Others(key, note, first);
    }
}

SyncPlan Planner::Plan()
{
    // guarded has no initial value of its own, so it is set before the first return.
    plan_.guarded = 0;
    Settle();
    if (Guard()) {
        return plan_;
    }
    // Runs before the dates are gathered, because it fills added_. Its actions also come before
    // those of Date, and the stable sort keeps that order within a date, so a SYNC_FORGET cannot
    // undo a later SYNC_KEEP of the same href.
    SortEvents();
    std::set<long> dates;
    for (const auto& [date, page] : in_->pages) {
        if (InRange(date)) {
            dates.insert(date);
        }
    }
    // Takes the state's slots, not slots_, so that a date whose only binding was settled away is
    // still visited and gets its SYNC_UNBIND.
    for (const auto& [key, binding] : in_->state->slots) {
        if (InRange(SlotKeyDate(key))) {
            dates.insert(SlotKeyDate(key));
        }
    }
    for (const auto& [key, hrefs] : added_) {
        dates.insert(SlotKeyDate(key));
    }
    for (long date : dates) {
        Date(date);
    }
    // The events' own actions first within their date, in a stable order.
    std::stable_sort(plan_.actions.begin(), plan_.actions.end(),
                     [](const SyncAction& a, const SyncAction& b) { return a.date < b.date; });
    return plan_;
}

} // namespace

// Runs before the pages are loaded, so it looks only at the file dates, the state and the listing,
// whose events must have been read by then.
std::set<long> PlanDates(const PlanInput* input, const std::set<long>& pageFiles)
{
    std::set<long> dates;
    auto inRange = [&](long date) { return date >= input->from && date <= input->to; };
    for (long date : pageFiles) {
        if (inRange(date)) {
            dates.insert(date);
        }
    }
    for (const auto& [key, binding] : input->state->slots) {
        if (inRange(SlotKeyDate(key))) {
            dates.insert(SlotKeyDate(key));
        }
    }
    for (const auto& [href, event] : input->listing.events) {
        // An event that does not fit needs no page, and one that was not read adds no date of its
        // own.
        if (event.read && event.info.why == nullptr && inRange(event.info.date)) {
            dates.insert(event.info.date);
        }
    }
    return dates;
}

std::vector<std::string> PlanReads(const SyncState* state, const PlanListing* listing)
{
    // A binding's ETag stands over a kept one of the same href: a sync
    // that ended early may have recorded the one and not the other.
    std::map<std::string, std::string> known;
    for (const auto& [href, kept] : state->kept) {
        known[href] = kept.etag;
    }
    // A sync that ended early leaves ETags that may not be of the version
    // agreed on: the one before a text on its way (a server whose ETags
    // are digests of the text gives it again when an event comes back to
    // it), and an event bound at two slots, moved between the dates. Such
    // events are read.
    std::set<std::string> bound, unsure;
    for (const auto& [key, binding] : state->slots) {
        known[binding.href] = binding.etag;
        if (!bound.insert(binding.href).second || !binding.pending.empty()) {
            unsure.insert(binding.href);
        }
    }
    std::vector<std::string> reads;
    for (const auto& [href, event] : listing->events) {
        auto seen = known.find(href);
        if (!event.gone && !event.read && !event.refused &&
            (seen == known.end() || seen->second != event.etag || unsure.count(href) != 0)) {
            reads.push_back(href);
        }
    }
    return reads;
}

std::vector<std::string> PlanLeftToRead(const SyncState* state, const PlanListing* listing,
                                        long from, long to)
{
    std::vector<std::string> reads;
    for (const auto& [href, kept] : state->kept) {
        if (kept.key == 0 || kept.date < from || kept.date > to) {
            continue;
        }
        auto listed = listing->events.find(href);
        if (listed == listing->events.end() ? !(listing->whole && listing->complete)
                                            : !listed->second.gone && !listed->second.refused) {
            reads.push_back(href);
        }
    }
    return reads;
}

SyncKept PlanKept(const std::string& etag, const SyncEventInfo* info, const std::string& why)
{
    return SyncKept{etag,
                    info->date,
                    PlanKeptDigest(info),
                    info->why == nullptr ? info->key : 0,
                    info->start,
                    info->why == nullptr ? info->text : info->title,
                    why};
}

// The ETag is left out on purpose of the comparison: a change to parts of the event that do not
// show in these four fields gives the same digest, and the event passes as the same.
std::string PlanKeptDigest(const SyncEventInfo* info)
{
    return SyncDigest(std::to_string(info->key) + "\n" + std::to_string(info->date) + "\n" +
                      (info->why != nullptr ? info->why : "") + "\n" + info->text);
}

// The runner asks this when an ETag no longer matches: a yes allows one more try with the new
// ETag, a no leaves the event for the next sync. An event with the same text in another slot does
// not agree.
int PlanAgrees(const SyncEventInfo* info, long key, const std::string& digest)
{
    return info->why == nullptr && info->key == key && SyncNoteDigest(info->text) == digest;
}

// The plan is returned by value and holds its own copies of texts and bindings, so it does not
// depend on the Planner, which ends with this call.
SyncPlan PlanSync(const PlanInput* input)
{
    Planner planner(input);
    return planner.Plan();
}
