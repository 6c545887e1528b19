// SPDX-License-Identifier: GPL-3.0-or-later
// The one reading of an event that import and sync share: zones by the
// calendar's VTIMEZONE, the system's data and Windows names, local times
// that a clock change skips or repeats, and a server event as sync reads
// it and writes it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>
#include <vector>

#include "tools/caldav/syncevent.h"
#include "tools/caldav/syncstate.h"
#include "tools/ical/ics.h"
#include "tools/ical/icsevent.h"
#include "tools/notes/notetext.h"

namespace {

/* A zone of a fixed offset of +09:00 under the name tzid. */
std::string TokyoZone(const std::string& tzid)
{
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
           "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0900\r\n"
           "TZOFFSETTO:+0900\r\nTZNAME:JST\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

/* Central European time with its rules, under a name of its own. */
const char OwnBerlin[] =
    "BEGIN:VTIMEZONE\r\nTZID:Own Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19810329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19961027T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

std::string Calendar(const std::string& inside)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + inside +
           "END:VCALENDAR\r\n";
}

std::string Event(const std::string& lines)
{
    return "BEGIN:VEVENT\r\nUID:other-1\r\nDTSTAMP:20260101T000000Z\r\n" + lines +
           "SUMMARY:Call\r\nEND:VEVENT\r\n";
}

class IcsEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
};

/* The UTC text of a moment. */
std::string Utc(time_t moment)
{
    struct tm fields;
    gmtime_r(&moment, &fields);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &fields);
    return text;
}

