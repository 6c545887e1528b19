// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an iCalendar file for vorlix-admin's import, and the same
// bytes as the text of a note on its way out through export: reading
// events never fails, a note's text comes back from its escaped and folded
// SUMMARY line exactly (less carriage returns, which export drops), and no
// folded line is longer than 75 octets or, for UTF-8 text, splits a
// character.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "shell/text.h"
#include "tools/admin/ics.h"

/* Whether text is well-formed UTF-8 as the planner reads it (shell/text.h):
   only there must a fold keep each character whole. */
static bool IsUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        size_t len = Utf8CharLength(text.data() + i, text.size() - i);
        if (len == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
        i += len;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<IcsEvent> read = IcsReadEvents(bytes);
    (void)read;

    std::string plain;
    for (char c : bytes) {
        if (c != '\r') {
            plain += c;
        }
    }
    FUZZ_CHECK(IcsUnescapeText(IcsEscapeText(bytes)) == plain);

    const std::string line = "SUMMARY:" + IcsEscapeText(bytes);
    const std::string folded = IcsFoldLine(line);
    FUZZ_CHECK(folded.size() >= 2 && folded.compare(folded.size() - 2, 2, "\r\n") == 0);
    bool utf8 = IsUtf8(bytes);
    size_t at = 0;
    while (at < folded.size()) {
        size_t end = folded.find("\r\n", at);
        FUZZ_CHECK(end != std::string::npos);
        FUZZ_CHECK(end - at <= 75);
        if (at > 0) {
            FUZZ_CHECK(folded[at] == ' ');
            FUZZ_CHECK(!utf8 || end == at + 1 || (static_cast<unsigned char>(folded[at + 1]) & 0xC0) != 0x80);
        }
        at = end + 2;
    }
    FUZZ_CHECK(IcsUnfold(folded) == std::vector<std::string>{line});

    const std::string calendar = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" +
                                 IcsFoldLine("DTSTART;VALUE=DATE:19960105") + folded +
                                 "END:VEVENT\r\nEND:VCALENDAR\r\n";
    std::vector<IcsEvent> events = IcsReadEvents(calendar);
    FUZZ_CHECK(events.size() == 1);
    FUZZ_CHECK(events[0].start == "19960105" && events[0].startParams == ";VALUE=DATE");
    FUZZ_CHECK(events[0].summary == plain);
    return 0;
}
