// SPDX-License-Identifier: GPL-3.0-or-later
// The sync as a state machine: seeded random rounds of edits in the
// planner and on a phone, each followed by a sync under faults (a server
// that changes ETags on its own or gives none, refuses a PUT, cuts its
// listings short, forgets its tokens or loses the calendar, also behind
// tokens it takes whatever they are; a page that cannot be read; the
// pages' files gone; the tool killed before or after any request or
// write; a sync of fewer dates; a new day) and by a quiet sync. In
// some rounds the planner has a note typed on its open page and saves it
// at any moment of the sync, merging as the library of pages does. Both
// sides must then agree, with no note lost that no side removed (both
// notes of a slot that the planner's save and the phone both changed), no
// event twice, no conflict that the edits did not make, and a second quiet
// sync must find nothing to do, counting what is left on the server; an
// event left in a slot comes to the planner once the slot is free. A
// calendar made again and pages gone are refused at any size; every note
// or event deleted where the sync can know it goes through. The phone gives the planner's own
// events details of their own, which the planner's edits of the notes must leave as they are, and
// every edit the sync writes counts the event's SEQUENCE up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "storage/pages/pagemerge.h"
#include "tests/earlier_state.h"
#include "tools/caldav/syncrun.h"
#include "tools/ical/ics.h"
#include "tools/notes/page.h"

namespace {

const long FirstDay = 20270301;
const int Days = 3;
const int Hours[] = {9, 10, 11};

/* The tool's end at an operation: the process is gone, what it wrote
   stays. */
struct Killed {};

/* Faults of one sync. */
struct Faults {
    long killAt = 0;     /* the operation at which the tool is killed, 0 for none */
    int killAfter = 0;   /* after the operation was done rather than before */
    long stopAt = 0;     /* the operation after which a signal asks it to stop */
    int noEtags = 0;     /* PUT answers carry no ETag */
    long touchAt = 0;    /* before this write, its target gets a new ETag, text kept */
    long refuseAt = 0;   /* this write, a PUT, is answered 409 */
    int truncated = 0;   /* listings are cut short */
    long unreadable = 0; /* the date whose page cannot be read */
    int narrow = 0;      /* the sync takes the first days only */
    std::string refused; /* the member whose answer the client refuses */
};

class Clock {
public:
    long ops = 0;
    Faults faults;
    volatile sig_atomic_t stop = 0;
    /* What another process does before the operation beside: the
       planner's save. */
    long besideAt = 0;
    std::function<void()> beside;