TEST_F(IcsEventTest, LocalTimesAroundAClockChangeTakeTheOffsetBefore)
{
    IcsZones zones;
    icalcomponent* own = icalparser_parse_string(OwnBerlin);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(zones.Add(own), nullptr);
    struct Case {
        const char* zone;
        const char* wall;
        const char* utc;
    } cases[] = {
        // Skipped by the change to summer time: the offset before the gap.
        {"Europe/Berlin", "20270328T020000", "2027-03-28 01:00"},
        {"Europe/Berlin", "20270328T023000", "2027-03-28 01:30"},
        {"Europe/Berlin", "20270328T015900", "2027-03-28 00:59"},
        {"Europe/Berlin", "20270328T030000", "2027-03-28 01:00"},
        // Repeated by the change back: the first of the two.
        {"Europe/Berlin", "20271031T020000", "2027-10-31 00:00"},
        {"Europe/Berlin", "20271031T023000", "2027-10-31 00:30"},
        {"Europe/Berlin", "20271031T030000", "2027-10-31 02:00"},
        {"Europe/Berlin", "20271030T020000", "2027-10-30 00:00"},
        {"America/New_York", "20270314T023000", "2027-03-14 07:30"},
        {"America/New_York", "20271107T013000", "2027-11-07 05:30"},
        // The same rules for a zone the calendar defines itself.
        {"Own Berlin", "20270328T020000", "2027-03-28 01:00"},
        {"Own Berlin", "20271031T020000", "2027-10-31 00:00"},
        {"Own Berlin", "20270701T120000", "2027-07-01 10:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.wall);
        icaltimezone* zone = zones.Find(c.zone);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(Utc(IcsMoment(icaltime_from_string(c.wall), zone)), c.utc);
    }
    // A floating time keeps its wall time.
    EXPECT_EQ(Utc(IcsMoment(icaltime_from_string("20270328T020000"), nullptr)), "2027-03-28 02:00");
}

TEST_F(IcsEventTest, ZonesByTheCalendarTheSystemAndWindowsNames)
{
    IcsZones zones;
    ASSERT_EQ(zones.Add(icalparser_parse_string(TokyoZone("Custom").c_str())), nullptr);
    EXPECT_TRUE(zones.Defines("Custom"));
    EXPECT_FALSE(zones.Defines("Asia/Tokyo"));
    for (const char* name : {"Custom", "Asia/Tokyo", "Tokyo Standard Time"}) {
        SCOPED_TRACE(name);
        icaltimezone* zone = zones.Find(name);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(Utc(IcsMoment(icaltime_from_string("20270302T170000"), zone)),
                  "2027-03-02 08:00");
    }
    EXPECT_EQ(Utc(IcsMoment(icaltime_from_string("20270701T120000"),
                            zones.Find("W. Europe Standard Time"))),
              "2027-07-01 10:00");
    for (const char* name : {"Mars/Olympus", "", "Tokyo Standard Time\xFF"}) {
        EXPECT_EQ(zones.Find(name), nullptr) << name;
    }
}

/* An event of another client in another zone lands at its hour in the
   local zone, whatever the place of its VTIMEZONE in the object, and
   the rows' rules are those of import. */
TEST_F(IcsEventTest, ServerEventsAreReadAsImportReadsThem)
{
    const long march2 = 20270302;
    struct Case {
        std::string data;
        const char* why; /* null when it fits */
        long key;        /* SlotKey when it fits */
        const char* start;
    } cases[] = {
        {Calendar(TokyoZone("Asia/Tokyo") + Event("DTSTART;TZID=Asia/Tokyo:20270302T170000\r\n"
                                                  "DTEND;TZID=Asia/Tokyo:20270302T180000\r\n")),
         nullptr, SlotKey(march2, 9), "2027-03-02 09:00"},
        {Calendar(Event("DTSTART;TZID=Asia/Tokyo:20270302T170000\r\nDURATION:PT1H\r\n") +
                  TokyoZone("Asia/Tokyo")),
         nullptr, SlotKey(march2, 9), "2027-03-02 09:00"},
        {Calendar(Event("DTSTART;TZID=Custom:20270302T170000\r\n") + TokyoZone("Custom")), nullptr,
         SlotKey(march2, 9), "2027-03-02 09:00"},
        {Calendar(Event("DTSTART;TZID=Asia/Tokyo:20270302T170000\r\n")), nullptr,
         SlotKey(march2, 9), "2027-03-02 09:00"},
        {Calendar(Event("DTSTART;TZID=Tokyo Standard Time:20270302T170000\r\n")), nullptr,
         SlotKey(march2, 9), "2027-03-02 09:00"},
        {Calendar(Event("DTSTART:20270302T080000Z\r\n")), nullptr, SlotKey(march2, 9),
         "2027-03-02 09:00"},
        {Calendar(Event("DTSTART:20270302T090000\r\n")), nullptr, SlotKey(march2, 9),
         "2027-03-02 09:00"},
        // A Tokyo hour that is no Berlin hour, and one before the rows.
        {Calendar(Event("DTSTART;TZID=Asia/Kolkata:20270302T140000\r\n")),
         "it does not start on the hour", 0, "2027-03-02 09:30"},
        {Calendar(Event("DTSTART;TZID=Asia/Tokyo:20270302T120000\r\n")),
         "it lies outside the hours 8:00 to 20:00", 0, "2027-03-02 04:00"},
        {Calendar(Event("DTSTART;TZID=Asia/Tokyo:20270302T170000\r\n"
                        "DTEND;TZID=Asia/Tokyo:20270302T183000\r\n")),
         "it lasts longer than an hour", 0, "2027-03-02 09:00"},
        {Calendar(Event("DTSTART;TZID=Mars/Olympus:20270302T100000\r\n")),
         "its time zone is unknown", 0, "2027-03-02 10:00"},
        {Calendar(Event("STATUS:CANCELLED\r\nDTSTART:20270302T100000\r\n")), "it is cancelled", 0,
         "2027-03-02 10:00"},
        {Calendar(Event("DTSTART:20270230T100000\r\n")), "its start is no date and time", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        SyncEventInfo info;
        ReadSyncEvent(c.data, &info);
        if (c.why == nullptr) {
            EXPECT_EQ(info.why, nullptr) << info.why;
            EXPECT_EQ(info.key, c.key);
            EXPECT_EQ(info.text, "Call");
        } else {
            ASSERT_NE(info.why, nullptr);
            EXPECT_STREQ(info.why, c.why);
        }
        EXPECT_EQ(info.start, c.start);
    }
}

/* The content lines of a calendar text, unfolded. */
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
            lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

/* Another client's event, changed by sync: a new summary, a new DTSTAMP
   and LAST-MODIFIED, a higher SEQUENCE; what libical says about the parse
   problems of the text (here an empty URL as iCloud writes it) is never
   sent, and every other line stays as it was. */
TEST_F(IcsEventTest, ARewrittenEventKeepsAllButWhatChanged)
{
    const std::string kept =
        "UID:icloud-1\r\nDTSTART;TZID=Asia/Tokyo:20270302T170000\r\n"
        "DTEND;TZID=Asia/Tokyo:20270302T180000\r\nDESCRIPTION:Bring the papers\r\n"
        "ATTENDEE;CN=Bea:mailto:bea@example.org\r\nX-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Call\r\n"
        "ACKNOWLEDGED:20270302T075000Z\r\nEND:VALARM\r\n";
    for (const std::string sequence : {"SEQUENCE:4\r\n", ""}) {
        SCOPED_TRACE(sequence);
        const std::string data =
            Calendar(TokyoZone("Asia/Tokyo") + "BEGIN:VEVENT\r\nDTSTAMP:20260101T000000Z\r\n" +
                     "LAST-MODIFIED:20260101T000000Z\r\n" + sequence + "URL;VALUE=URI:\r\n" +
                     "SUMMARY:Call\r\n" + kept + "END:VEVENT\r\n");
        const time_t before = time(nullptr);
        const std::string text = SyncEventEdited(data, "Call Bea", 0, NOTE_NO_ALARM);
        EXPECT_EQ(text.find("X-LIC"), std::string::npos) << text;
        std::vector<std::string> lines = Lines(text);
        auto take = [&](const std::string& name) {
            for (auto line = lines.begin(); line != lines.end(); ++line) {
                if (line->compare(0, name.size() + 1, name + ":") == 0) {
                    std::string value = line->substr(name.size() + 1);
                    lines.erase(line);
                    return value;
                }
            }
            return std::string("(none)");
        };
        EXPECT_EQ(take("SUMMARY"), "Call Bea");
        EXPECT_EQ(take("SEQUENCE"), sequence.empty() ? "1" : "5");
        const std::string stamp = take("DTSTAMP");
        EXPECT_EQ(take("LAST-MODIFIED"), stamp);
        const time_t stamped = icaltime_as_timet_with_zone(icaltime_from_string(stamp.c_str()),
                                                           icaltimezone_get_utc_timezone());
        EXPECT_GE(stamped, before);
        EXPECT_LE(stamped, time(nullptr));
        std::vector<std::string> want =
            Lines(Calendar(TokyoZone("Asia/Tokyo") + "BEGIN:VEVENT\r\n" + kept + "END:VEVENT\r\n"));
        std::sort(lines.begin(), lines.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(lines, want) << text;
        // The text is read as it was, at its Berlin hour.
        SyncEventInfo info;
        ReadSyncEvent(text, &info);
        EXPECT_EQ(info.why, nullptr) << info.why;
        EXPECT_EQ(info.text, "Call Bea");
        EXPECT_EQ(info.start, "2027-03-02 09:00");
        // A conflict's copy carries no parse report either.
        std::string uid;
        EXPECT_EQ(SyncEventCopy(data, "conflict-1", &uid).find("X-LIC"), std::string::npos);
        EXPECT_EQ(uid, "icloud-1-conflict-1");
    }
}

/* The alarms of an event whose note changed: the note's own event gets
   the planner's alarm only when it has none, and its alarms that repeated
   the old text take the new one; another program's alarms stay as they
   are. An event that holds the note and the alarm asked for already is
   not written at all. */
TEST_F(IcsEventTest, AnEditedEventKeepsItsAlarms)
{
    const std::string planners =
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nDESCRIPTION:Call\r\nEND:VALARM\r\n";
    const std::string phones = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\n"
                               "DESCRIPTION:Reminder\r\nEND:VALARM\r\n";
    struct Case {
        const char* name;
        std::string alarms; /* of the event as the server holds it */
        int own, alarm;
        const char* note;
        std::vector<std::string> expected; /* "TRIGGER DESCRIPTION" of each alarm after */
    };
    const std::vector<std::string> unwritten = {"(not written)"};
    const std::vector<Case> cases = {
        {"the own event, an alarm asked for", "", 1, 15, "Call Bea", {"-PT15M Call Bea"}},
        {"the own event with the phone's alarm", phones, 1, 15, "Call Bea", {"-PT30M Reminder"}},
        {"the planner's alarm, none asked for",
         planners,
         1,
         NOTE_NO_ALARM,
         "Call Bea",
         {"-PT10M Call Bea"}},
        {"the planner's alarm and the phone's",
         planners + phones,
         1,
         15,
         "Call Bea",
         {"-PT10M Call Bea", "-PT30M Reminder"}},
        {"another program's event, an alarm asked for", "", 0, 15, "Call Bea", {}},
        {"another program's alarm repeating its text",
         planners,
         0,
         15,
         "Call Bea",
         {"-PT10M Call"}},
        {"the same text, an alarm there", phones, 1, 15, "Call", unwritten},
        {"the same text, no alarm asked for", "", 1, NOTE_NO_ALARM, "Call", unwritten},
        {"the same text, an alarm asked for", "", 1, 15, "Call", {"-PT15M Call"}},
        {"the same text in another program's event", "", 0, 15, "Call", unwritten},
    };
    for (const Case& c : cases) {
        const std::string data =
            Calendar(Event("DTSTART:20270302T090000\r\nDTEND:20270302T100000\r\n" + c.alarms));
        const std::string text = SyncEventEdited(data, c.note, c.own, c.alarm);
        std::vector<std::string> alarms = text.empty() ? unwritten : std::vector<std::string>();
        icalcomponent* calendar = icalparser_parse_string(text.c_str());
        icalcomponent* event =
            calendar != nullptr ? icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT)
                                : nullptr;
        for (icalcomponent* alarm =
                 event != nullptr ? icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT)
                                  : nullptr;
             alarm != nullptr;
             alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
            alarms.push_back(std::string(icalproperty_get_value_as_string(
                                 icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY))) +
                             " " + icalcomponent_get_description(alarm));
        }
        icalcomponent_free(calendar);
        EXPECT_EQ(alarms, c.expected) << c.name << "\n" << text;
    }
}

