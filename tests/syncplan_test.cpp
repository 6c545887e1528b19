// SPDX-License-Identifier: GPL-3.0-or-later
// The decisions of one sync, as a table: what the state agreed on for a
// slot, what the page holds, what the server listed, and the actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "tests/earlier_state.h"
#include "tools/caldav/syncconfig.h"
#include "tools/caldav/syncplan.h"
#include "tools/ical/ics.h"
#include "tools/notes/dates.h"

namespace {

// Dates are numbers of the form year, month, day. The state file's slot keys add the hour, so 10
// o'clock on this day is 2027030110.
const long Day = 20270301;
const std::string User = "anna";

long Key(int hour)
{
    return SlotKey(Day, hour);
}

// Builds a one-hour event in the calendar text format. The extra lines land inside the VEVENT and
// must bring their own CRLF, or they would run into the END line.
std::string Event(const std::string& uid, int hour, const std::string& summary,
                  const std::string& extra = "")
{
    char start[32], end[32];
    // Hour 10 gives a start of 20270301T100000 and an end of 20270301T110000, without a time zone.
    snprintf(start, sizeof start, "%ldT%02d0000", Day, hour);
    snprintf(end, sizeof end, "%ldT%02d0000", Day, hour + 1);
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + start + "\r\nDTEND:" + end +
           "\r\nSUMMARY:" + summary + "\r\n" + extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

/* A slot bound to href at etag, agreed on text. */
struct Bound {
    int hour;
    std::string href, etag, text;
    // The text that was on its way when the last sync ended, empty if there was none.
    std::string pending = "";
    // The direction of the pending text: 1 when it was being sent to the server, 0 when it was
    // being received into the page.
    int toServer = 0;
};

/* An event of the listing; data empty: listed with the ETag the state
   holds, not read. */
struct Listed {
    std::string href, etag;
    std::string data = "";
    // 1 for an event that a delta reports as removed. Such an entry has no ETag and no data.
    int gone = 0;
};

struct Case {
    const char* name;
    std::vector<Bound> bound = {};
    std::vector<std::pair<int, std::string>> notes = {}; /* hour, text */
    std::vector<Listed> listed = {};
    int whole, complete;
    std::vector<std::string> expected;
    int readable = 1;
    int alarm = NOTE_NO_ALARM;
    std::string refusal = "";
    int fileRead = 1;                                     /* the page's file is there */
    std::vector<std::pair<int, std::string>> others = {}; /* hour, another writer's note */
    std::vector<std::pair<int, std::string>> kept = {};   /* hour, an event the state keeps */
};

const char* KindName(int kind)
{
    static const char* const names[] = {"SEND_NEW", "SEND",   "DELETE", "RECEIVE", "EMPTY",
                                        "COPY",     "BIND",   "UNBIND", "KEEP",    "FORGET",
                                        "SKIP",     "SETTLE", "RESTORE"};
    return names[kind];
}

/* An action as a short line: kind, hour, text, "@" the ETag it requires
   or binds, the href kept, "!" for a conflict. */
std::string Show(const SyncAction& a)
{
    std::string line = KindName(a.kind);
    if (a.key != 0) {
        line += " " + std::to_string(SlotKeyHour(a.key));
    }
    if (!a.text.empty()) {
        line += " " + a.text;
    }
    if (a.kind == SYNC_BIND || a.kind == SYNC_RECEIVE) {
        line += " @" + a.binding.etag;
    } else if (a.kind == SYNC_KEEP) {
        line += " @" + a.kept.etag;
    } else if (!a.etag.empty() || a.kind == SYNC_SEND) {
        line += " @" + a.etag;
    }
    if (a.kind == SYNC_KEEP || a.kind == SYNC_FORGET) {
        line += " " + a.href;
    }
    return line + (a.conflict ? " !" : "");
}

// The UID the planner itself gives a note of this hour. Plan uses it for "/own.ics", so the
// planner's own events can be told from those of other programs.
std::string Own(int hour)
{
    const struct tm date = DateOfOrder(Day);
    return NoteUid(User.c_str(), &date, hour);
}

std::vector<std::string> Plan(const Case& c, SyncPlan* out = nullptr, int force = 0)
{
    SyncState state{"http://x/cal/", "", Day, Day, {}, {}};
    for (const Bound& b : c.bound) {
        state.slots[Key(b.hour)] =
            SyncBinding{b.href,        b.href == "/own.ics" ? Own(b.hour) : "uid-" + b.href,
                        b.etag,        SyncNoteDigest(b.text),
                        NOTE_NO_ALARM, b.pending.empty() ? "" : SyncNoteDigest(b.pending),
                        b.toServer};
        if (b.text.empty()) {
            state.slots[Key(b.hour)].digest = "";
        }
    }
    PlanInput input{};
    input.state = &state;
    input.from = Day;
    input.to = Day;
    input.user = User;
    input.alarm = c.alarm;
    input.forceDelete = force;

    for (const auto& [hour, text] : c.kept) {
        const SyncEventInfo info{nullptr, Day, Key(hour), "", "", text};
        state.kept["/k" + std::to_string(hour) + ".ics"] =
            SyncKept{"k", Day, PlanKeptDigest(&info)};
    }
    PlanPage page{c.readable, c.readable && c.fileRead, {}, {}};
    for (const auto& [hour, text] : c.notes) {
        page.notes[SlotOfHour(hour)] = text;
    }
    for (const auto& [hour, text] : c.others) {
        page.others[SlotOfHour(hour)].push_back(text);
    }
    input.pages[Day] = page;
    input.listing.whole = c.whole;
    input.listing.complete = c.complete;
    for (const Listed& l : c.listed) {
        PlanEvent event{l.etag, l.gone, !l.data.empty(), l.data, {}, 0};
        if (event.read) {
            ReadSyncEvent(l.data, &event.info);
        }
        input.listing.events[l.href] = event;
    }
    SyncPlan plan = PlanSync(&input);
    std::vector<std::string> shown;
    for (const SyncAction& action : plan.actions) {
        shown.push_back(Show(action));
    }
    if (out != nullptr) {
        *out = plan;
    }
    return shown;
}

using V = std::vector<std::string>;

TEST(SyncPlanTest, DecisionsOfOneSlot)
{
    const std::string a = Event("uid-/a.ics", 10, "A");
    const std::string odd = std::string("\x1B[2J\x07") + "A\xFF";
    const std::vector<Case> cases = {
        // Bound, the server's event unchanged (listed with the state's ETag).
        {"unchanged on both sides",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "A"}},
         {{"/a.ics", "e1"}},
         1,
         1,
         V{}},
        {"changed in the planner",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "B"}},
         {{"/a.ics", "e1"}},
         1,
         1,
         V{"SEND 10 B @e1"}},
        {"emptied in the planner",
         {{10, "/a.ics", "e1", "A"}},
         {},
         {{"/a.ics", "e1"}},
         1,
         1,
         V{"DELETE 10 @e1"}},
        {"the only note gone with its page's file",
         {{10, "/a.ics", "e1", "A"}},
         {},
         {{"/a.ics", "e1"}},
         1,
         1,
         V{},
         1,
         NOTE_NO_ALARM,
         "the pages no longer hold the note",
         0},
        {"changed in the planner, not listed in a delta",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "B"}},
         {},
         0,
         1,
         V{"SEND 10 B @e1"}},
        // Bound, the server's event read anew.
        {"changed on the server",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "A"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "B")}},
         1,
         1,
         V{"RECEIVE 10 B @e2"}},
        {"removed from the whole listing",
         {{10, "/a.ics", "e1", "A"}, {11, "/b.ics", "e1", "B"}},
         {{10, "A"}, {11, "B"}},
         {{"/b.ics", "e1"}},
         1,
         1,
         V{"EMPTY 10"}},
        {"the only event removed from the whole listing",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "A"}},
         {},
         1,
         1,
         V{},
         1,
         NOTE_NO_ALARM,
         "the calendar no longer holds the event"},
        {"removed in a delta",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "A"}},
         {{"/a.ics", "", "", 1}},
         0,
         1,
         V{"EMPTY 10"}},
        {"missing from a listing cut short",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "A"}},
         {},
         1,
         0,
         V{}},
        {"missing from a listing cut short, changed in the planner",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "B"}},
         {},
         1,
         0,
         V{"SEND 10 B @e1"}},
        {"changed alike on both sides",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "B"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "B")}},
         1,
         1,
         V{"BIND 10 @e2"}},
        {"changed apart on both sides",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "B"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "C")}},
         1,
         1,
         V{"COPY 10 C !", "SEND 10 B @e2"}},
        {"emptied in the planner, changed on the server",
         {{10, "/a.ics", "e1", "A"}},
         {},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "C")}},
         1,
         1,
         V{"RECEIVE 10 C @e2 !"}},
        {"changed in the planner, removed on the server",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "B"}},
         {},
         1,
         1,
         V{"UNBIND 10 !", "SEND_NEW 10 B"}},
        {"removed on both sides", {{10, "/a.ics", "e1", "A"}}, {}, {}, 1, 1, V{"UNBIND 10"}},
        // A new ETag for the same text: a reminder dismissed on a phone.
        {"text kept by a server change, changed in the planner",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "B"}},
         {{"/a.ics", "W/\"e2\"",
           Event("uid-/a.ics", 10, "A", "ACKNOWLEDGED:20270301T090000Z\r\n")}},
         1,
         1,
         V{"SEND 10 B @W/\"e2\""}},
        {"text kept by a server change, emptied in the planner",
         {{10, "/a.ics", "e1", "A"}},
         {},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "A", "X-MOZ-LASTACK:20270301T090000Z\r\n")}},
         1,
         1,
         V{"DELETE 10 @e2"}},
        {"text kept by a server change alone",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "A"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "A", "ACKNOWLEDGED:20270301T090000Z\r\n")}},
         1,
         1,
         V{"BIND 10 @e2"}},
        {"a note ending in spaces read back without them",
         {{10, "/a.ics", "e1", "A  "}},
         {{10, "A  "}},
         {{"/a.ics", "e2", a}},
         1,
         1,
         V{"BIND 10 @e2"}},
        {"moved to another hour on the server",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "A"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 11, "A")}},
         1,
         1,
         V{"EMPTY 10", "RECEIVE 11 A @e2"}},
        // A sync that ended after the date it came to and before the one
        // it left leaves it bound at both.
        {"moved to an earlier date's hour, bound at both",
         {{10, "/a.ics", "e2", "A"}, {11, "/a.ics", "e1", "A"}},
         {{10, "A"}, {11, "A"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "A")}},
         1,
         1,
         V{"EMPTY 11"}},
        {"moved to a later date's hour, bound at both",
         {{10, "/a.ics", "e1", "A"}, {11, "/a.ics", "e2", "A"}},
         {{10, "A"}, {11, "A"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 11, "A")}},
         1,
         1,
         V{"EMPTY 10"}},
        {"made unfit on the server",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "A"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "A", "RRULE:FREQ=DAILY\r\n")}},
         1,
         1,
         V{"KEEP @e2 /a.ics", "EMPTY 10"}},
        {"the own event, an alarm asked for",
         {{10, "/own.ics", "e1", "A"}},
         {{10, "A"}},
         {{"/own.ics", "e1"}},
         1,
         1,
         V{"SEND 10 A @e1"},
         1,
         15},
        {"another program's event, an alarm asked for",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "A"}},
         {{"/a.ics", "e1"}},
         1,
         1,
         V{},
         1,
         15},
        // Unbound slots.
        {"a new note", {}, {{10, "A"}}, {}, 1, 1, V{"SEND_NEW 10 A"}},
        // Notes of controls and stray bytes, as a calendar holds them.
        {"a new note of controls and a stray byte",
         {},
         {{10, odd}},
         {},
         1,
         1,
         V{"SEND_NEW 10 " + odd}},
        {"a new note of only controls", {}, {{10, "\x1B\x07 \xC2\x9B"}}, {}, 1, 1, V{}},
        {"a note of controls, agreed on",
         {{10, "/a.ics", "e1", odd}},
         {{10, odd}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, " [2J A\xEF\xBF\xBD")}},
         1,
         1,
         V{"BIND 10 @e2"}},
        {"a note emptied to controls",
         {{10, "/a.ics", "e1", "A"}},
         {{10, "\x1B\x07"}},
         {{"/a.ics", "e1"}},
         1,
         1,
         V{"DELETE 10 @e1"}},
        {"a new event",
         {},
         {},
         {{"/b.ics", "e1", Event("b", 10, "B")}},
         1,
         1,
         V{"RECEIVE 10 B @e1"}},
        {"the same text on both sides",
         {},
         {{10, "B"}},
         {{"/b.ics", "e1", Event("b", 10, "B")}},
         1,
         1,
         V{"BIND 10 @e1"}},
        {"other texts on both sides",
         {},
         {{10, "A"}},
         {{"/b.ics", "e1", Event("b", 10, "B")}},
         1,
         1,
         V{"KEEP 10 @e1 /b.ics !", "SEND_NEW 10 A"}},
        {"one UID at two hrefs",
         {},
         {},
         {{"/b.ics", "e1", Event("b", 10, "B")}, {"/c.ics", "e2", Event("b", 10, "B")}},
         1,
         1,
         V{"RECEIVE 10 B @e1", "KEEP 10 @e2 /c.ics"}},
        {"an event the page cannot hold",
         {},
         {},
         {{"/b.ics", "e1", Event("b", 10, "B", "RRULE:FREQ=DAILY\r\n")}},
         1,
         1,
         V{"KEEP @e1 /b.ics"}},
        // A page that cannot be read: nothing of it moves.
        {"an unreadable page, its event gone",
         {{10, "/a.ics", "e1", "A"}},
         {},
         {},
         1,
         1,
         V{"SKIP"},
         0},
        {"an unreadable page, a new event",
         {},
         {},
         {{"/b.ics", "e1", Event("b", 10, "B")}},
         1,
         1,
         V{"SKIP"},
         0},
        // A text on its way when the last sync ended.
        {"sent before the end",
         {{10, "/a.ics", "e1", "A", "B", 1}},
         {{10, "B"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "B")}},
         1,
         1,
         V{"BIND 10 @e2"}},
        {"not sent before the end",
         {{10, "/a.ics", "e1", "A", "B", 1}},
         {{10, "B"}},
         {{"/a.ics", "e1"}},
         1,
         1,
         V{"SEND 10 B @e1"}},
        {"sent as new before the end, emptied since",
         {{10, "/a.ics", "", "", "B", 1}},
         {},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "B")}},
         1,
         1,
         V{"DELETE 10 @e2"}},
        {"not sent as new before the end",
         {{10, "/a.ics", "", "", "B", 1}},
         {{10, "B"}},
         {},
         0,
         1,
         V{"UNBIND 10", "SEND_NEW 10 B"}},
        {"received before the end, changed on the server since",
         {{10, "/a.ics", "e1", "A", "B", 0}},
         {{10, "B"}},
         {{"/a.ics", "e3", Event("uid-/a.ics", 10, "C")}},
         1,
         1,
         V{"RECEIVE 10 C @e3"}},
        {"not received before the end",
         {{10, "/a.ics", "e1", "A", "B", 0}},
         {{10, "A"}},
         {{"/a.ics", "e2", Event("uid-/a.ics", 10, "B")}},
         1,
         1,
         V{"RECEIVE 10 B @e2"}},
    };
    for (const Case& c : cases) {
        SyncPlan plan;
        EXPECT_EQ(Plan(c, &plan), c.expected) << c.name;
        EXPECT_EQ(plan.refusal.rfind(c.refusal, 0), 0u) << c.name << ": " << plan.refusal;
        EXPECT_EQ(plan.guarded, !c.refusal.empty()) << c.name;
    }
}

