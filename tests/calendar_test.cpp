// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar against its rules and against the C library's own calendar:
// every step at the ends of the date window, leap days and the change of
// century, typed dates, the weekday of every day and the heading text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "pm/headless/headless.h"
#include "state/ids.h"
#include "state/state.h"

namespace {

// Expected texts of the two notices. The tests compare them character for character with the
// recorded message boxes, so a change of wording in the planner has to be made here too.
const char kYearNotAvailable[] = "Year Not Available!";
const char kDateFormat[] = "Error in Date format!  MM/DD/YY";

/* Noon of a UTC day as a time_t, from the C library's own calendar. */
time_t UtcNoon(int year, int month, int day)
{
    // Fields left unset must be zero, because timegm reads hours, minutes and seconds as well as
    // the date. It takes the fields as UTC whatever TZ says.
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return timegm(&t);
}

// Dates in the tests carry the full year and a 1-based month. SetDate and Current translate to and
// from the record, which holds a 0-based month and a two-digit year.
struct Date {
    int year;  /* four digits */
    int month; /* 1-12 */
    int day;
};

// Lets a failure message or a SCOPED_TRACE show the date as month/day/year.
std::ostream& operator<<(std::ostream& os, const Date& d)
{
    return os << d.month << "/" << d.day << "/" << d.year;
}

// The planner keeps its date in globals: lt for the clock, ltime for the record and Is2000 for the
// century. The helpers write and read those directly, so each test must put the record in a known
// state before it steps or types.
class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is read in UTC so that the fixed clocks below name the
        // same day in every timezone the tests run in.
        setenv("TZ", "UTC", 1);
        tzset();
        // The reset comes before the clock is started, and the message boxes are cleared last, so
        // a test begins on Sunday, March 10, 2024 with no notices recorded.
        HeadlessReset();
        StartClock({2024, 3, 10});
        HeadlessClearMessageBoxes();
    }

    /* Starts the planner's clock on noon of a day, as start-up does. */
    static void StartClock(Date d)
    {
        // SetToday works from lt, so lt has to be set first.
        lt = UtcNoon(d.year, d.month, d.day);
        SetToday();
    }

    /* Puts a day of the window into the date record with its weekday. */
    static void SetDate(Date d)
    {
        // The year is stored modulo 100, unlike the usual tm_year that counts from 1900: 2094
        // becomes 94 with Is2000 at 1, and 1995 becomes 95 with Is2000 at 0.
        ltime->tm_year = d.year % 100;
        ltime->tm_mon = d.month - 1;
        ltime->tm_mday = d.day;
        Is2000 = d.year >= 2000 ? 1 : 0;
        // Must come after the fields and Is2000 are set, since the weekday is worked out from
        // them.
        FindDayofWeek();
    }

    /* The date the record holds, read through Is2000. */
    static Date Current()
    {
        // The inverse of SetDate: 94 reads as 2094 when Is2000 is set and as 1994 when it is not.
        return {(Is2000 ? 2000 : 1900) + ltime->tm_year, ltime->tm_mon + 1, ltime->tm_mday};
    }

    static std::string Heading()
    {
        // The text is allocated for the caller, who frees it. Only month, day and year are passed;
        // the weekday comes from the record, so it must be current before the call.
        char* text = ConvertDate(ltime->tm_mon, ltime->tm_mday, ltime->tm_year);
        EXPECT_NE(text, nullptr);
        std::string heading = text != nullptr ? text : "";
        free(text);
        return heading;
    }

    static void ExpectDate(Date want)
    {
        const Date got = Current();
        EXPECT_EQ(got.year, want.year);
        EXPECT_EQ(got.month, want.month);
        EXPECT_EQ(got.day, want.day);
        // Catches a year that ran past two digits. A record of 100 with Is2000 at 0 would still
        // read as 2000 through Current, but 2000 % 100 is 0.
        EXPECT_EQ(ltime->tm_year, want.year % 100);
    }

    /* Types text into the date as the go-to-date dialog passes it; the
       result says whether the date was taken. */
    static int TypeDate(const char* text)
    {
        // ChangeDate takes a writable string, so the literal is copied first. The buffer holds 63
        // characters and the terminator; anything longer would be cut.
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%s", text);
        return ChangeDate(buffer, 0);
    }
};