/* A note of any bytes goes to the server as a text that reads back as
   that note: written anew or into an event, it is agreed, and nothing is
   written again for it; a server's text of such bytes is refused. */
TEST_F(IcsEventTest, ANoteOfAnyBytesReadsBackAsTheNoteSent)
{
    struct tm date = {};
    date.tm_year = 127;
    date.tm_mon = 2;
    date.tm_mday = 2;
    const std::string other =
        Calendar(Event("DTSTART:20270302T100000\r\nDTEND:20270302T110000\r\n"));
    for (const std::string& note : std::vector<std::string>{
             "a\x1B[2Jb\x07 c1\xC2\x9B del\x7F", "caf\x82 cr\x8Ame \xFF", "tab\tend\n",
             "\xE2\x80\xAE"
             "evil",
             std::string(126, 'a') + "\xFF", "Grüße ☕"}) {
        SCOPED_TRACE(PrintableNote(note));
        const std::string made = SyncEventText("anna", &date, 10, note, 15, "u-1");
        const std::string edited = SyncEventEdited(other, note, 1, 15);
        for (const std::string& text : {made, edited}) {
            SyncEventInfo info;
            ReadSyncEvent(text, &info);
            EXPECT_EQ(info.why, nullptr) << text;
            EXPECT_EQ(info.text, NoteAsRead(note));
            EXPECT_EQ(SyncNoteDigest(info.text), SyncNoteDigest(note));
            EXPECT_EQ(SyncEventEdited(text, note, 1, 15), "");
        }
        // Another client's event of the raw bytes is never written into a
        // page: the same rule refuses it.
        if (note.find('\n') == std::string::npos && note.size() <= 127) {
            SyncEventInfo info;
            ReadSyncEvent(Calendar("BEGIN:VEVENT\r\nUID:raw\r\nDTSTAMP:20260101T000000Z\r\n"
                                   "DTSTART:20270302T100000\r\nDTEND:20270302T110000\r\n"
                                   "SUMMARY:" +
                                   note + "\r\nEND:VEVENT\r\n"),
                          &info);
            EXPECT_EQ(info.why == nullptr, NoteRefusal(note) == nullptr) << info.text;
        }
    }
}

} // namespace
