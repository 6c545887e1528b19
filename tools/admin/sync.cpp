// SPDX-License-Identifier: GPL-3.0-or-later
// sync: a two-way sync of one user's notes with one CalDAV calendar. Each
// note is one event; the state file remembers what both sides agreed on
// at the last sync, so that a change on either side since then is carried
// to the other, and a change on both is kept twice instead of lost.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "pm/pm.h"
#include "state/state.h"
#include "storage/fileio.h"
#include "storage/userfile.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/caldav/caldav.h"
#include "tools/notes/dates.h"
#include "tools/ical/ics.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"
#include "tools/caldav/syncevent.h"
#include "tools/caldav/syncstate.h"

/* The default dates: this many days back and ahead of today. */
#define DAYS_BACK 30
#define DAYS_AHEAD 365

typedef struct SyncRequest {
    const char* id;
    const char* url;
    long from, to; /* DateOrder of the first and last date */
    const char* netrc;
    const char* cacert;
    int dryRun;
    int alarm; /* minutes, or NOTE_NO_ALARM */
} SyncRequest;

/* A member of the collection that changed since the last sync, read. */
typedef struct Remote {
    std::string href;
    std::string etag;
    std::string data;
    int gone;
    SyncEventInfo info;
    int refused; /* the server's answer for it was refused */
} Remote;

/* What one sync run did, for the closing line. */
typedef struct SyncCounts {
    int sent, received, deleted, emptied, conflicts, left, refused;
} SyncCounts;

/* The program-wide state of one sync run. */
static const SyncRequest* Request;
static DavServer Server;
static SyncState State;
static SyncCounts Counts;

/* The DateOrder days after (or before) order, clamped to the window. */
static long AddDays(long order, int days)
{
    const struct tm date = DateOfOrder(order);
    struct tm next;
    if (DateAfter(&date, days, &next)) {
        return DateOrder(&next);
    }
    return days < 0 ? (1900 + StartYear) * 10000L + 101 : (2000 + StartYear - 1) * 10000L + 1231;
}

static int ParseSync(int argc, char** argv, SyncRequest* request)
{
    *request = SyncRequest{nullptr, nullptr, 0, 0, nullptr, nullptr, 0, NOTE_NO_ALARM};
    const ArgOption options[] = {
        {"--from MM/DD/YY", ARG_DATE, &request->from},
        {"--to MM/DD/YY", ARG_DATE, &request->to},
        {"--netrc FILE", ARG_TEXT, &request->netrc, "a file"},
        {"--cacert FILE", ARG_TEXT, &request->cacert, "a file"},
        {"--alarm MINUTES", ARG_INT, &request->alarm, "the minutes before each note", 0, ALARM_MAX},
        {"--dry-run", ARG_FLAG, &request->dryRun},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, &request->url, nullptr};
    // Without a URL the sync goes to the calendar of the last one.
    if (ReadSomeArgs("sync", "ID [URL]", argc, argv, options, positionals, 1, "a user ID") !=
        ADMIN_OK) {
        return ADMIN_USAGE;
    }
    struct tm today;
    if ((request->from == 0 || request->to == 0) && !WindowToday(&today)) {
        return AdminUsageError("sync: today lies outside 1995-2094: give --from and --to");
    }
    const long order = request->from == 0 || request->to == 0 ? DateOrder(&today) : 0;
    request->from = request->from != 0 ? request->from : AddDays(order, -DAYS_BACK);
    request->to = request->to != 0 ? request->to : AddDays(order, DAYS_AHEAD);
    if (request->from > request->to) {
        return AdminUsageError("sync: --from lies after --to");
    }
    return ADMIN_OK;
}

static int InRange(long order)
{
    return order >= Request->from && order <= Request->to;
}

/* "YYYY-MM-DD HH:00" of a slot key. */
static std::string SlotName(long key)
{
    char text[32];
    long order = SlotKeyDate(key);
    snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02d:00", order / 10000, order / 100 % 100,
             order % 100, SlotKeyHour(key));
    return text;
}

