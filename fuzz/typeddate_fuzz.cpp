// SPDX-License-Identifier: GPL-3.0-or-later
// Any text typed into the date dialog: a date that is taken lies inside
// 1995-2094 and is a real calendar day, its weekday is the C library's,
// and a text that is refused leaves the date as it was with one notice.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "fuzz/check.h"
#include "pm/headless/headless.h"
#include "state/state.h"

/* The date the planner shows before the text is typed. */
static struct tm FuzzDate;

/* The days of a month of the full year, by the Gregorian rule. */
static int RealMonthLength(int month, int year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : days[month];
}

/* The weekday of a day of the full year, from the C library. */
static int LibraryWeekday(int year, int month, int day)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_hour = 12;
    time_t when = timegm(&t);
    struct tm out;
    gmtime_r(&when, &out);
    return out.tm_wday;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string typed(reinterpret_cast<const char*>(data), size);
    std::string text = typed; // the date is read in place and split there
    FuzzDate = {};
    FuzzDate.tm_mon = 0;
    FuzzDate.tm_mday = 5;
    FuzzDate.tm_year = 96;
    FuzzDate.tm_wday = 5;
    ltime = &FuzzDate;
    Is2000 = 0;
    const struct tm before = FuzzDate;
    HeadlessClearMessageBoxes();

    ChangeDate(text.data(), 0);

    std::vector<std::string> notices = HeadlessMessageTexts();
    if (!notices.empty()) {
        FUZZ_CHECK(notices == std::vector<std::string>{"Error in Date format!  MM/DD/YY"});
        FUZZ_CHECK(memcmp(&before, ltime, sizeof before) == 0 && Is2000 == 0);
        return 0;
    }
    // Month, day and year come from three "/"-separated fields.
    FUZZ_CHECK(std::count(typed.begin(), typed.end(), '/') >= 2);
    int year = 1900 + 100 * Is2000 + ltime->tm_year;
    FUZZ_CHECK(Is2000 == 0 || Is2000 == 1);
    FUZZ_CHECK(ltime->tm_year >= 0 && ltime->tm_year <= 99);
    FUZZ_CHECK(year >= 1995 && year <= 2094);
    FUZZ_CHECK(ltime->tm_mon >= 0 && ltime->tm_mon <= 11);
    FUZZ_CHECK(ltime->tm_mday >= 1 && ltime->tm_mday <= RealMonthLength(ltime->tm_mon, year));
    FindDayofWeek();
    FUZZ_CHECK(ltime->tm_wday == LibraryWeekday(year, ltime->tm_mon, ltime->tm_mday));
    return 0;
}