bool SameDate(Date a, Date b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// One row of the step table. Since equal dates stand for a refusal, a row with from equal to to
// also demands the notice.
struct StepCase {
    Date from;
    int command;
    Date to; /* the same as from when the step is refused */
};

TEST_F(CalendarTest, StepsFollowTheirRulesAtLeapDaysCenturyAndWindowEnds)
{
    const StepCase cases[] = {
        // Day steps.
        {{1996, 2, 28}, IDM_NEXTDAY, {1996, 2, 29}},
        {{1996, 2, 29}, IDM_NEXTDAY, {1996, 3, 1}},
        {{1996, 3, 1}, IDM_PREVDAY, {1996, 2, 29}},
        {{1997, 2, 28}, IDM_NEXTDAY, {1997, 3, 1}},
        {{1997, 3, 1}, IDM_PREVDAY, {1997, 2, 28}},
        {{2000, 2, 28}, IDM_NEXTDAY, {2000, 2, 29}},
        {{2000, 3, 1}, IDM_PREVDAY, {2000, 2, 29}},
        {{1995, 1, 31}, IDM_NEXTDAY, {1995, 2, 1}},
        {{1995, 5, 1}, IDM_PREVDAY, {1995, 4, 30}},
        {{1999, 12, 31}, IDM_NEXTDAY, {2000, 1, 1}},
        {{2000, 1, 1}, IDM_PREVDAY, {1999, 12, 31}},
        {{1995, 1, 1}, IDM_PREVDAY, {1995, 1, 1}},
        {{2094, 12, 31}, IDM_NEXTDAY, {2094, 12, 31}},
        // Month steps cut the day to DayinMonth, February counting 28.
        {{1996, 1, 31}, IDM_NEXTMONTH, {1996, 2, 28}},
        {{1996, 1, 29}, IDM_NEXTMONTH, {1996, 2, 28}},
        {{1996, 3, 31}, IDM_PREVMONTH, {1996, 2, 28}},
        {{1995, 5, 31}, IDM_NEXTMONTH, {1995, 6, 30}},
        {{1996, 2, 29}, IDM_NEXTMONTH, {1996, 3, 29}},
        {{1996, 2, 29}, IDM_PREVMONTH, {1996, 1, 29}},
        {{1995, 12, 31}, IDM_NEXTMONTH, {1996, 1, 31}},
        {{1999, 12, 15}, IDM_NEXTMONTH, {2000, 1, 15}},
        {{2000, 1, 15}, IDM_PREVMONTH, {1999, 12, 15}},
        {{1995, 2, 10}, IDM_PREVMONTH, {1995, 1, 10}},
        {{2094, 11, 30}, IDM_NEXTMONTH, {2094, 12, 30}},
        {{1995, 1, 1}, IDM_PREVMONTH, {1995, 1, 1}},
        {{1995, 1, 31}, IDM_PREVMONTH, {1995, 1, 31}},
        {{2094, 12, 1}, IDM_NEXTMONTH, {2094, 12, 1}},
        {{2094, 12, 31}, IDM_NEXTMONTH, {2094, 12, 31}},
        // Year steps.
        {{1996, 2, 29}, IDM_NEXTYEAR, {1997, 2, 28}},
        {{1996, 2, 29}, IDM_PREVYEAR, {1995, 2, 28}},
        {{2000, 2, 29}, IDM_PREVYEAR, {1999, 2, 28}},
        {{1999, 6, 30}, IDM_NEXTYEAR, {2000, 6, 30}},
        {{2000, 6, 30}, IDM_PREVYEAR, {1999, 6, 30}},
        {{2093, 3, 3}, IDM_NEXTYEAR, {2094, 3, 3}},
        {{1996, 1, 1}, IDM_PREVYEAR, {1995, 1, 1}},
        {{2094, 1, 1}, IDM_NEXTYEAR, {2094, 1, 1}},
        {{2094, 6, 15}, IDM_NEXTYEAR, {2094, 6, 15}},
        {{1995, 1, 1}, IDM_PREVYEAR, {1995, 1, 1}},
        {{1995, 12, 31}, IDM_PREVYEAR, {1995, 12, 31}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " command " << c.command);
        SetDate(c.from);
        const int weekday = ltime->tm_wday;
        HeadlessClearMessageBoxes();
        // A null text makes ChangeDate act on the command instead of parsing a date.
        ChangeDate(nullptr, c.command);
        ExpectDate(c.to);
        // The steps leave the weekday to FindDayofWeek.
        EXPECT_EQ(ltime->tm_wday, weekday);
        const bool refused = SameDate(c.from, c.to);
        // A refused step shows exactly one notice and an accepted step none. The list was cleared
        // for this row, so notices from earlier rows cannot count.
        EXPECT_EQ(HeadlessMessageTexts(), refused ? std::vector<std::string>{kYearNotAvailable}
                                                  : std::vector<std::string>{});
    }
}

TEST_F(CalendarTest, YearAndMonthStepsReportTheirResult)
{
    // Each function is tried at the edge of the window and one step inside it. It returns 0 when
    // the step is refused and 1 when it is taken, for example 0 from December 2094 and 1 from
    // November 2094 for the next month.
    struct {
        Date from;
        int (*step)(void);
        int result;
    } const cases[] = {
        {{2094, 5, 5}, CheckNextYear, 0},   {{2093, 5, 5}, CheckNextYear, 1},
        {{1995, 5, 5}, CheckPrevYear, 0},   {{1996, 5, 5}, CheckPrevYear, 1},
        {{2094, 12, 5}, CheckNextMonth, 0}, {{2094, 11, 5}, CheckNextMonth, 1},
        {{1995, 1, 5}, CheckPrevMonth, 0},  {{1995, 2, 5}, CheckPrevMonth, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from);
        SetDate(c.from);
        EXPECT_EQ(c.step(), c.result);
    }
}

TEST_F(CalendarTest, TheNoticeIsOwnedByTheClientWithAnEmptyTitleAndOk)
{
    // A real frame with its client, so that an owner of the frame (or of
    // nobody) cannot pass for the client's.
    hab = WinInitialize(0);
    // Presentation Manager needs the anchor block first, then a message queue, before windows can
    // be created. The client's class is registered before the frame that uses it.
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, "notice test", WinDefWindowProc, 0, 0));
    ULONG flags = FCF_TITLEBAR;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "notice test", "", 0, NULLHANDLE, 1,
                                   &hwndClient);
    ASSERT_NE(hwndClient, NULLHANDLE);
    // The owner check below tells the client from the frame only if the two handles differ.
    ASSERT_NE(hwndClient, hwndFrame);
    SetDate({1995, 1, 1});
    ChangeDate(nullptr, IDM_PREVDAY);
    // The boxes are copied, and the client handle saved, before the windows go and the globals are
    // cleared. This happens ahead of the next ASSERT, which would leave the test at once and pass
    // stale handles on to later tests.
    std::vector<HeadlessMessageBox> boxes = HeadlessMessageBoxes();
    WinTerminate(hab);
    HWND client = hwndClient;
    hab = hmq = hwndFrame = hwndClient = NULLHANDLE;
    // Guards the indexing below: with an empty list, boxes[0] would be out of range.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, client);
    EXPECT_EQ(boxes[0].title, "");
    EXPECT_EQ(boxes[0].style, MB_OK);
}