/* One reported line on standard output. */
static void Say(const char* what, long key, const std::string& text)
{
    printf("%-8s %s  %s\n", what, SlotName(key).c_str(), PrintableNote(text).c_str());
}

static void SayConflict(long key, const std::string& how)
{
    printf("conflict %s  %s\n", SlotName(key).c_str(), how.c_str());
    Counts.conflicts++;
}

static std::string Quoted(const std::string& text)
{
    return "\"" + PrintableNote(text) + "\"";
}

/* An event the page cannot hold: reported, then left alone until it
   changes. */
static void LeaveOnServer(const Remote& remote)
{
    if (remote.info.date != 0) {
        printf("leave    %s: %s (%s)\n", DavShown(remote.href).c_str(), remote.info.why,
               remote.info.start.c_str());
    } else {
        printf("leave    %s: %s\n", DavShown(remote.href).c_str(), remote.info.why);
    }
    Counts.left++;
    State.kept[remote.href] = SyncKept{remote.etag, remote.info.date};
}

/* Reports the answers of the server that were refused. */
static void SayRefused(const DavListing& listing)
{
    for (const std::string& line : listing.refused) {
        AdminError("refused from the server: %s", line.c_str());
        Counts.refused++;
    }
}

/* The members changed since the last sync, with their calendar text. */
static int FetchChanges(const DavCollection& collection, std::vector<Remote>* changes,
                        std::string* token)
{
    DavListing found;
    const int sameRange = State.from == Request->from && State.to == Request->to;
    int full = !(collection.offersSync && !State.token.empty() && sameRange);
    *token = collection.syncToken;
    if (!full && collection.syncToken != State.token) {
        int result = DavChangesSince(&Server, State.token, &found);
        *token = found.syncToken;
        if (result == DAV_FAILED) {
            // The listing of the dates shows the same, only more slowly.
            AdminError("%s; the calendar is listed instead", Server.error.c_str());
        }
        if (result != DAV_OK) {
            full = 1;
            *token = collection.syncToken;
        }
    }
    SayRefused(found);
    std::map<std::string, std::string> known; /* href to ETag */
    for (const auto& [key, slot] : State.slots) {
        known[slot.href] = slot.etag;
    }
    for (const auto& [href, kept] : State.kept) {
        known[href] = kept.etag;
    }
    const int firstSync = known.empty();
    if (full) {
        // Floating times may lie a day either side of UTC.
        const long start = AddDays(Request->from, -1), end = AddDays(Request->to, 2);
        char from[32], to[32];
        snprintf(from, sizeof from, "%08ldT000000Z", start);
        snprintf(to, sizeof to, "%08ldT000000Z", end);
        if (DavQueryRange(&Server, from, to, firstSync, &found) != DAV_OK) {
            return DAV_FAILED;
        }
        SayRefused(found);
        // What the last sync saw in these dates and the server no longer
        // lists is gone, unless the server cut its listing short.
        std::set<std::string> listed;
        for (const DavResource& resource : found.members) {
            listed.insert(resource.href);
        }
        for (const auto& [key, slot] : State.slots) {
            if (found.complete && InRange(SlotKeyDate(key)) && listed.count(slot.href) == 0) {
                found.members.push_back(DavResource{slot.href, "", "", 1, ""});
            }
        }
        for (const auto& [href, kept] : State.kept) {
            if (found.complete && InRange(kept.date) && listed.count(href) == 0) {
                found.members.push_back(DavResource{href, "", "", 1, ""});
            }
        }
        if (!found.complete) {
            *token = "";
            AdminError("the server cut its listing of the calendar short: no event is taken "
                       "for deleted in this sync");
        }
    }
    std::vector<std::string> wanted;
    for (const DavResource& resource : found.members) {
        auto seen = known.find(resource.href);
        if (!resource.refused.empty() ||
            (resource.gone ? seen == known.end()
                           : seen != known.end() && seen->second == resource.etag)) {
            continue;
        }
        changes->push_back(
            Remote{resource.href, resource.etag, resource.data, resource.gone, {}, 0});
        if (!resource.gone && resource.data.empty()) {
            wanted.push_back(resource.href);
        }
    }
    if (!wanted.empty()) {
        if (DavFetch(&Server, wanted, &found) != DAV_OK) {
            return DAV_FAILED;
        }
        SayRefused(found);
        std::map<std::string, const DavResource*> byHref;
        for (const DavResource& resource : found.members) {
            byHref[resource.href] = &resource;
        }
        for (Remote& remote : *changes) {
            auto fetched = byHref.find(remote.href);
            if (!remote.gone && remote.data.empty() && fetched != byHref.end()) {
                remote.etag = fetched->second->etag;
                remote.data = fetched->second->data;
                remote.gone = fetched->second->gone;
                remote.refused = !fetched->second->refused.empty();
            } else if (!remote.gone && remote.data.empty()) {
                // Removed between the listing and the fetch, or left out
                // of an answer cut short.
                remote.gone = found.complete;
                remote.refused = !found.complete;
            }
        }
    }
    for (auto remote = changes->begin(); remote != changes->end();) {
        if (remote->refused) {
            remote = changes->erase(remote);
            continue;
        }
        if (!remote->gone) {
            ReadSyncEvent(remote->data, &remote->info);
        }
        ++remote;
    }
    return DAV_OK;
}