    /* One operation that changes something or asks the server. */
    template <typename Work>
    auto Op(Work work)
    {
        ops++;
        if (besideAt == ops && beside) {
            beside();
        }
        if (faults.killAt == ops && !faults.killAfter) {
            throw Killed{};
        }
        auto result = work();
        if (faults.killAt == ops) {
            throw Killed{};
        }
        if (faults.stopAt == ops) {
            stop = 1;
        }
        return result;
    }
};

std::string EventText(const std::string& uid, long key, const std::string& summary,
                      const std::string& extra = "")
{
    char start[32], end[32];
    snprintf(start, sizeof start, "%ldT%02d0000", SlotKeyDate(key), SlotKeyHour(key));
    snprintf(end, sizeof end, "%ldT%02d0000", SlotKeyDate(key), SlotKeyHour(key) + 1);
    std::string escaped;
    for (char c : summary) {
        escaped += c == '\\' || c == ';' || c == ',' ? std::string("\\") + c : std::string(1, c);
    }
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + start + "\r\nDTEND:" + end +
           "\r\nSUMMARY:" + escaped + "\r\n" + extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

/* What a phone adds to an event beside its text, each as it must stand in
   every later version of the event. */
const char* const PhoneDetails[] = {
    "DESCRIPTION:Bring the card\r\n",
    "LOCATION:Room 2\\, first floor\r\n",
    "CATEGORIES:Health\r\n",
    "ATTENDEE;CN=Bea;PARTSTAT=ACCEPTED:mailto:bea@example.org\r\n",
    "X-PHONE-COLOUR;X-SCHEME=named:teal\r\n",
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n",
};

/* The SEQUENCE of a calendar text, 0 without one. */
long Sequence(const std::string& data)
{
    const size_t at = data.find("\nSEQUENCE:");
    return at == std::string::npos ? 0 : atol(data.c_str() + at + strlen("\nSEQUENCE:"));
}

/* A CalDAV collection in memory, with ETags, sync tokens and UIDs as a
   server keeps them. */
class MemoryServer : public SyncServer {
public:
    struct Item {
        std::string etag, data, uid;
        int detailed; /* a phone gave it the PhoneDetails, which every version keeps */
    };
    std::map<std::string, Item> items;
    Clock* clock;
    long version = 1;
    long forgetBefore = 0; /* tokens older than this are unknown */
    /* As sabre/dav 4.x: a token this calendar never issued (one of a
       calendar before it was made again, below firstToken or past the
       version) is taken and answered with no change, and with the token
       itself (echo) or the calendar's own. */
    long firstToken = 0;
    int anyToken = 0, echo = 0;
    int opaque = 0; /* tokens end in a letter, so that the client cannot order them */
    std::vector<std::pair<long, std::string>> log; /* version, href changed */
    long etags = 0;
    long writes = 0; /* PUTs and DELETEs of this run */

    explicit MemoryServer(Clock* c) : clock(c) {}

    std::string NewEtag()
    {
        // Weak and strong ones, which must come back exactly.
        etags++;
        return (etags % 3 == 0 ? "W/\"" : "\"") + std::to_string(etags) + "\"";
    }

    void Changed(const std::string& href) { log.push_back({++version, href}); }

    /* The token of the version now, "t" and its number. */
    std::string Token() const { return "t" + std::to_string(version) + (opaque ? "x" : ""); }

    static std::string UidOf(const std::string& data)
    {
        SyncEventInfo info;
        ReadSyncEvent(data, &info);
        return info.uid;
    }

    void Store(const std::string& href, const std::string& data)
    {
        const int detailed = items.count(href) != 0 && items[href].detailed;
        items[href] = Item{NewEtag(), data, UidOf(data), detailed};
        Changed(href);
    }

    void Remove(const std::string& href)
    {
        items.erase(href);
        Changed(href);
    }

    int Describe(DavCollection* collection) override
    {
        return clock->Op([&] {
            *collection = DavCollection{1, 1, Token()};
            return DAV_OK;
        });
    }

    /* Half of the listing, when it is cut short. */
    /* One member as the client gives it: refused when it is the one
       whose answer the faults refuse. */
    DavResource Member(const std::string& href, int withData)
    {
        auto item = items.find(href);
        if (item == items.end()) {
            return DavResource{href, "", "", 1, ""};
        }
        if (href == clock->faults.refused) {
            return DavResource{href, "", "", 0, "its ETag is malformed"};
        }
        return DavResource{href, item->second.etag, withData ? item->second.data : "", 0, ""};
    }

    /* A listing; half of it, when it is cut short. */
    void Listing(const std::vector<std::string>& hrefs, int withData, DavListing* listing)
    {
        *listing = DavListing{{}, {}, Token(), !clock->faults.truncated};
        int n = 0;
        for (const std::string& href : hrefs) {
            if (clock->faults.truncated && n++ % 2 == 1) {
                continue;
            }
            listing->members.push_back(Member(href, withData));
            if (!listing->members.back().refused.empty()) {
                listing->refused.push_back(href + ": " + listing->members.back().refused);
            }
        }
    }

    int QueryRange(const std::string&, const std::string&, int withData,
                   DavListing* listing) override
    {
        return clock->Op([&] {
            std::vector<std::string> hrefs;
            for (const auto& [href, item] : items) {
                hrefs.push_back(href);
            }
            Listing(hrefs, withData, listing);
            return DAV_OK;
        });
    }

    int ChangesSince(const std::string& token, DavListing* listing) override
    {
        return clock->Op([&] {
            const long since = atol(token.c_str() + 1);
            if (token.empty() || token[0] != 't' || since < forgetBefore) {
                return DAV_TOKEN_INVALID;
            }
            if (anyToken && (since < firstToken || since > version)) {
                *listing = DavListing{{}, {}, echo ? token : Token(), 1};
                return DAV_OK;
            }
            std::set<std::string> hrefs;
            for (const auto& [at, href] : log) {
                if (at > since) {
                    hrefs.insert(href);
                }
            }
            Listing(std::vector<std::string>(hrefs.begin(), hrefs.end()), 0, listing);
            return DAV_OK;
        });
    }

    int Fetch(const std::vector<std::string>& hrefs, DavListing* listing) override
    {
        return clock->Op([&] {
            *listing = DavListing{{}, {}, "", 1};
            for (const std::string& href : hrefs) {
                if (items.count(href) != 0) {
                    listing->members.push_back(Member(href, 1));
                }
            }
            return DAV_OK;
        });
    }

    int Put(const std::string& href, const std::string& text, const std::string& etag,
            std::string* newEtag) override
    {
        return clock->Op([&] {
            writes++;
            auto item = items.find(href);
            if (clock->faults.touchAt == writes && item != items.end()) {
                Acknowledge(href);
            }
            if (clock->faults.refuseAt == writes) {
                return DAV_CONFLICT;
            }
            if (etag.empty() ? item != items.end()
                             : item == items.end() || item->second.etag != etag) {
                return DAV_PRECONDITION;
            }
            const std::string uid = UidOf(text);
            for (const auto& [other, held] : items) {
                if (other != href && held.uid == uid) {
                    return DAV_CONFLICT;
                }
            }
            if (item != items.end()) {
                EXPECT_GT(Sequence(text), Sequence(item->second.data))
                    << "an edit of " << href << " that other clients would not take:\n"
                    << text;
            }
            Store(href, text);
            *newEtag = clock->faults.noEtags ? "" : items[href].etag;
            return DAV_OK;
        });
    }

    int Delete(const std::string& href, const std::string& etag) override
    {
        return clock->Op([&] {
            writes++;
            auto item = items.find(href);
            if (item == items.end()) {
                return DAV_OK;
            }
            if (clock->faults.touchAt == writes) {
                Acknowledge(href);
            }
            if (item->second.etag != etag) {
                return DAV_PRECONDITION;
            }
            Remove(href);
            return DAV_OK;
        });
    }

    std::string MemberHref(const std::string& uid) override
    {
        std::string name;
        for (char c : uid) {
            name += isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
        }
        return "/cal/" + name + ".ics";
    }

    std::string Error() override { return "refused"; }

    /* Lines put into the event of href by a phone, before its end. */
    void Insert(const std::string& href, const std::string& lines)
    {
        std::string data = items[href].data;
        data.insert(data.find("END:VEVENT"), lines);
        Store(href, data);
    }

    /* A reminder dismissed on a phone: a new ETag, the same text. */
    void Acknowledge(const std::string& href)
    {
        Insert(href, "X-MOZ-LASTACK:20270101T000000Z\r\n");
    }

    /* The phone's details given to an event: a new ETag, the same text. */
    void GiveDetails(const std::string& href)
    {
        std::string lines;
        for (const char* detail : PhoneDetails) {
            lines += detail;
        }
        Insert(href, lines);
        items[href].detailed = 1;
    }
};

/* The pages, their conflict record and the state file in memory. */
class MemoryLocal : public SyncLocal {
public:
    std::map<long, PlanPage> pages;
    std::multimap<long, std::pair<int, std::string>> record; /* date: slot, other note */
    std::string stateText;
    Clock* clock;

    explicit MemoryLocal(Clock* c) : clock(c) {}

    /* Keeps another writer's note of a slot in the record, once. */
    void Keep(long date, int slot, const std::string& note)
    {
        auto [first, last] = record.equal_range(date);
        for (auto at = first; at != last; ++at) {
            if (at->second == std::make_pair(slot, note)) {
                return;
            }
        }
        record.insert({date, {slot, note}});
    }

    int PageDates(long from, long to, std::set<long>* dates) override
    {
        for (const auto& [date, page] : pages) {
            if (date >= from && date <= to) {
                dates->insert(date);
            }
        }
        for (const auto& [date, other] : record) {
            if (date >= from && date <= to) {
                dates->insert(date);
            }
        }
        return 0;
    }

    int LoadPage(long date, PlanPage* page) override
    {
        if (date == clock->faults.unreadable) {
            return -1;
        }
        auto found = pages.find(date);
        *page = found != pages.end() ? found->second : PlanPage{1, 0, {}, {}};
        page->readable = 1;
        page->fileRead = found != pages.end();
        auto [first, last] = record.equal_range(date);
        for (auto at = first; at != last; ++at) {
            page->others[at->second.first].push_back(at->second.second);
        }
        return 0;
    }

    /* As the pages do: a slot that the planner saved another note into
       since the sync read it keeps it, and the sync's goes to the record. */
    int SavePage(long date, const PlanPage& read, const std::map<int, std::string>& notes) override
    {
        return clock->Op([&] {
            if (date == clock->faults.unreadable) {
                return -1;
            }
            PlanPage& page = pages[date];
            page.readable = 1;
            for (const auto& [slot, note] : notes) {
                const std::string now = page.notes[slot];
                if (now != read.notes[slot] && now != note) {
                    if (!note.empty()) {
                        Keep(date, slot, note);
                    }
                } else {
                    page.notes[slot] = note;
                }
            }
            return 0;
        });
    }

    int SettleConflicts(long date, const std::vector<std::pair<int, std::string>>& settled) override
    {
        return clock->Op([&] {
            for (const auto& other : settled) {
                auto [first, last] = record.equal_range(date);
                for (auto at = first; at != last; ++at) {
                    if (at->second == other) {
                        record.erase(at);
                        break;
                    }
                }
            }
            return 0;
        });
    }

    std::string PageName(long date) override { return std::to_string(date); }

    int SaveState(const SyncState& state) override
    {
        return clock->Op([&] {
            stateText = SyncStateText(&state);
            return 0;
        });
    }

    std::string Error() override { return "cannot write"; }
};

/* Messages go into the same lines as the report, marked. */
FILE* Messages;

void Message(const std::string& text)
{
    fprintf(Messages, "error: %s\n", text.c_str());
}

/* Whether uid is one the planner gives the events of its notes. */
int IsNoteUid(const std::string& uid)
{
    const std::string tail = "@vorlix-admin.invalid";
    return uid.size() > tail.size() &&
           uid.compare(uid.size() - tail.size(), tail.size(), tail) == 0;
}

/* What the edits since the last clean sync promise. */
struct Promise {
    std::string text;
    int touched; /* the other side changed the same slot since */
};

class SyncModel {
public:
    explicit SyncModel(unsigned seed) : random_(seed), server_(&clock_), local_(&clock_)
    {
        output_ = open_memstream(&lines_, &size_);
    }
    ~SyncModel()
    {
        fclose(output_);
        free(lines_);
    }

    void Round(int step);

private:
    std::mt19937 random_;
    Clock clock_;
    MemoryServer server_;
    MemoryLocal local_;
    FILE* output_;
    char* lines_ = nullptr;
    size_t size_ = 0;
    long phoneEvents_ = 0;
    long today_ = FirstDay;                        /* the day of the syncs, counted on */
    std::map<long, Promise> planner_;              /* slot to the planner's last text */
    std::map<std::string, Promise> phone_;         /* href to the phone's last text */
    std::map<std::string, long> phoneSlot_;        /* href to its slot */
    std::set<long> plannerTouched_, phoneTouched_; /* slots changed since the last sync */
    std::set<std::string> phoneMade_;              /* events the phone made or changed since */
    /* The planner's open page: a note typed into the slot live (0 for
       none) over the page as it was loaded, not saved yet. */
    long live_ = 0;
    std::string liveText_;
    PlanPage liveBase_{1, 0, {}, {}};

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    long RandomSlot() { return SlotKey(FirstDay + Pick(Days), Hours[Pick(3)]); }
    std::string RandomText()
    {
        static const char* const texts[] = {
            "Alpha", "Beta", "Gamma ☕", "Delta; \\ x", "Ends in spaces  ", "Epsilon", ""};
        return texts[Pick(7)];
    }
    std::string Note(long key)
    {
        auto page = local_.pages.find(SlotKeyDate(key));
        return page == local_.pages.end() ? "" : page->second.notes[SlotOfHour(SlotKeyHour(key))];
    }
    void PlannerEdit();
    void PlannerWrite(long key, const std::string& text);
    void PhoneEdit();
    void PhoneRemove(const std::string& href, long key);
    int UntouchedNotes();
    int RemoveKnowingly();
    int Forgotten();
    int ReportedRemoved(const SyncState& state, const std::string& href);
    int ForcedPastTheGuard(const Faults& faults, SyncCounts* counts, int result, int step);
    int Sync(const Faults& faults, SyncCounts* counts, int reset = 0, int force = 0);
    void OpenLive();
    void SaveLive();
    std::vector<long> Conflicts(size_t from);
    void Check(int step);
    void Promised();
    void CheckEtags(int step);
    int Taken(long key, const std::string& text);
    int LeftAt(long key);
    int Left();
    std::string Dump();
};

/* Both sides and the state, for a failure's message. */
std::string SyncModel::Dump()
{
    std::string text = "the server holds:\n";
    for (const auto& [href, item] : server_.items) {
        SyncEventInfo info;
        ReadSyncEvent(item.data, &info);
        text += "  " + href + " " + item.etag + " " + std::to_string(info.key) + " " + info.text +
                "\n";
    }
    text += "the pages hold:\n";
    for (const auto& [date, page] : local_.pages) {
        for (int hour : Hours) {
            if (!page.notes[SlotOfHour(hour)].empty()) {
                text += "  " + std::to_string(SlotKey(date, hour)) + " " +
                        page.notes[SlotOfHour(hour)] + "\n";
            }
        }
    }
    for (const auto& [date, other] : local_.record) {
        text += "  kept for " + std::to_string(SlotKey(date, HourOfSlot(other.first))) + ": " +
                other.second + "\n";
    }
    return text + local_.stateText;
}

/* Whether the slot or one of its events holds the text already: two
   people writing the same text into one hour make two events of it,
   which no sync should merge. */
int SyncModel::Taken(long key, const std::string& text)
{
    if (SyncNoteDigest(Note(key)) == SyncNoteDigest(text)) {
        return 1;
    }
    for (const auto& [href, item] : server_.items) {
        SyncEventInfo info;
        ReadSyncEvent(item.data, &info);
        if (info.why == nullptr && info.key == key &&
            SyncNoteDigest(info.text) == SyncNoteDigest(text)) {
            return 1;
        }
    }
    return 0;
}

/* Whether the server holds an event in the slot other than the one of
   its note: one left there, which comes to the slot once it is free. */
int SyncModel::LeftAt(long key)
{
    for (const auto& [href, item] : server_.items) {
        SyncEventInfo info;
        ReadSyncEvent(item.data, &info);
        if (info.why == nullptr && info.key == key &&
            SyncNoteDigest(info.text) != SyncNoteDigest(Note(key))) {
            return 1;
        }
    }
    return 0;
}

/* The events that a sync leaves on the server once both sides agree:
   all but those of the notes. */
int SyncModel::Left()
{
    int left = static_cast<int>(server_.items.size());
    for (long date = FirstDay; date < FirstDay + Days; date++) {
        for (int hour : Hours) {
            left -= !Note(SlotKey(date, hour)).empty();
        }
    }
    return left;
}

/* Every event is recorded with the ETag the server has for it. */
void SyncModel::CheckEtags(int step)
{
    SyncState state;
    std::string why;
    ASSERT_EQ(ParseSyncState(local_.stateText, &state, &why), 0) << why;
    for (const auto& [key, binding] : state.slots) {
        auto item = server_.items.find(binding.href);
        EXPECT_TRUE(item != server_.items.end() && item->second.etag == binding.etag)
            << "the ETag of " << binding.href << " is not recorded at " << step;
    }
}

/* What both sides hold after a sync is what the next edits start from. */
void SyncModel::Promised()
{
    planner_.clear();
    for (long date = FirstDay; date < FirstDay + Days; date++) {
        for (int hour : Hours) {
            planner_[SlotKey(date, hour)] = Promise{Note(SlotKey(date, hour)), 0};
        }
    }
    phone_.clear();
    phoneSlot_.clear();
    for (const auto& [href, item] : server_.items) {
        SyncEventInfo info;
        ReadSyncEvent(item.data, &info);
        if (info.why == nullptr) {
            phone_[href] = Promise{info.text, 0};
            phoneSlot_[href] = info.key;
        }
    }
    plannerTouched_.clear();
    phoneTouched_.clear();
    phoneMade_.clear();
}

void SyncModel::PlannerEdit()
{
    const long key = RandomSlot();
    const std::string text = RandomText();
    if (!text.empty() ? Taken(key, text) : Note(key).empty()) {
        return;
    }
    PlannerWrite(key, text);
}

void SyncModel::PlannerWrite(long key, const std::string& text)
{
    // A slot emptied takes an event left there, as if the phone had put
    // it there now.
    const int yields = text.empty() && LeftAt(key);
    if (yields) {
        phoneTouched_.insert(key);
    }
    PlanPage& page = local_.pages[SlotKeyDate(key)];
    page.readable = 1;
    page.notes[SlotOfHour(SlotKeyHour(key))] = text;
    planner_[key] = Promise{text, yields || phoneTouched_.count(key) != 0};
    for (auto& [href, promise] : phone_) {
        promise.touched |= phoneSlot_[href] == key;
    }
    plannerTouched_.insert(key);
}

/* The planner's page of a date opened and a note typed on it, saved by
   SaveLive: what the phone made in that slot since the last sync is not
   taken for touched, since the save keeps both. */
void SyncModel::OpenLive()
{
    const long key = RandomSlot();
    const std::string text = RandomText();
    if (!text.empty() ? Taken(key, text) : Note(key).empty()) {
        return;
    }
    auto page = local_.pages.find(SlotKeyDate(key));
    liveBase_ = page != local_.pages.end() ? page->second : PlanPage{1, 0, {}, {}};
    live_ = key;
    liveText_ = text;
    // A note typed over the one both sides agreed on stays whatever the
    // phone did; one typed after another edit of the planner may put the
    // agreed note back, and an emptied slot takes what the phone put there.
    const int mayYield = text.empty() || plannerTouched_.count(key) != 0;
    const int yields = text.empty() && LeftAt(key); /* as in PlannerWrite */
    if (yields) {
        phoneTouched_.insert(key);
    }
    planner_[key] = Promise{text, yields || (mayYield && phoneTouched_.count(key) != 0)};
    for (auto& [href, promise] : phone_) {
        promise.touched |= phoneSlot_[href] == key && phoneMade_.count(href) == 0;
    }
    plannerTouched_.insert(key);
}

/* The notes of a page as a page of the library of pages. */
Page PageOf(const PlanPage& notes)
{
    Page page;
    EmptyPage(&page);
    for (int slot = 0; slot < PAGE_SLOTS; slot++) {
        if (!notes.notes[slot].empty()) {
            EnterPageNote(&page, slot, notes.notes[slot].c_str());
        }
    }
    return page;
}

/* The planner's save of its open page: the file as it is now merged with
   what the page began from, the page's note kept in a slot that both
   changed and the file's then kept in the conflict record. */
void SyncModel::SaveLive()
{
    if (live_ == 0) {
        return;
    }
    const long date = SlotKeyDate(live_);
    const int typed = SlotOfHour(SlotKeyHour(live_));
    PlanPage& now = local_.pages[date];
    now.readable = 1;
    Page base = PageOf(liveBase_), file = PageOf(now), page = base;
    ClearPageNote(&page, typed);
    if (!liveText_.empty()) {
        EnterPageNote(&page, typed, liveText_.c_str());
    }
    int conflict[PAGE_SLOTS];
    MergePage(&base, &page, &file, conflict);
    for (int slot = 0; slot < PAGE_SLOTS; slot++) {
        if (conflict[slot] && !PageNote(&file, slot).empty()) {
            local_.Keep(date, slot, PageNote(&file, slot));
        }
        now.notes[slot] = PageNote(&page, slot);
    }
    live_ = 0;
}

void SyncModel::PhoneEdit()
{
    std::vector<std::string> fitting;
    for (const auto& [href, item] : server_.items) {
        SyncEventInfo info;
        ReadSyncEvent(item.data, &info);
        if (info.why == nullptr) {
            fitting.push_back(href);
        }
    }
    const int what = Pick(7);
    long key = 0;
    if (what == 0 || fitting.empty()) {
        key = RandomSlot();
        const std::string text = RandomText();
        if (text.empty() || Taken(key, text)) {
            return;
        }
        const std::string href = "/cal/phone-" + std::to_string(++phoneEvents_) + ".ics";
        server_.Store(href, EventText("phone-" + std::to_string(phoneEvents_), key, text));
        phone_[href] = Promise{text, static_cast<int>(plannerTouched_.count(key))};
        phoneSlot_[href] = key;
        phoneMade_.insert(href);
    } else {
        const std::string href = fitting[Pick(static_cast<int>(fitting.size()))];
        SyncEventInfo info;
        ReadSyncEvent(server_.items[href].data, &info);
        key = info.key;
        if (what == 1) {
            server_.Acknowledge(href); /* no change of text */
            return;
        }
        if (what == 6) {
            // A planner's own event, which the planner will edit.
            if (IsNoteUid(info.uid) && !server_.items[href].detailed) {
                server_.GiveDetails(href); /* no change of text */
            }
            return;
        }
        if (what == 2) {
            PhoneRemove(href, key);
            return;
        } else if (what == 4) {
            // Moved to another hour.
            const long to = RandomSlot();
            if (to == key || Taken(to, info.text)) {
                return;
            }
            server_.Store(href, EventText(info.uid, to, info.text));
            server_.items[href].detailed = 0; /* written anew by the phone */
            phone_[href] = Promise{info.text, static_cast<int>(plannerTouched_.count(to))};
            phoneSlot_[href] = to;
            phoneMade_.insert(href);
            auto there = planner_.find(to);
            if (there != planner_.end()) {
                there->second.touched = 1;
            }
            phoneTouched_.insert(to);
        } else if (what == 5) {
            // Moved to half past: the page cannot hold it any more.
            std::string data = EventText(info.uid, key, info.text);
            data.replace(data.find("DTSTART:") + strlen("DTSTART:YYYYMMDDTHH"), 2, "30");
            server_.Store(href, data);
            server_.items[href].detailed = 0; /* written anew by the phone */
            phone_.erase(href);
        } else {
            const std::string text = RandomText();
            if (text.empty() || Taken(key, text)) {
                return;
            }
            server_.Store(href, SyncEventEdited(server_.items[href].data, text, 0, NOTE_NO_ALARM));
            phone_[href] = Promise{text, static_cast<int>(plannerTouched_.count(key))};
            phoneSlot_[href] = key;
            phoneMade_.insert(href);
        }
    }
    auto promise = planner_.find(key);
    if (promise != planner_.end()) {
        promise->second.touched = 1;
    }
    phoneTouched_.insert(key);
}

/* The phone deletes the event at href, which lay in the slot key. */
void SyncModel::PhoneRemove(const std::string& href, long key)
{
    server_.Remove(href);
    phone_.erase(href);
    auto promise = planner_.find(key);
    if (promise != planner_.end()) {
        promise->second.touched = 1;
    }
    phoneTouched_.insert(key);
}

/* The notes of the pages, when no side changed anything since the last
   sync; else 0. */
int SyncModel::UntouchedNotes()
{
    if (!plannerTouched_.empty() || !phoneTouched_.empty()) {
        return 0;
    }
    int notes = 0;
    for (long date = FirstDay; date < FirstDay + Days; date++) {
        for (int hour : Hours) {
            notes += !Note(SlotKey(date, hour)).empty();
        }
    }
    return notes;
}

/* Every note emptied in the planner, or every event the page holds
   deleted on the phone. 1 when the sync can know them all for deletions:
   the pages are there, or the server can list what it removed. */
int SyncModel::RemoveKnowingly()
{
    if (Pick(2)) {
        for (const auto& [key, promise] : std::map<long, Promise>(planner_)) {
            if (!Note(key).empty()) {
                PlannerWrite(key, "");
            }
        }
        return 1;
    }
    for (const auto& [href, key] : std::map<std::string, long>(phoneSlot_)) {
        PhoneRemove(href, key);
    }
    return !Forgotten();
}

/* Whether the server no longer knows the state's token. */
int SyncModel::Forgotten()
{
    SyncState state;
    std::string why;
    return ParseSyncState(local_.stateText, &state, &why) != 0 || state.token.empty() ||
           atol(state.token.c_str() + 1) < server_.forgetBefore;
}

/* Whether the server can tell that it removed the event at href: it
   knows the state's token and lists the removal among its changes since. */
int SyncModel::ReportedRemoved(const SyncState& state, const std::string& href)
{
    if (Forgotten()) {
        return 0;
    }
    const long since = atol(state.token.c_str() + 1);
    for (const auto& [at, changed] : server_.log) {
        if (at > since && changed == href) {
            return 1;
        }
    }
    return 0;
}

/* A sync the guard refused may only be one whose server holds none of
   the events that the state binds in the dates and cannot tell the
   removal of some: what the phone deleted then looks like a calendar
   made again. Its user, who knows, runs it again with --force-delete. */
int SyncModel::ForcedPastTheGuard(const Faults& faults, SyncCounts* counts, int result, int step)
{
    if (result != SYNC_REFUSED) {
        return result;
    }
    SyncState state;
    std::string why;
    EXPECT_EQ(ParseSyncState(local_.stateText, &state, &why), 0) << why;
    int held = 0, untold = 0;
    for (const auto& [key, binding] : state.slots) {
        const long date = SlotKeyDate(key);
        if (date > FirstDay + Days - 1 - faults.narrow || date == faults.unreadable) {
            continue;
        }
        auto item = server_.items.find(binding.href);
        // A new note on its way when a sync ended is bound once it arrived.
        SyncEventInfo info{};
        if (item != server_.items.end()) {
            ReadSyncEvent(item->second.data, &info);
        }
        const std::string arrived = binding.toServer ? SyncNoteDigest(info.text)
                                                     : SyncNoteDigest(Note(key));
        if (!binding.digest.empty() || arrived == binding.pending) {
            held += item != server_.items.end();
            untold += !ReportedRemoved(state, binding.href);
        }
    }
    EXPECT_TRUE(held == 0 && untold > 0)
        << "the guard refused what the sync knew, at " << step << ": "
        << std::string(lines_ + (size_ > 600 ? size_ - 600 : 0)) << Dump();
    return Sync(faults, counts, 0, 1);
}

/* One run of the tool: the state read from its file, as a new process
   would. SYNC_* or -1 when it was killed. */
int SyncModel::Sync(const Faults& faults, SyncCounts* counts, int reset, int force)
{
    clock_.faults = faults;
    clock_.ops = 0;
    clock_.stop = 0;
    server_.writes = 0;
    SyncState state;
    std::string why;
    if (reset || local_.stateText.empty()) {
        state = SyncState{};
    } else if (ParseSyncState(local_.stateText, &state, &why) != 0) {
        ADD_FAILURE() << "the state cannot be read: " << why;
        return SYNC_FAILED;
    }
    state.url = "mem:/cal/";
    const SyncOptions options = {
        "anna", FirstDay, FirstDay + Days - 1 - faults.narrow, NOTE_NO_ALARM, 0, force, today_};
    Messages = output_;
    const SyncOutput output = {output_, Message};
    int result;
    try {
        result = RunSync(&server_, &local_, &state, &options, &output, counts, &clock_.stop);
    } catch (const Killed&) {
        result = -1;
    }
    fflush(output_);
    clock_.faults = Faults{};
    return result;
}

/* The slots of the conflicts reported since the output's offset from. */
std::vector<long> SyncModel::Conflicts(size_t from)
{
    std::vector<long> keys;
    const std::string text(lines_ + from, size_ - from);
    for (size_t at = text.find("conflict "); at != std::string::npos;
         at = text.find("conflict ", at + 1)) {
        int y, m, d, h;
        if (sscanf(text.c_str() + at, "conflict %d-%d-%d %d:", &y, &m, &d, &h) == 4) {
            keys.push_back(SlotKey(y * 10000L + m * 100 + d, h));
        }
    }
    return keys;
}

void SyncModel::Check(int step)
{
    // Both sides agree: each note has one event of its text in its slot.
    std::map<long, std::vector<std::string>> events; /* slot to the digests there */
    for (const auto& [href, item] : server_.items) {
        SyncEventInfo info;
        ReadSyncEvent(item.data, &info);
        if (info.why == nullptr) {
            events[info.key].push_back(SyncNoteDigest(info.text));
        }
    }
    for (const auto& [key, digests] : events) {
        std::set<std::string> seen(digests.begin(), digests.end());
        EXPECT_EQ(seen.size(), digests.size()) << "an event twice in " << key << " at " << step;
        // An event left in a slot comes to it once the slot is free.
        EXPECT_FALSE(Note(key).empty())
            << "an event left on the server in the free slot " << key << " at " << step;
    }
    for (long date = FirstDay; date < FirstDay + Days; date++) {
        for (int hour : Hours) {
            const long key = SlotKey(date, hour);
            const std::string note = Note(key);
            if (!note.empty()) {
                const auto& there = events[key];
                EXPECT_EQ(std::count(there.begin(), there.end(), SyncNoteDigest(note)), 1)
                    << "the note \"" << note << "\" of " << key << " not on the server at " << step;
            }
        }
    }
    CheckEtags(step);
    EXPECT_TRUE(local_.record.empty()) << "the conflict record is not settled at " << step;
    // The details a phone gave an event stay in it.
    for (const auto& [href, item] : server_.items) {
        for (const char* detail : PhoneDetails) {
            EXPECT_TRUE(!item.detailed || item.data.find(detail) != std::string::npos)
                << "the phone's " << detail << " lost from " << href << " at " << step << ":\n"
                << item.data;
        }
    }
    // What one side did and the other did not touch is there.
    for (const auto& [key, promise] : planner_) {
        if (!promise.touched) {
            EXPECT_EQ(SyncNoteDigest(Note(key)), SyncNoteDigest(promise.text))
                << "the planner's \"" << promise.text << "\" of " << key << " lost at " << step;
        }
    }
    for (const auto& [href, promise] : phone_) {
        if (!promise.touched) {
            const auto& there = events[phoneSlot_[href]];
            EXPECT_NE(std::count(there.begin(), there.end(), SyncNoteDigest(promise.text)), 0)
                << "the phone's \"" << promise.text << "\" of " << phoneSlot_[href] << " lost at "
                << step;
        }
    }
}

void SyncModel::Round(int step)
{
    for (int n = Pick(4); n > 0; n--) {
        Pick(2) ? PlannerEdit() : PhoneEdit();
    }
    if (Pick(3) == 0) {
        OpenLive();
    }
    Faults faults;
    int recreated = 0; /* the guard must refuse, and --reset is the way on */
    int knowing = 0;   /* the deletions must pass */
    std::map<long, PlanPage> removedPages;
    const int fault = Pick(15);
    switch (fault) {
    case 0:
    case 1:
        faults.killAt = 1 + Pick(12);
        faults.killAfter = Pick(2);
        break;
    case 2:
        faults.stopAt = 1 + Pick(12);
        break;
    case 3:
        faults.noEtags = 1;
        break;
    case 4:
        faults.touchAt = 1 + Pick(3);
        break;
    case 5:
        faults.refuseAt = 1 + Pick(3);
        break;
    case 6:
        // A listing cut short, of the changes or of the whole calendar.
        faults.truncated = 1;
        if (Pick(2)) {
            server_.forgetBefore = server_.version + 1;
        }
        break;
    case 7:
        faults.unreadable = FirstDay + Pick(Days);
        break;
    case 8:
        server_.forgetBefore = server_.version + 1;
        break;
    case 10:
        faults.narrow = 1;
        break;
    case 11:
        if (!server_.items.empty()) {
            auto item = server_.items.begin();
            std::advance(item, Pick(static_cast<int>(server_.items.size())));
            faults.refused = item->first;
        }
        break;
    case 9:
        // The calendar made again: every event gone, the tokens too.
        if (UntouchedNotes() > 0) {
            server_.items.clear();
            server_.version += 1000;
            server_.forgetBefore = server_.version;
            phone_.clear();
            recreated = 1;
        }
        break;
    case 14:
        // The calendar made again on a server that takes any token: its
        // tokens start again, or go on from where they were.
        if (UntouchedNotes() > 0) {
            server_.items.clear();
            server_.log.clear();
            const int again = Pick(2);
            server_.version = again ? 1 : server_.version + 1 + Pick(3);
            server_.forgetBefore = again ? 0 : server_.forgetBefore;
            server_.firstToken = server_.version;
            server_.anyToken = 1;
            // An answer of the calendar's own token that is not known to
            // lie before the state's cannot be told from a true one: the
            // periodic listing is there for it.
            const int opaqueBefore = server_.opaque;
            server_.opaque = Pick(2);
            server_.echo = opaqueBefore || server_.opaque || !again || Pick(2);
            phone_.clear();
            recreated = 1;
        }
        break;
    case 12:
        // The pages' files gone, the state kept, until they are restored.
        if (UntouchedNotes() > 0) {
            std::swap(removedPages, local_.pages);
        }
        break;
    case 13:
        // Every note or every event deleted on purpose: the sync carries
        // it out, whatever their number.
        if (UntouchedNotes() > 0) {
            knowing = RemoveKnowingly();
        }
        break;
    default:
        break;
    }
    // Now and then a new day, whose first sync lists the calendar whole.
    today_ += Pick(8) == 0;
    const size_t mark = size_;
    SyncCounts counts;
    // The planner saves its open page at any moment of the sync, or after.
    clock_.besideAt = 1 + Pick(16);
    clock_.beside = [this] { SaveLive(); };
    int result = Sync(faults, &counts);
    clock_.beside = nullptr;
    SaveLive();
    if (recreated || !removedPages.empty()) {
        ASSERT_EQ(result, SYNC_REFUSED) << "a calendar made again or pages gone, at " << step
                                        << ": " << std::string(lines_ + mark, size_ - mark);
    }
    if (recreated) {
        ASSERT_EQ(Sync(Faults{}, &counts, 1), SYNC_DONE) << "--reset at " << step;
    }
    if (!removedPages.empty()) {
        local_.pages = removedPages;
        result = Sync(Faults{}, &counts);
    }
    if (knowing) {
        ASSERT_EQ(result, SYNC_DONE) << "every note or event deleted, at " << step << ": "
                                     << std::string(lines_ + mark, size_ - mark);
    }
    result = recreated ? result : ForcedPastTheGuard(faults, &counts, result, step);
    // A server's whims and an unreadable page are reported, not fatal.
    if (faults.killAt == 0 && faults.stopAt == 0 && !recreated) {
        EXPECT_TRUE(result == SYNC_DONE || result == SYNC_PARTLY)
            << "fault " << fault << " ended the sync (" << result << ") at " << step << ": "
            << std::string(lines_ + mark, size_ - mark);
    }
    if (faults.noEtags) {
        CheckEtags(step); /* fetched after each PUT that gave none */
    }
    // Whatever the faults, no sync takes away a note that no phone touched.
    for (const auto& [key, promise] : planner_) {
        EXPECT_TRUE(promise.touched || SyncNoteDigest(Note(key)) == SyncNoteDigest(promise.text))
            << "the planner's \"" << promise.text << "\" of " << key << " lost by fault " << fault
            << " at " << step << ": " << std::string(lines_ + mark, size_ - mark);
    }
    // A tool that was ended meets more edits before it runs again.
    if (result < 0 || result == SYNC_STOPPED) {
        for (int n = Pick(4); n > 0; n--) {
            Pick(2) ? PlannerEdit() : PhoneEdit();
        }
    }
    const int settled = ForcedPastTheGuard(Faults{}, &counts, Sync(Faults{}, &counts), step);
    ASSERT_EQ(settled, SYNC_DONE) << "the quiet sync at " << step << " after fault " << fault
                                  << ": " << std::string(lines_ + mark, size_ - mark) << Dump();
    // A conflict needs a change on the server; one the tool's own end
    // made up would show here.
    for (long key : Conflicts(mark)) {
        EXPECT_TRUE(phoneTouched_.count(key) != 0)
            << "a conflict in " << key << " that no edit made, at " << step << ": "
            << std::string(lines_ + mark, size_ - mark);
    }
    {
        SCOPED_TRACE("fault " + std::to_string(fault) + ", the syncs said:\n" +
                     std::string(lines_ + mark, size_ - mark) + Dump());
        Check(step);
    }
    const size_t again = size_;
    ASSERT_EQ(Sync(Faults{}, &counts), SYNC_DONE);
    EXPECT_EQ(counts.sent + counts.received + counts.deleted + counts.emptied + counts.conflicts +
                  counts.newlyLeft,
              0)
        << "a second sync found work at " << step << ": "
        << std::string(lines_ + again, size_ - again);
    EXPECT_EQ(counts.left, Left())
        << "the events left on the server miscounted at " << step << Dump();
    Promised();
}

/* A state file of the version before, whose kept lines do not say where
   their events lie: the next sync reads them again, although the server
   lists no change, brings the one whose slot is free by now and writes
   the state in the new form. */
TEST(SyncRunTest, EventsLeftInAStateOfTheVersionBeforeComeOnceTheirSlotIsFree)
{
    Clock clock;
    MemoryServer server(&clock);
    MemoryLocal local(&clock);
    const int slot = SlotOfHour(10);
    local.pages[FirstDay] = PlanPage{1, 1, {}, {}};
    local.pages[FirstDay].notes[slot] = "Dentist";
    server.Store("/cal/phone.ics", EventText("phone", SlotKey(FirstDay, 10), "Phone call"));
    Messages = stderr;
    const SyncOptions options = {"anna", FirstDay, FirstDay, NOTE_NO_ALARM, 0, 0, FirstDay};
    const SyncOutput output = {stderr, Message};
    SyncCounts counts;
    auto sync = [&] {
        SyncState state{"", "", 0, 0, {}, {}};
        std::string why;
        EXPECT_TRUE(local.stateText.empty() || ParseSyncState(local.stateText, &state, &why) == 0)
            << why;
        state.url = "mem:/cal/";
        return RunSync(&server, &local, &state, &options, &output, &counts, &clock.stop);
    };
    ASSERT_EQ(sync(), SYNC_DONE);
    EXPECT_EQ(counts.conflicts, 1);
    EXPECT_EQ(counts.left, 1);
    // The same state as the version before wrote it.
    const std::string older = EarlierSyncState(local.stateText, 3);
    ASSERT_NE(older, local.stateText);
    local.stateText = older;
    ASSERT_EQ(sync(), SYNC_DONE);
    EXPECT_EQ(counts.received + counts.sent + counts.conflicts, 0);
    EXPECT_EQ(counts.left, 1);
    local.pages[FirstDay].notes[slot] = "";
    ASSERT_EQ(sync(), SYNC_DONE);
    EXPECT_EQ(counts.deleted, 1);
    EXPECT_EQ(counts.received, 1);
    EXPECT_EQ(counts.left, 0);
    EXPECT_EQ(local.pages[FirstDay].notes[slot], "Phone call");
    EXPECT_EQ(local.stateText.rfind("vorlix-admin sync state 4\n", 0), 0u);
}

/* A conflict's second event that the phone moved to the next day and then
   deleted, while the same conflict came back: the new second event takes
   its name, and the old one forgotten on the later date does not take the
   new one with it. */
TEST(SyncRunTest, ASecondEventUnderTheNameOfOneDeletedLaterStaysKept)
{
    Clock clock;
    MemoryServer server(&clock);
    MemoryLocal local(&clock);
    const long nextDay = FirstDay + 1;
    const int slot = SlotOfHour(10);
    local.pages[FirstDay] = PlanPage{1, 1, {}, {}};
    local.pages[FirstDay].notes[slot] = "Alpha";
    local.pages[nextDay] = PlanPage{1, 1, {}, {}};
    local.pages[nextDay].notes[slot] = "Busy";
    Messages = stderr;
    const SyncOptions options = {"anna", FirstDay, nextDay, NOTE_NO_ALARM, 0, 0, FirstDay};
    const SyncOutput output = {stderr, Message};
    SyncCounts counts;
    auto sync = [&] {
        SyncState state{"", "", 0, 0, {}, {}};
        std::string why;
        EXPECT_TRUE(local.stateText.empty() || ParseSyncState(local.stateText, &state, &why) == 0)
            << why;
        state.url = "mem:/cal/";
        return RunSync(&server, &local, &state, &options, &output, &counts, &clock.stop);
    };
    auto hrefOf = [&](const std::string& summary) {
        for (const auto& [href, item] : server.items) {
            SyncEventInfo info;
            ReadSyncEvent(item.data, &info);
            if (info.key == SlotKey(FirstDay, 10) && info.text == summary) {
                return href;
            }
        }
        return std::string();
    };
    ASSERT_EQ(sync(), SYNC_DONE);
    const std::string own = hrefOf("Alpha");
    ASSERT_FALSE(own.empty());
    auto conflict = [&](const std::string& mine) {
        server.Store(own, SyncEventEdited(server.items[own].data, "Gamma", 0, NOTE_NO_ALARM));
        local.pages[FirstDay].notes[slot] = mine;
        ASSERT_EQ(sync(), SYNC_DONE);
        EXPECT_EQ(counts.conflicts, 1);
    };
    conflict("Beta");
    const std::string copy = hrefOf("Gamma");
    ASSERT_NE(copy.find("conflict"), std::string::npos);
    SyncEventInfo info;
    ReadSyncEvent(server.items[copy].data, &info);
    server.Store(copy, EventText(info.uid, SlotKey(nextDay, 10), "Gamma"));
    ASSERT_EQ(sync(), SYNC_DONE);
    EXPECT_EQ(counts.left, 1);
    server.Remove(copy);
    conflict("Delta");
    ASSERT_EQ(hrefOf("Gamma"), copy);
    ASSERT_EQ(sync(), SYNC_DONE);
    EXPECT_EQ(counts.newlyLeft + counts.conflicts + counts.sent + counts.received, 0);
    EXPECT_EQ(counts.left, 1);
}

/* Seeds of a thousand rounds each: the first four, and those that found
   a fault (an event moved between the dates of a sync that ended, a
   conflict's second event whose name a moved event held);
   VORLIX_SYNC_SEED runs another seed alone, to follow up a failure or to
   look further. */
TEST(SyncRunTest, RandomRoundsOfEditsAndFaultsSettle)
{
    std::vector<unsigned> seeds = {1, 2, 3, 4, 81, 145, 160, 239, 250, 256};
    if (const char* seed = getenv("VORLIX_SYNC_SEED")) {
        seeds = {static_cast<unsigned>(strtoul(seed, nullptr, 10))};
    }
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VORLIX_SYNC_SEED runs it alone)");
        SyncModel model(seed);
        for (int step = 0; step < 1000 && !testing::Test::HasFailure(); step++) {
            model.Round(step);
        }
    }
}

} // namespace