TEST_F(CalendarTest, OtherCommandValuesChangeNothing)
{
    SetDate({2000, 2, 29});
    // A command that names no step must leave the date alone and stay silent, rather than fall
    // into a neighbouring step or raise a notice.
    for (int command : {0, IDM_GOTODATE, IDM_NEW, 606, 614}) {
        ChangeDate(nullptr, command);
        ExpectDate({2000, 2, 29});
    }
    EXPECT_TRUE(HeadlessMessageTexts().empty());
}

TEST_F(CalendarTest, WeekdayAgreesWithTheCLibraryForEveryDayOfTheWindow)
{
    // UTC has no clock changes, so adding 86400 seconds to noon lands on noon of the next day. The
    // window holds 100 years with 25 leap days, 36525 days in all.
    for (time_t t = UtcNoon(1995, 1, 1); t <= UtcNoon(2094, 12, 31); t += 86400) {
        struct tm want;
        gmtime_r(&t, &want);
        SetDate({1900 + want.tm_year, want.tm_mon + 1, want.tm_mday});
        // ASSERT stops at the first wrong day instead of reporting thousands that follow from the
        // same error.
        ASSERT_EQ(ltime->tm_wday, want.tm_wday)
            << Date{1900 + want.tm_year, want.tm_mon + 1, want.tm_mday};
    }
}