/* What the server did to the slots since the last sync. */
typedef struct SlotChanges {
    std::map<long, const Remote*> bound;              /* new version of the slot's event */
    std::map<long, std::vector<const Remote*>> added; /* events that now lie in the slot */
} SlotChanges;

static void SortChanges(const std::vector<Remote>& changes, SlotChanges* slots)
{
    std::map<std::string, long> boundAt;
    for (const auto& [key, slot] : State.slots) {
        boundAt[slot.href] = key;
    }
    for (const Remote& remote : changes) {
        auto bound = boundAt.find(remote.href);
        const int fits = !remote.gone && remote.info.why == nullptr;
        if (bound != boundAt.end()) {
            if (!InRange(SlotKeyDate(bound->second))) {
                continue; /* settled by a sync of those dates */
            }
            slots->bound[bound->second] = &remote;
            if (fits && remote.info.key != bound->second && InRange(remote.info.date)) {
                slots->added[remote.info.key].push_back(&remote);
            }
            if (!remote.gone && !fits && (remote.info.date == 0 || InRange(remote.info.date))) {
                LeaveOnServer(remote);
            }
            continue;
        }
        if (remote.gone) {
            State.kept.erase(remote.href);
        } else if (fits && InRange(remote.info.date)) {
            State.kept.erase(remote.href);
            slots->added[remote.info.key].push_back(&remote);
        } else if (!fits && (remote.info.date == 0 || InRange(remote.info.date))) {
            LeaveOnServer(remote);
        }
    }
}

/* The planner's side of one date while it is synced. */
typedef struct DatePage {
    struct tm date;
    long order;
    int changed;
    std::map<long, SyncBinding> bind; /* bindings made for this date */
    std::set<long> unbind;            /* and removed */
} DatePage;

static int IsOwnEvent(const SyncBinding& binding, const struct tm* date, int hour)
{
    const std::string uid = NoteUid(UserID, date, hour);
    return binding.uid.compare(0, uid.size(), uid) == 0;
}

/* Writes a note as a new event of its own; binds the slot to it. */
static int SendNew(DatePage* page, long key, const std::string& note)
{
    const int hour = SlotKeyHour(key);
    std::string uid = NoteUid(UserID, &page->date, hour);
    for (int attempt = 0; !Request->dryRun; attempt++) {
        std::string etag;
        const std::string href = DavMemberHref(&Server, uid);
        int result = DavPut(&Server, href,
                            SyncEventText(&page->date, hour, note, Request->alarm, uid), "", &etag);
        if (result == DAV_OK) {
            page->bind[key] = SyncBinding{href, uid, etag, SyncDigest(note), Request->alarm};
            break;
        }
        if (result != DAV_PRECONDITION) {
            return DAV_FAILED;
        }
        if (attempt == 1) {
            SayConflict(key,
                        "the server holds other events of this name; the next sync tries again");
            return DAV_OK;
        }
        // Another event has that name: this one gets a name of its own.
        uid += "-" + SyncDigest(note).substr(0, 8);
    }
    Say("send", key, note);
    Counts.sent++;
    return DAV_OK;
}