/* The notes of other writers that the planner's saves kept a slot's note
   over (the conflict record): each goes to the server as a second event
   before the slot's own actions, unless the slot or another event of it
   holds it already, and leaves the record. */
TEST(SyncPlanTest, NotesKeptOverAtThePageGoToTheServerBesideTheNote)
{
    const std::vector<Case> cases = {
        {.name = "the phone's note received, then saved over in the planner",
         .bound = {{10, "/a.ics", "e1", "Phone"}},
         .notes = {{10, "Mine"}},
         .listed = {{"/a.ics", "e1"}},
         .whole = 1,
         .complete = 1,
         .expected = V{"COPY 10 Phone !", "SETTLE 10 Phone", "SEND 10 Mine @e1"},
         .others = {{10, "Phone"}}},
        {.name = "emptied in the planner over the phone's note",
         .bound = {{10, "/a.ics", "e1", "Phone"}},
         .listed = {{"/a.ics", "e1"}},
         .whole = 1,
         .complete = 1,
         .expected = V{"SETTLE 10 Phone", "RESTORE 10 Phone !"},
         .others = {{10, "Phone"}}},
        {.name = "beside the sync's own conflict",
         .bound = {{10, "/a.ics", "e1", "A"}},
         .notes = {{10, "Mine"}},
         .listed = {{"/a.ics", "e2", Event("uid-/a.ics", 10, "Phone again")}},
         .whole = 1,
         .complete = 1,
         .expected =
             V{"COPY 10 Phone !", "SETTLE 10 Phone", "COPY 10 Phone again !", "SEND 10 Mine @e2"},
         .others = {{10, "Phone"}}},
        {.name = "the same text as the sync's own conflict keeps",
         .bound = {{10, "/a.ics", "e1", "A"}},
         .notes = {{10, "Mine"}},
         .listed = {{"/a.ics", "e2", Event("uid-/a.ics", 10, "Phone")}},
         .whole = 1,
         .complete = 1,
         .expected = V{"SETTLE 10 Phone", "COPY 10 Phone !", "SEND 10 Mine @e2"},
         .others = {{10, "Phone"}}},
        {.name = "an unbound slot, another writer's note twice",
         .notes = {{10, "Mine"}},
         .whole = 1,
         .complete = 1,
         .expected = V{"COPY 10 Imported !", "SETTLE 10 Imported", "SETTLE 10 Imported",
                       "SEND_NEW 10 Mine"},
         .others = {{10, "Imported"}, {10, "Imported"}}},
        {.name = "the other note on the page again",
         .bound = {{10, "/a.ics", "e1", "A"}},
         .notes = {{10, "Phone"}},
         .listed = {{"/a.ics", "e1"}},
         .whole = 1,
         .complete = 1,
         .expected = V{"SETTLE 10 Phone", "SEND 10 Phone @e1"},
         .others = {{10, "Phone"}}},
        {.name = "the other note as an event of the slot (a copy made before an end)",
         .bound = {{10, "/a.ics", "e1", "Phone"}},
         .notes = {{10, "Mine"}},
         .listed = {{"/a.ics", "e1"}, {"/c.ics", "e2", Event("c", 10, "Phone")}},
         .whole = 1,
         .complete = 1,
         .expected = V{"SETTLE 10 Phone", "SEND 10 Mine @e1", "KEEP 10 @e2 /c.ics"},
         .others = {{10, "Phone"}}},
        {.name = "the other note as an event the state keeps",
         .bound = {{10, "/a.ics", "e1", "Phone"}},
         .notes = {{10, "Mine"}},
         .listed = {{"/a.ics", "e1"}, {"/k10.ics", "k"}},
         .whole = 1,
         .complete = 1,
         .expected = V{"SETTLE 10 Phone", "SEND 10 Mine @e1"},
         .others = {{10, "Phone"}},
         .kept = {{10, "Phone"}}},
        {.name = "a kept event of that text gone from the server",
         .bound = {{10, "/a.ics", "e1", "Phone"}},
         .notes = {{10, "Mine"}},
         .listed = {{"/a.ics", "e1"}},
         .whole = 1,
         .complete = 1,
         .expected = V{"FORGET /k10.ics", "COPY 10 Phone !", "SETTLE 10 Phone", "SEND 10 Mine @e1"},
         .others = {{10, "Phone"}},
         .kept = {{10, "Phone"}}},
        {.name = "an unreadable page keeps its record",
         .notes = {{10, "Mine"}},
         .whole = 1,
         .complete = 1,
         .expected = V{"SKIP"},
         .readable = 0,
         .others = {{10, "Phone"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Plan(c), c.expected) << c.name;
    }
}

/* An event that the state keeps left in a slot is read again by every
   sync and comes to the slot once it is free: the hour's note emptied,
   the first event of a conflict deleted on the phone. While the slot
   holds another note it stays, reported only the first time. */
TEST(SyncPlanTest, EventsLeftInASlotComeOnceItIsFree)
{
    const std::string k = Event("k", 10, "Phone");
    const std::vector<Case> cases = {
        {.name = "the hour holds the note still",
         .bound = {{10, "/a.ics", "e1", "A"}},
         .notes = {{10, "A"}},
         .listed = {{"/a.ics", "e1"}, {"/k10.ics", "k", k}},
         .whole = 0,
         .complete = 1,
         .expected = V{"KEEP 10 @k /k10.ics"},
         .kept = {{10, "Phone"}}},
        {.name = "the hour's note emptied",
         .bound = {{10, "/a.ics", "e1", "A"}},
         .listed = {{"/a.ics", "e1"}, {"/k10.ics", "k", k}},
         .whole = 0,
         .complete = 1,
         .expected = V{"DELETE 10 @e1", "RECEIVE 10 Phone @k"},
         .kept = {{10, "Phone"}}},
        {.name = "the first event of the conflict deleted on the phone",
         .bound = {{10, "/a.ics", "e1", "A"}},
         .notes = {{10, "A"}},
         .listed = {{"/a.ics", "", "", 1}, {"/k10.ics", "k", k}},
         .whole = 0,
         .complete = 1,
         .expected = V{"EMPTY 10", "RECEIVE 10 Phone @k"},
         .kept = {{10, "Phone"}}},
        {.name = "the hour's note changed to the event's text",
         .bound = {{10, "/a.ics", "e1", "A"}},
         .notes = {{10, "Phone"}},
         .listed = {{"/a.ics", "e1"}, {"/k10.ics", "k", k}},
         .whole = 0,
         .complete = 1,
         .expected = V{"SEND 10 Phone @e1", "KEEP 10 @k /k10.ics"},
         .kept = {{10, "Phone"}}},
        {.name = "a free hour, the note unbound",
         .listed = {{"/k10.ics", "k", k}},
         .whole = 0,
         .complete = 1,
         .expected = V{"RECEIVE 10 Phone @k"},
         .kept = {{10, "Phone"}}},
        {.name = "a free hour with another writer's note: the note first",
         .listed = {{"/k10.ics", "k", k}},
         .whole = 0,
         .complete = 1,
         .expected =
             V{"SETTLE 10 Mine", "RESTORE 10 Mine !", "KEEP 10 @k /k10.ics", "SEND_NEW 10 Mine"},
         .others = {{10, "Mine"}},
         .kept = {{10, "Phone"}}},
        {.name = "changed on the phone meanwhile: reported again",
         .bound = {{10, "/a.ics", "e1", "A"}},
         .notes = {{10, "A"}},
         .listed = {{"/a.ics", "e1"}, {"/k10.ics", "k2", Event("k", 10, "Phone 2")}},
         .whole = 0,
         .complete = 1,
         .expected = V{"FORGET /k10.ics", "KEEP 10 @k2 /k10.ics"},
         .kept = {{10, "Phone"}}},
    };
    for (const Case& c : cases) {
        SyncPlan plan;
        EXPECT_EQ(Plan(c, &plan), c.expected) << c.name;
        for (const SyncAction& action : plan.actions) {
            // Left again as before: no line, no conflict.
            if (action.kind == SYNC_KEEP && action.kept.etag == "k") {
                EXPECT_EQ(action.line, "") << c.name;
                EXPECT_EQ(action.kept.why, PLAN_LEFT_BUSY) << c.name;
                EXPECT_EQ(action.kept.title, "Phone") << c.name;
                EXPECT_EQ(action.kept.key, Key(10)) << c.name;
            }
        }
    }
}

/* The events left in a slot that a sync reads again: those of its dates
   that the listing does not report gone or refused, or leave out of a
   whole listing; an event the page cannot hold waits for the listing to
   show a change. */
TEST(SyncPlanTest, TheEventsLeftInASlotAreReadAgain)
{
    SyncState state{"http://x/cal/", "", Day, Day, {}, {}};
    state.kept["/slot.ics"] = SyncKept{"e", Day, "d", Key(10)};
    state.kept["/older.ics"] = SyncKept{"e", Day, "d"}; /* a state of version 2 */
    state.kept["/unfit.ics"] = SyncKept{"e", Day, "d", 0};
    state.kept["/later.ics"] = SyncKept{"e", Day + 1, "d", SlotKey(Day + 1, 10)};
    state.kept["/gone.ics"] = SyncKept{"e", Day, "d", Key(11)};
    state.kept["/refused.ics"] = SyncKept{"e", Day, "d", Key(12)};
    PlanListing delta{{}, 0, 1};
    delta.events["/gone.ics"] = PlanEvent{"", 1, 0, "", {}, 0};
    delta.events["/refused.ics"] = PlanEvent{"e", 0, 0, "", {}, 1};
    EXPECT_EQ(PlanLeftToRead(&state, &delta, Day, Day), (V{"/older.ics", "/slot.ics"}));
    PlanListing whole{{}, 1, 1};
    whole.events["/slot.ics"] = PlanEvent{"e", 0, 0, "", {}, 0};
    EXPECT_EQ(PlanLeftToRead(&state, &whole, Day, Day + 1), (V{"/slot.ics"}));
    whole.complete = 0;
    EXPECT_EQ(PlanLeftToRead(&state, &whole, Day, Day + 1),
              (V{"/gone.ics", "/later.ics", "/older.ics", "/refused.ics", "/slot.ics"}));
}

/* A sync that would remove every note or event it knew on one side is
   refused at any size, unless it knows each of those deletions for one:
   the server reported the event removed, or the note was emptied on a
   page whose file was read. Some but not all go through, as does what
   --force-delete asks for. */
TEST(SyncPlanTest, TheGuardRefusesToRemoveEverything)
{
    struct GuardCase {
        const char* name;
        int bound, goneOnServer, emptiedInPlanner;
        int whole;    /* the events gone are missing from a whole listing, else listed removed */
        int fileRead; /* the page's file is there */
        int force;
        int refused;
    };
    const std::vector<GuardCase> cases = {
        {"the only event missing from the listing", 1, 1, 0, 1, 1, 0, 1},
        {"every event of three missing", 3, 3, 0, 1, 1, 0, 1},
        {"every event of six missing", 6, 6, 0, 1, 1, 0, 1},
        {"the only note gone with its page's file", 1, 0, 1, 1, 0, 0, 1},
        {"every note of three gone with the file", 3, 0, 3, 1, 0, 0, 1},
        {"every note of six gone with the file", 6, 0, 6, 1, 0, 0, 1},
        {"the only event reported removed", 1, 1, 0, 0, 1, 0, 0},
        {"every event of six reported removed", 6, 6, 0, 0, 1, 0, 0},
        {"the only note emptied on its page", 1, 0, 1, 1, 1, 0, 0},
        {"every note of six emptied on the page", 6, 0, 6, 1, 1, 0, 0},
        {"all events but one missing", 6, 5, 0, 1, 1, 0, 0},
        {"all notes but one gone with the file", 3, 0, 2, 1, 0, 0, 0},
        {"every event missing, --force-delete", 3, 3, 0, 1, 1, 1, 0},
        {"every note gone with the file, --force-delete", 3, 0, 3, 1, 0, 1, 0},
    };
    for (const GuardCase& g : cases) {
        Case c{g.name, {}, {}, {}, g.whole, 1, {}, 1, NOTE_NO_ALARM, "", g.fileRead};
        for (int i = 0; i < g.bound; i++) {
            const int hour = PAGE_FIRST_HOUR + i;
            const std::string href = "/e" + std::to_string(i) + ".ics";
            c.bound.push_back({hour, href, "e", "N" + std::to_string(i)});
            if (i >= g.emptiedInPlanner) {
                c.notes.push_back({hour, "N" + std::to_string(i)});
            }
            if (i >= g.goneOnServer) {
                c.listed.push_back({href, "e"});
            } else if (!g.whole) {
                c.listed.push_back({href, "", "", 1});
            }
        }
        SyncPlan plan;
        const std::vector<std::string> shown = Plan(c, &plan, g.force);
        EXPECT_EQ(!plan.refusal.empty(), g.refused) << g.name;
        EXPECT_EQ(plan.guarded, g.refused) << g.name;
        if (g.refused) {
            EXPECT_TRUE(shown.empty()) << g.name;
            EXPECT_NE(plan.refusal.find("--reset"), std::string::npos) << plan.refusal;
            EXPECT_NE(plan.refusal.find("--force-delete"), std::string::npos) << plan.refusal;
        } else {
            EXPECT_EQ(shown.size(), static_cast<size_t>(g.goneOnServer + g.emptiedInPlanner))
                << g.name;
        }
    }
    // An unreadable page's notes are not taken for emptied.
    Case unreadable{"unreadable", {}, {}, {}, 1, 1, {}, 0};
    for (int i = 0; i < 3; i++) {
        unreadable.bound.push_back(
            {PAGE_FIRST_HOUR + i, "/e" + std::to_string(i) + ".ics", "e", "N"});
    }
    EXPECT_EQ(Plan(unreadable), V{"SKIP"});
}

/* The events whose text is read: those the state knows at another ETag
   or not at all; for an event both bound and kept (a sync ended between
   the two), the binding's ETag counts. An event whose binding a sync that
   ended early left (a text on its way, or bound at two slots) is read
   whatever its ETag. */
TEST(SyncPlanTest, TheEventsReadAreThoseNotKnownAsTheyAre)
{
    SyncState state{"http://x/cal/", "", Day, Day, {}, {}};
    state.slots[Key(10)] =
        SyncBinding{"/a.ics", "a", "e1", SyncNoteDigest("A"), NOTE_NO_ALARM, "", 0};
    state.slots[Key(11)] =
        SyncBinding{"/b.ics", "b", "e1", SyncNoteDigest("B"), NOTE_NO_ALARM, "", 0};
    state.slots[Key(12)] =
        SyncBinding{"/c.ics", "c", "e1", SyncNoteDigest("C"), NOTE_NO_ALARM, SyncNoteDigest(""), 0};
    for (int hour : {13, 14}) {
        state.slots[Key(hour)] =
            SyncBinding{"/d.ics", "d", "e1", SyncNoteDigest("D"), NOTE_NO_ALARM, "", 0};
    }
    state.kept["/a.ics"] = SyncKept{"e2", Day, "d"};
    state.kept["/k.ics"] = SyncKept{"e1", Day, "d"};
    PlanListing listing{{}, 1, 1};
    for (const char* href : {"/a.ics", "/b.ics", "/c.ics", "/d.ics", "/k.ics", "/new.ics"}) {
        listing.events[href] =
            PlanEvent{std::string(href) == "/a.ics" ? "e2" : "e1", 0, 0, "", {}, 0};
    }
    listing.events["/gone.ics"] = PlanEvent{"", 1, 0, "", {}, 0};
    EXPECT_EQ(PlanReads(&state, &listing), (V{"/a.ics", "/c.ics", "/d.ics", "/new.ics"}));
}

/* The state file is whole only with its end line. */
TEST(SyncPlanTest, AStateCutShortIsRefused)
{
    SyncState state{"http://x/cal/", "tok", 20270101, 20271231, {}, {}};
    state.slots[Key(10)] =
        SyncBinding{"/a b.ics", "u\t1", "W/\"1\"", SyncNoteDigest("A"), 15, SyncNoteDigest("B"), 1};
    state.kept["/k.ics"] = SyncKept{"\"2\"", 20270301, "d"};
    state.kept["/l.ics"] =
        SyncKept{"3", 20270301, "d", Key(12), "2027-03-01 12:00", "Lunch\tout", PLAN_LEFT_BUSY};
    const std::string text = SyncStateText(&state);
    SyncState read;
    std::string why;
    ASSERT_EQ(ParseSyncState(text, &read, &why), 0) << why;
    EXPECT_EQ(SyncStateText(&read), text);
    EXPECT_EQ(read, state);
    EXPECT_EQ(read.slots[Key(10)].pending, SyncNoteDigest("B"));
    EXPECT_EQ(read.slots[Key(10)].etag, "W/\"1\"");
    // Cut at every line end but the last.
    for (size_t end = text.find('\n'); end + 1 < text.size(); end = text.find('\n', end + 1)) {
        EXPECT_EQ(ParseSyncState(text.substr(0, end + 1), &read, &why), -1) << end;
    }
    // A slot that is none of the page's, in a file whose sum holds.
    for (const char* key : {"2027030107", "2027030121", "2027023010", "10"}) {
        std::string bad = text.substr(0, text.rfind("end\t"));
        bad.replace(bad.find("2027030110"), 10, key);
        bad += "end\t" + std::to_string(std::count(bad.begin(), bad.end(), '\n')) + "\t" +
               SyncStateSum(bad) + "\n";
        EXPECT_EQ(ParseSyncState(bad, &read, &why), -1) << key;
        EXPECT_EQ(why, "line 4 is not as vorlix-admin writes it") << key;
    }
    // A file of the second version: its kept events are read again.
    const std::string second = "vorlix-admin sync state 2\nurl\thttp://x/cal/\n"
                               "kept\t/k.ics\te\t20270301\td\nend\t3\n";
    ASSERT_EQ(ParseSyncState(second, &read, &why), 0) << why;
    EXPECT_EQ(read.kept["/k.ics"], (SyncKept{"e", 20270301, "d", SYNC_KEPT_UNSEEN}));
    // Files of versions 2 and 3, whose kept lines do not say where their
    // events lie, are read, and written again in the new form.
    for (int version : {2, 3}) {
        ASSERT_EQ(ParseSyncState(EarlierSyncState(text, version), &read, &why), 0) << why;
        EXPECT_EQ(read.kept["/l.ics"], (SyncKept{"3", 20270301, "d", SYNC_KEPT_UNSEEN})) << version;
        EXPECT_EQ(read.slots, state.slots) << version;
    }
    // A kept event in a slot that is none of the page's, in a file whose
    // sum holds.
    std::string slot = text.substr(0, text.rfind("end\t"));
    slot.replace(slot.find("\t2027030112\t"), 12, "\t2027030122");
    slot += "end\t" + std::to_string(std::count(slot.begin(), slot.end(), '\n')) + "\t" +
            SyncStateSum(slot) + "\n";
    EXPECT_EQ(ParseSyncState(slot, &read, &why), -1);
    EXPECT_EQ(why, "line 6 is not as vorlix-admin writes it");
    const std::string first = "vorlix-admin sync state 1\nurl\thttp://x/cal/\ntoken\tt\t1\t2\n"
                              "slot\t2027030110\t/a.ics\tu\te\td\t-1\n";
    ASSERT_EQ(ParseSyncState(first, &read, &why), 0) << why;
    EXPECT_EQ(read.slots[Key(10)].href, "/a.ics");
}

/* The state file is taken only as it was written: any one digit of it
   changed (a slot's hour, an alarm, a date, a digest, the count or the
   sum of its end line) is refused. A file of an earlier version, which
   carries no sum, is read and written again in the new form. */
TEST(SyncPlanTest, AStateWithOneDigitChangedIsRefused)
{
    SyncState state{"http://x/cal/", "tok", 20270101, 20271231, {}, {}};
    state.slots[Key(10)] =
        SyncBinding{"/a.ics", "u1", "\"1\"", SyncNoteDigest("A"), 15, SyncNoteDigest("B"), 1};
    state.slots[Key(11)] = SyncBinding{"/b.ics", "u2", "\"2\"", SyncNoteDigest("B"), -1, "", 0};
    state.kept["/k.ics"] = SyncKept{"\"3\"", 20270301, "d"};
    const std::string text = SyncStateText(&state);
    SyncState read;
    std::string why;
    ASSERT_EQ(ParseSyncState(text, &read, &why), 0) << why;
    EXPECT_EQ(read, state);
    int changed = 0;
    for (size_t at = 0; at < text.size(); at++) {
        if (!isdigit(static_cast<unsigned char>(text[at]))) {
            continue;
        }
        for (const char digit : {'0', '1', '9'}) {
            std::string bad = text;
            if (digit == bad[at]) {
                continue;
            }
            bad[at] = digit;
            changed++;
            EXPECT_EQ(ParseSyncState(bad, &read, &why), -1) << at << ": " << bad;
        }
    }
    EXPECT_GT(changed, 300);
    why.clear();
    std::string bad = text;
    bad[bad.find("2027030111") + 9] = '0';
    EXPECT_EQ(ParseSyncState(bad, &read, &why), -1);
    EXPECT_EQ(why, "its checksum does not match its lines: it was changed since it was written");
    // The same state as version 2 wrote it: no listed line, no sum in its
    // end line.
    const std::string second = EarlierSyncState(text, 2);
    ASSERT_EQ(ParseSyncState(second, &read, &why), 0) << why;
    EXPECT_EQ(read, state);
    EXPECT_EQ(SyncStateText(&read), text);
}

/* The configuration file reads back as written, whole only with its end
   line, and refuses a value that no sync could have been given. */
TEST(SyncPlanTest, AConfigurationReadsBackAsWritten)
{
    const SyncConfig config{"http://x/a\tb%/", 15, "/etc/ca 1.pem", {0, 20270101}, {1, -3}};
    const std::string text = SyncConfigText(&config);
    SyncConfig read;
    std::string why;
    ASSERT_EQ(ParseSyncConfig(text, &read, &why), 0) << why;
    EXPECT_EQ(read, config);
    const SyncConfig none = SyncConfigDefault();
    ASSERT_EQ(ParseSyncConfig(SyncConfigText(&none), &read, &why), 0) << why;
    EXPECT_EQ(read, none);
    for (size_t end = text.find('\n'); end + 1 < text.size(); end = text.find('\n', end + 1)) {
        EXPECT_EQ(ParseSyncConfig(text.substr(0, end + 1), &read, &why), -1) << end;
    }
    const struct {
        const char* line;
        const char* bad;
    } values[] = {
        {"alarm\t15", "alarm\t10081"},       {"alarm\t15", "alarm\t-1"},
        {"cacert\t/etc/ca", "cacert\tca"},   {"from\tdate\t20270101", "from\tdate\t20270230"},
        {"to\tdays\t-3", "to\tdays\t36526"}, {"to\tdays\t-3", "to\tweeks\t-3"},
    };
    for (const auto& value : values) {
        std::string bad = text;
        bad.replace(bad.find(value.line), strlen(value.line), value.bad);
        EXPECT_EQ(ParseSyncConfig(bad, &read, &why), -1) << value.bad;
    }
}

} // namespace