TEST_F(CalendarTest, DayStepsWalkEveryDayOfTheWindowBothWays)
{
    const time_t first = UtcNoon(1995, 1, 1);
    const time_t last = UtcNoon(2094, 12, 31);
    SetDate({1995, 1, 1});
    // The record is set once and then only stepped, so every step starts from the result of the
    // one before. The loop ends with the record on the last day; the step after it is the one that
    // must be refused.
    for (time_t t = first; t < last; t += 86400) {
        ChangeDate(nullptr, IDM_NEXTDAY);
        const time_t next = t + 86400;
        struct tm want;
        gmtime_r(&next, &want);
        ASSERT_TRUE(SameDate(Current(), {1900 + want.tm_year, want.tm_mon + 1, want.tm_mday}))
            << "after " << Current();
    }
    ASSERT_TRUE(HeadlessMessageTexts().empty());
    ChangeDate(nullptr, IDM_NEXTDAY);
    ExpectDate({2094, 12, 31});
    EXPECT_EQ(HeadlessMessageTexts(), std::vector<std::string>{kYearNotAvailable});

    // Drops the notice from the refused step at the far end, so the walk back can again demand
    // silence until the first day is reached.
    HeadlessClearMessageBoxes();
    for (time_t t = last; t > first; t -= 86400) {
        ChangeDate(nullptr, IDM_PREVDAY);
        const time_t prev = t - 86400;
        struct tm want;
        gmtime_r(&prev, &want);
        ASSERT_TRUE(SameDate(Current(), {1900 + want.tm_year, want.tm_mon + 1, want.tm_mday}))
            << "after " << Current();
    }
    ASSERT_TRUE(HeadlessMessageTexts().empty());
    ChangeDate(nullptr, IDM_PREVDAY);
    ExpectDate({1995, 1, 1});
    EXPECT_EQ(HeadlessMessageTexts(), std::vector<std::string>{kYearNotAvailable});
}

TEST_F(CalendarTest, HeadingNamesWeekdayMonthDayAndYear)
{
    // Capitals, no leading zero on the day and a four-digit year. The last row prints year 94 as
    // 2094, while a 1994 record elsewhere prints 1994, so the century does not come from the two
    // digits alone.
    const struct {
        Date date;
        const char* heading;
    } cases[] = {
        {{1995, 1, 1}, "SUNDAY JANUARY 1, 1995"},
        {{1996, 1, 1}, "MONDAY JANUARY 1, 1996"},
        {{1996, 1, 31}, "WEDNESDAY JANUARY 31, 1996"},
        {{1996, 2, 28}, "WEDNESDAY FEBRUARY 28, 1996"},
        {{1996, 2, 29}, "THURSDAY FEBRUARY 29, 1996"},
        {{1996, 3, 1}, "FRIDAY MARCH 1, 1996"},
        {{1998, 9, 30}, "WEDNESDAY SEPTEMBER 30, 1998"},
        {{1999, 12, 31}, "FRIDAY DECEMBER 31, 1999"},
        {{2000, 1, 1}, "SATURDAY JANUARY 1, 2000"},
        {{2000, 2, 29}, "TUESDAY FEBRUARY 29, 2000"},
        {{2000, 3, 1}, "WEDNESDAY MARCH 1, 2000"},
        {{2005, 7, 4}, "MONDAY JULY 4, 2005"},
        {{2024, 1, 1}, "MONDAY JANUARY 1, 2024"},
        {{2093, 3, 3}, "TUESDAY MARCH 3, 2093"},
        {{2094, 3, 3}, "WEDNESDAY MARCH 3, 2094"},
        {{2094, 12, 31}, "FRIDAY DECEMBER 31, 2094"},
    };
    for (const auto& c : cases) {
        SetDate(c.date);
        EXPECT_EQ(Heading(), c.heading);
    }
}