/* Writes the note over the slot's event, if it is still as last seen. */
static int SendChange(DatePage* page, long key, const SyncBinding& binding, const std::string& note,
                      const Remote* current)
{
    const int hour = SlotKeyHour(key);
    std::string text;
    std::string etag = current != nullptr ? current->etag : binding.etag;
    if (IsOwnEvent(binding, &page->date, hour)) {
        text = SyncEventText(&page->date, hour, note, Request->alarm, binding.uid);
    } else {
        // Another program's event keeps all it holds but the text.
        std::string data = current != nullptr ? current->data : "";
        if (current == nullptr && !Request->dryRun) {
            DavListing found;
            if (DavFetch(&Server, {binding.href}, &found) != DAV_OK) {
                return DAV_FAILED;
            }
            SayRefused(found);
            if (found.members.empty() || found.members[0].gone ||
                !found.members[0].refused.empty() || found.members[0].etag != binding.etag) {
                SayConflict(key,
                            "changed on the server during this sync; the next sync settles it");
                return DAV_OK;
            }
            data = found.members[0].data;
        }
        text = SyncEventRetitled(data, note);
    }
    if (!Request->dryRun) {
        std::string newEtag;
        int result = DavPut(&Server, binding.href, text, etag, &newEtag);
        if (result == DAV_PRECONDITION) {
            SayConflict(key, "changed on the server during this sync; the next sync settles it");
            return DAV_OK;
        }
        if (result != DAV_OK) {
            return DAV_FAILED;
        }
        page->bind[key] =
            SyncBinding{binding.href, binding.uid, newEtag, SyncDigest(note), Request->alarm};
    }
    Say("send", key, note);
    Counts.sent++;
    return DAV_OK;
}

/* Keeps the server's version of an event as a second event beside the
   slot's: its own UID, every other property as the server had it. */
static int KeepCopy(long key, const Remote& remote)
{
    std::string uid;
    std::string text =
        SyncEventCopy(remote.data, "conflict-" + SyncDigest(remote.info.text).substr(0, 8), &uid);
    if (Request->dryRun) {
        return DAV_OK;
    }
    std::string etag;
    const std::string href = DavMemberHref(&Server, uid);
    int result = DavPut(&Server, href, text, "", &etag);
    if (result == DAV_FAILED) {
        return DAV_FAILED;
    }
    // A copy that is there already was made by a sync that ended early.
    State.kept[href] = SyncKept{etag, SlotKeyDate(key)};
    return DAV_OK;
}

static void SetNote(DatePage* page, int slot, const std::string& note)
{
    if (note.empty()) {
        ClearNote(slot);
    } else {
        EnterNote(slot, note.c_str());
    }
    page->changed = 1;
}

/* One slot that was synced before, with its binding and the server's new
   version of its event (null when the server did not change it). The
   planner's text wins a conflict. */
