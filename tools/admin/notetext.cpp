// SPDX-License-Identifier: GPL-3.0-or-later
// Note text from outside the planner.
#include "tools/admin/notetext.h"

#include <cstdio>

#include "shell/text.h"

/* Characters that a terminal or a bidirectional layout acts on. */
static int IsControl(unsigned code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

// Returns null for a text that can be taken, the empty one included, else the reason for the first
// fault from the start.
const char* NoteRefusal(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        unsigned code;
        const size_t len = Utf8Decode(text.data() + at, text.size() - at, &code);
        if (len == 0) {
            return "its text is not UTF-8";
        }
        if (IsControl(code)) {
            return "its text holds a line end or another control character";
        }
        at += len;
    }
    return nullptr;
}

// Refuses nothing: what NoteRefusal turns down is written as visible escapes instead.
std::string PrintableNote(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        unsigned code;
        const size_t len = Utf8Decode(text.data() + at, text.size() - at, &code);
        char escape[16];
        if (len == 0) {
            // Without the cast, a byte such as 0xFF would print as FFFFFFFF where char is signed.
            // Only this one byte is skipped, so decoding resumes at the next.
            snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
            out += escape;
            at++;
            continue;
        }
        if (IsControl(code)) {
            snprintf(escape, sizeof escape, "\\u{%04X}", code);
            out += escape;
        } else {
            out.append(text, at, len);
        }
        at += len;
    }
    return out;
}