TEST_F(CalendarTest, HeadingTakesMonthDayAndYearFromItsArguments)
{
    SetDate({1995, 1, 1}); // a Sunday in the 1900s
    // September 30, 1998 was a Wednesday, yet SUNDAY is expected: the weekday is taken from the
    // record and not worked out from the arguments.
    char* text = ConvertDate(8, 30, 98);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "SUNDAY SEPTEMBER 30, 1998");
    free(text);
    // Months are 0-based here, so 12 is one past December. A month outside 0 to 11 gives null and
    // nothing to free.
    EXPECT_EQ(ConvertDate(12, 1, 95), nullptr);
    EXPECT_EQ(ConvertDate(-1, 1, 95), nullptr);
    // In words, as the note dialog names its day.
    text = ConvertDateWords(8, 30, 98);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Sunday September 30, 1998");
    free(text);
    EXPECT_EQ(ConvertDateWords(12, 1, 95), nullptr);
}

TEST_F(CalendarTest, TypedDatesAreReadAsMonthDayYear)
{
    // Years 95 to 99 fall in the 1900s and 00 to 94 in the 2000s, which fits the window exactly.
    // Runs of slashes count as one separator, a leading slash and a fourth field are ignored, and
    // each number may have blanks or a plus before it and letters after it.
    const struct {
        const char* text;
        Date date;
    } accepted[] = {
        {"12/31/94", {2094, 12, 31}},  {"1/1/95", {1995, 1, 1}},
        {"6/15/00", {2000, 6, 15}},    {"02/29/96", {1996, 2, 29}},
        {"02/29/00", {2000, 2, 29}},   {"/12/31/99", {1999, 12, 31}},
        {"12//31/99", {1999, 12, 31}}, {"12/31/99/7", {1999, 12, 31}},
        {"7a/4b/5c", {2005, 7, 4}},    {" 7/ 4/ 5", {2005, 7, 4}},
        {"+7/+4/+5", {2005, 7, 4}},    {"4/30/96", {1996, 4, 30}},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text);
        // None of the accepted dates equals this one, so text that left the record untouched would
        // be noticed.
        SetDate({2024, 3, 10});
        HeadlessClearMessageBoxes();
        EXPECT_EQ(TypeDate(c.text), 1);
        ExpectDate(c.date);
        EXPECT_EQ(Is2000, c.date.year >= 2000 ? 1 : 0);
        EXPECT_TRUE(HeadlessMessageTexts().empty());
    }
}

TEST_F(CalendarTest, RejectedTypedDatesLeaveTheDateAsItWas)
{
    // The rows cover days the month lacks, values out of range, missing fields and other
    // separators. In the large numbers, 4294967297 is 2^32 + 1 and would become 1 if cut to 32
    // bits, turning the text into the valid 1/1/95.
    const char* const rejected[] = {
        "2/29/95",
        "13/01/95",
        "0/1/95",
        "1/0/95",
        "2/30/96",
        "4/31/96",
        "1/1/100",
        "1/1/-1",
        "12/31/1999",
        "12-31-99",
        "12/31",
        "",
        "/",
        "///",
        "a/b/c",
        "-1/1/95",
        // Numbers beyond an int are out of range too, never wrapped round.
        "99999999999/1/95",
        "4294967297/1/95",
        "1/4294967297/95",
        "1/1/4294967296",
        "1/1/-4294967295",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        SetDate({2024, 3, 10});
        const int weekday = ltime->tm_wday;
        HeadlessClearMessageBoxes();
        EXPECT_EQ(TypeDate(text), 0);
        // Date, century and weekday must all be intact, so no field may be stored before the whole
        // text has been accepted.
        ExpectDate({2024, 3, 10});
        EXPECT_EQ(Is2000, 1);
        EXPECT_EQ(ltime->tm_wday, weekday);
        EXPECT_EQ(HeadlessMessageTexts(), std::vector<std::string>{kDateFormat});
    }
}