static int SyncBoundSlot(DatePage* page, long key, const SyncBinding& binding,
                         const Remote* changed)
{
    const int slot = SlotOfHour(SlotKeyHour(key));
    const std::string note = SlotNote(slot);
    const int plannerChanged = SyncDigest(note) != binding.digest;
    if (changed == nullptr) {
        if (!plannerChanged) {
            const int alarmDiffers = Request->alarm != NOTE_NO_ALARM &&
                                     binding.alarm != Request->alarm;
            return alarmDiffers && IsOwnEvent(binding, &page->date, SlotKeyHour(key))
                       ? SendChange(page, key, binding, note, nullptr)
                       : DAV_OK;
        }
        if (!note.empty()) {
            return SendChange(page, key, binding, note, nullptr);
        }
        if (!Request->dryRun) {
            int result = DavDelete(&Server, binding.href, binding.etag);
            if (result == DAV_PRECONDITION) {
                SayConflict(key,
                            "changed on the server during this sync; the next sync settles it");
                return DAV_OK;
            }
            if (result != DAV_OK) {
                return DAV_FAILED;
            }
            page->unbind.insert(key);
        }
        printf("delete   %s\n", SlotName(key).c_str());
        Counts.deleted++;
        return DAV_OK;
    }
    const int staysHere = !changed->gone && changed->info.why == nullptr &&
                          changed->info.key == key;
    const std::string server = staysHere ? changed->info.text : "";
    if (note == server) {
        // Both sides agree (a sync that ended early may have done the work).
        if (server.empty()) {
            page->unbind.insert(key);
        } else {
            page->bind[key] = SyncBinding{changed->href, changed->info.uid, changed->etag,
                                          SyncDigest(server), binding.alarm};
        }
        return DAV_OK;
    }
    if (!plannerChanged) {
        SetNote(page, slot, server);
        if (server.empty()) {
            page->unbind.insert(key);
            Say("empty", key, note);
            Counts.emptied++;
        } else {
            page->bind[key] = SyncBinding{changed->href, changed->info.uid, changed->etag,
                                          SyncDigest(server), NOTE_NO_ALARM};
            Say("receive", key, server);
            Counts.received++;
        }
        return DAV_OK;
    }
    if (note.empty()) {
        SayConflict(key, "emptied in the planner, changed on the server: the server's " +
                             Quoted(server) + " stays on the server");
        page->unbind.insert(key);
        State.kept[changed->href] = SyncKept{changed->etag, SlotKeyDate(key)};
        return DAV_OK;
    }
    if (server.empty()) {
        SayConflict(key,
                    "changed in the planner, removed from this hour on the server: the planner's " +
                        Quoted(note) + " is sent again");
        page->unbind.insert(key);
        return SendNew(page, key, note);
    }
    SayConflict(key, "the planner keeps " + Quoted(note) + "; the server's " + Quoted(server) +
                         " stays on the server as a second event");
    if (KeepCopy(key, *changed) != DAV_OK) {
        return DAV_FAILED;
    }
    return SendChange(page, key, binding, note, changed);
}

/* Events that now lie in a slot: received into an empty slot, kept on the
   server beside a note that is there. */
static int SyncAddedEvents(DatePage* page, long key, int bound,
                           const std::vector<const Remote*>& added)
{
    const int slot = SlotOfHour(SlotKeyHour(key));
    for (const Remote* remote : added) {
        const std::string note = SlotNote(slot);
        if (bound) {
            printf("leave    %s: the slot %s holds another note\n", DavShown(remote->href).c_str(),
                   SlotName(key).c_str());
            Counts.left++;
            State.kept[remote->href] = SyncKept{remote->etag, SlotKeyDate(key)};
            continue;
        }
        if (note.empty() || note == remote->info.text) {
            if (note.empty()) {
                SetNote(page, slot, remote->info.text);
                Say("receive", key, remote->info.text);
                Counts.received++;
            }
            page->bind[key] = SyncBinding{remote->href, remote->info.uid, remote->etag,
                                          SyncDigest(remote->info.text), NOTE_NO_ALARM};
            bound = 1;
            continue;
        }
        SayConflict(key, "the planner keeps " + Quoted(note) + "; the server's " +
                             Quoted(remote->info.text) + " stays on the server as a second event");
        State.kept[remote->href] = SyncKept{remote->etag, SlotKeyDate(key)};
    }
    return DAV_OK;
}

/* The binding a slot has now, with this date's changes so far. */
static const SyncBinding* CurrentBinding(const DatePage* page, long key)
{
    auto made = page->bind.find(key);
    if (made != page->bind.end()) {
        return &made->second;
    }
    if (page->unbind.count(key) != 0) {
        return nullptr;
    }
    auto old = State.slots.find(key);
    return old != State.slots.end() ? &old->second : nullptr;
}

