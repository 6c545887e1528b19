// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an iCalendar file for vorlix-admin's import, read as import
// reads it: the reader never fails other than by a report, every note it
// places fits a slot of a date of the window, and no report holds a
// control character. The same bytes as the text of a note on its way out
// through export make a calendar of UTF-8 without controls and come back
// as the note reads in a calendar (CalendarNote), whatever its bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "state/state.h"
#include "tools/notes/dates.h"
#include "tools/ical/ics.h"
#include "tools/ical/icsread.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

/* The bytes being read. */
typedef struct Bytes {
    const uint8_t* data;
    size_t size, at;
} Bytes;

/* The bytes in pieces of a few bytes at a time, so that lines and their
   ends fall across the pieces. */
static ssize_t ReadBytes(void* source, void* data, size_t size)
{
    Bytes* bytes = static_cast<Bytes*>(source);
    size_t n = std::min({size, bytes->size - bytes->at, static_cast<size_t>(1 + bytes->at % 7)});
    memcpy(data, bytes->data + bytes->at, n);
    bytes->at += n;
    return static_cast<ssize_t>(n);
}

/* The text of the last note placed. */
static std::string Placed;

static const char* Place(void*, const struct tm* date, int hour, const std::string& text)
{
    FUZZ_CHECK(hour >= PAGE_FIRST_HOUR && hour <= PAGE_LAST_HOUR);
    FUZZ_CHECK(DateOrder(date) >= 19950101 && DateOrder(date) <= 20941231);
    FUZZ_CHECK(!text.empty() && text.size() <= NOTE_MAX_BYTES && NoteRefusal(text) == nullptr);
    Placed = text;
    return nullptr;
}

/* An event beside the rows: a day of the window, minutes of one day, an
   identity and a text a record can keep. */
static const char* PlaceEvent(void*, const struct tm* date, const PageEvent& event)
{
    FUZZ_CHECK(DateOrder(date) >= 19950101 && DateOrder(date) <= 20941231);
    FUZZ_CHECK(event.start >= 0 && event.start < 1440 && event.end >= event.start &&
               event.end <= 1440);
    FUZZ_CHECK(!event.uid.empty());
    return nullptr;
}

static void Report(void*, const std::string& line)
{
    for (unsigned char c : line) {
        FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    }
}

static int Read(const uint8_t* data, size_t size)
{
    Bytes bytes = {data, size, 0};
    IcsImport import = {};
    import.name = "fuzz.ics";
    import.from = 20260101;
    import.to = 20271231;
    import.zone = icaltimezone_get_utc_timezone();
    import.place = Place;
    import.placeEvent = PlaceEvent;
    import.report = Report;
    import.read = ReadBytes;
    import.source = &bytes;
    return ReadCalendar(&import);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Read(data, size);

    // A slot's note: any bytes but a zero, which ends it.
    const std::string note(reinterpret_cast<const char*>(data), size);
    if (note.size() > NOTE_MAX_BYTES || note.find('\0') != std::string::npos ||
        NoteAsRead(note).empty()) {
        return 0;
    }
    struct tm date;
    FUZZ_CHECK(WindowDate(2026, 3, 1, &date));
    icalcomponent* calendar =
        icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                            NoteEvent("anna", &date, 10, note.c_str(), 0, 5), nullptr);
    char* text = icalcomponent_as_ical_string_r(calendar);
    icalcomponent_free(calendar);
    std::string lines(text);
    for (size_t end; (end = lines.find("\r\n")) != std::string::npos;) {
        lines.erase(end, 2);
    }
    FUZZ_CHECK(NoteRefusal(lines) == nullptr);
    Placed.clear();
    const int read = Read(reinterpret_cast<const uint8_t*>(text), strlen(text));
    free(text);
    FUZZ_CHECK(read == 0);
    FUZZ_CHECK(SameNoteText(note, Placed));
    return 0;
}