TEST_F(CalendarTest, ATypedDateIgnoresTheCommandAndLeavesTheWeekday)
{
    SetDate({2024, 3, 10}); // a Sunday
    char text[] = "7/4/05";
    // The text wins over the command: the result is July 4, 2005, neither 2025 from stepping the
    // old date nor 2006 from stepping the typed one.
    ChangeDate(text, IDM_NEXTYEAR);
    ExpectDate({2005, 7, 4});
    // Still Sunday from the old date, although July 4, 2005 is a Monday. A caller has to run
    // FindDayofWeek before building the heading.
    EXPECT_EQ(ltime->tm_wday, 0);
    FindDayofWeek();
    EXPECT_EQ(Heading(), "MONDAY JULY 4, 2005");
}

TEST_F(CalendarTest, TodayTakesTheDayAndWeekdayFromTheStartClock)
{
    StartClock({2024, 3, 10});
    ExpectDate({2024, 3, 10});
    EXPECT_EQ(Is2000, 1);
    EXPECT_EQ(Heading(), "SUNDAY MARCH 10, 2024");

    StartClock({1998, 5, 20});
    ExpectDate({1998, 5, 20});
    EXPECT_EQ(Is2000, 0);
    // Three steps take 1998 to 2001 and so set Is2000. The return to today must then clear it
    // again, or 98 would read as 2098.
    for (int i = 0; i < 3; i++) {
        ChangeDate(nullptr, IDM_NEXTYEAR);
    }
    ExpectDate({2001, 5, 20});
    ChangeDate(nullptr, IDM_TODAY);
    ExpectDate({1998, 5, 20});
    EXPECT_EQ(Is2000, 0);
    EXPECT_EQ(Heading(), "WEDNESDAY MAY 20, 1998");
}

TEST_F(CalendarTest, TheDateRecordSurvivesLaterTimeConversions)
{
    StartClock({2024, 3, 10});
    const time_t other = UtcNoon(1999, 1, 2);
    // localtime and gmtime may hand out shared static storage. If ltime pointed into it, these
    // calls would turn the record into January 2, 1999, a Saturday.
    struct tm* scratch = localtime(&other);
    ASSERT_NE(scratch, nullptr);
    gmtime(&other);
    ExpectDate({2024, 3, 10});
    EXPECT_EQ(ltime->tm_wday, 0);
}

TEST_F(CalendarTest, AClockBeforeTheWindowStepsOnlyTowardsIt)
{
    StartClock({1994, 7, 1});
    // The year 94 with Is2000 at 0 lies just before the window, while 94 with Is2000 at 1 is its
    // last year. The year steps must therefore look at both: next year is refused from 2094 but
    // taken from 1994.
    EXPECT_EQ(ltime->tm_year, 94);
    EXPECT_EQ(Is2000, 0);
    EXPECT_EQ(Heading(), "FRIDAY JULY 1, 1994");
    ChangeDate(nullptr, IDM_PREVYEAR);
    EXPECT_EQ(HeadlessMessageTexts(), std::vector<std::string>{kYearNotAvailable});
    EXPECT_EQ(ltime->tm_year, 94);
    EXPECT_EQ(Is2000, 0);
    ChangeDate(nullptr, IDM_NEXTYEAR);
    ExpectDate({1995, 7, 1});
}

} // namespace