/* Syncs the slots of one date. The page is written, and only then the
   date's bindings enter the state, so that the state never claims a text
   the user file does not hold. */
static int SyncDate(long order, const SlotChanges& changes)
{
    DatePage page = {DateOfOrder(order), order, 0, {}, {}};
    LoadPageOf(&page.date);
    int result = DAV_OK;
    for (int hour = FIRST_HOUR; hour <= LAST_HOUR && result == DAV_OK; hour++) {
        const long key = SlotKey(order, hour);
        auto old = State.slots.find(key);
        if (old != State.slots.end()) {
            auto changed = changes.bound.find(key);
            const SyncBinding binding = old->second;
            result = SyncBoundSlot(&page, key, binding,
                                   changed != changes.bound.end() ? changed->second : nullptr);
        }
        auto added = changes.added.find(key);
        if (result == DAV_OK && added != changes.added.end()) {
            result =
                SyncAddedEvents(&page, key, CurrentBinding(&page, key) != nullptr, added->second);
        }
        const std::string note = SlotNote(SlotOfHour(hour));
        if (result == DAV_OK && CurrentBinding(&page, key) == nullptr && !note.empty()) {
            result = SendNew(&page, key, note);
        }
    }
    if (page.changed && !Request->dryRun) {
        // A user registered by the planner has a folder; make sure of it.
        DosCreateDir(UserID, nullptr);
        if (WriteUserFile() != FILEIO_OK) {
            AdminError("cannot write %s: %s", FileName, strerror(errno));
            return DAV_FAILED;
        }
        ReportReplaced();
    }
    for (long key : page.unbind) {
        State.slots.erase(key);
    }
    for (const auto& [key, binding] : page.bind) {
        State.slots[key] = binding;
    }
    return result;
}

/* The dates that hold notes, were synced before, or receive events. */
static int DatesToSync(const SlotChanges& changes, std::set<long>* dates)
{
    std::vector<FolderEntry> entries;
    if (ListUserFolder(&entries) != 0 && errno != ENOENT) {
        AdminError("cannot read the folder %s: %s", UserID, strerror(errno));
        return -1;
    }
    for (const FolderEntry& entry : entries) {
        if (entry.isUserFile && InRange(DateOrder(&entry.date))) {
            dates->insert(DateOrder(&entry.date));
        }
    }
    for (const auto& [key, slot] : State.slots) {
        if (InRange(SlotKeyDate(key))) {
            dates->insert(SlotKeyDate(key));
        }
    }
    for (const auto& [key, remotes] : changes.added) {
        dates->insert(SlotKeyDate(key));
    }
    return 0;
}

static int SaveState(void)
{
    if (Request->dryRun) {
        return ADMIN_OK;
    }
    if (WriteSyncState(&State) != FILEIO_OK) {
        AdminError("cannot write %s: %s", SyncStatePath().c_str(), strerror(errno));
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}

/* Moves token past the changes this run made itself, so that the next
   run need not look at them again: only when every change since token is
   one of them, with the ETag the server gave it, or a deletion of an event
   the state no longer holds. */
static void SkipOwnWrites(std::string* token)
{
    DavListing since;
    if (DavChangesSince(&Server, *token, &since) != DAV_OK || !since.complete ||
        !since.refused.empty()) {
        return;
    }
    std::map<std::string, std::string> written;
    for (const auto& [key, slot] : State.slots) {
        written[slot.href] = slot.etag;
    }
    for (const auto& [href, kept] : State.kept) {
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
    *token = since.syncToken;
}

static int RunSync(void)
{
    std::string why;
    if (ReadSyncState(&State, &why) != 0) {
        AdminError("cannot read %s: %s", SyncStatePath().c_str(), why.c_str());
        return ADMIN_FAILED;
    }
    if (DavOpen(&Server, Request->url, Request->netrc, Request->cacert) != DAV_OK) {
        AdminError("%s", Server.error.c_str());
        return ADMIN_FAILED;
    }
    DavCollection collection;
    if (DavDescribe(&Server, &collection) != DAV_OK) {
        AdminError("%s", Server.error.c_str());
        return ADMIN_FAILED;
    }
    if (!State.url.empty() && State.url != Server.url) {
        // What was agreed with another calendar says nothing of this one.
        printf("first sync with %s: the state of the sync with %s is replaced\n",
               Server.url.c_str(), State.url.c_str());
        State = SyncState{"", "", 0, 0, {}, {}};
    }
    State.url = Server.url;
    std::vector<Remote> changes;
    std::string token;
    if (FetchChanges(collection, &changes, &token) != DAV_OK) {
        AdminError("%s", Server.error.c_str());
        return ADMIN_FAILED;
    }
    SlotChanges slots;
    SortChanges(changes, &slots);
    std::set<long> dates;
    if (DatesToSync(slots, &dates) != 0) {
        return ADMIN_FAILED;
    }
    for (long order : dates) {
        if (SyncDate(order, slots) != DAV_OK) {
            // What was done stays recorded; the old token makes the next
            // run look at every change again.
            if (!Server.error.empty()) {
                AdminError("%s", Server.error.c_str());
            }
            SaveState();
            AdminError("the sync stopped early; run it again to finish");
            return ADMIN_FAILED;
        }
    }
    if (collection.offersSync && !Request->dryRun &&
        Counts.sent + Counts.deleted + Counts.conflicts > 0) {
        SkipOwnWrites(&token);
    }
    State.token = token;
    State.from = Request->from;
    State.to = Request->to;
    if (SaveState() != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    printf(
        "sync: %d sent, %d received, %d deleted on the server, %d emptied in the planner, %d %s, %d left on "
        "the server%s\n",
        Counts.sent, Counts.received, Counts.deleted, Counts.emptied, Counts.conflicts,
        Counts.conflicts == 1 ? "conflict" : "conflicts", Counts.left,
        Request->dryRun ? " (dry run: nothing was changed)" : "");
    if (fflush(stdout) != 0) {
        AdminError("cannot write to standard output: %s", strerror(errno));
        return ADMIN_FAILED;
    }
    if (Counts.refused > 0) {
        AdminError("%d %s of the server refused: the events of the calendar are not all synced",
                   Counts.refused, Counts.refused == 1 ? "answer was" : "answers were");
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}

/* The files sync writes in the user folder, whose temporary files a
   killed run leaves behind. */
static int IsSyncTarget(const char* target)
{
    return IsUserFileName(target) || strcmp(target, SYNC_STATE_NAME) == 0;
}

/* The URL of the calendar of the user's last sync, from its state. 0, or
   -1 after a message when there is none. */
static int LastSyncUrl(std::string* url)
{
    SyncState last;
    std::string why;
    if (ReadSyncState(&last, &why) != 0) {
        AdminError("cannot read %s: %s", SyncStatePath().c_str(), why.c_str());
        return -1;
    }
    if (last.url.empty()) {
        AdminError("sync %s needs the URL of a calendar: it has never synced", UserID);
        return -1;
    }
    *url = last.url;
    return 0;
}

int AdminSync(int argc, char** argv)
{
    SyncRequest request;
    if (ParseSync(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    Request = &request;
    // A missing file would show only as a refused login or a failed
    // certificate check, which would not name the file.
    for (const char* file : {request.netrc, request.cacert}) {
        if (file != nullptr && access(file, R_OK) != 0) {
            AdminError("cannot read %s: %s", file, strerror(errno));
            return ADMIN_FAILED;
        }
    }
    if (AdminLogon(request.id) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    std::string lastUrl;
    if (request.url == nullptr) {
        if (LastSyncUrl(&lastUrl) != 0) {
            AdminLogoff();
            return ADMIN_FAILED;
        }
        request.url = lastUrl.c_str();
    }
    if (!request.dryRun) {
        RemoveStaleTempFiles(UserID, IsSyncTarget);
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int result = RunSync();
    DavClose(&Server);
    curl_global_cleanup();
    AdminLogoff();
    return result;
}
