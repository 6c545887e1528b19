// SPDX-License-Identifier: GPL-3.0-or-later
// Note text from outside the planner.
#include "tools/notes/notetext.h"

#include <algorithm>
#include <cstdio>

#include "storage/pages/utf8.h"
#include "tools/notes/dates.h"
#include "tools/notes/page.h"

/* The longest text of a CalDAV server that a message shows. */
#define DAV_SHOWN_MAX_BYTES 160

/* The code of the character of len bytes (Utf8CharLength) at text, or -1
   for a byte that begins no character. */
static long CodeOf(const char* text, size_t len)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (len == 1) {
        return s[0] < 0x80 ? s[0] : -1;
    }
    static const unsigned char leadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    long code = s[0] & leadBits[len];
    for (size_t k = 1; k < len; k++) {
        code = code << 6 | (s[k] & 0x3F);
    }
    return code;
}

/* Characters that a terminal or a bidirectional layout acts on. */
static int IsControl(long code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

int NoteCharAt(const std::string& text, size_t at, size_t* len, long* code)
{
    *len = Utf8CharLength(text.data() + at, text.size() - at);
    *code = CodeOf(text.data() + at, *len);
    if (*code < 0) {
        *code = static_cast<unsigned char>(text[at]);
        return NOTE_CHAR_STRAY;
    }
    return IsControl(*code) ? NOTE_CHAR_CONTROL : NOTE_CHAR_TEXT;
}

const char* NoteRefusal(const std::string& text)
{
    size_t len;
    long code;
    for (size_t at = 0; at < text.size(); at += len) {
        switch (NoteCharAt(text, at, &len, &code)) {
        case NOTE_CHAR_STRAY:
            return "its text is not UTF-8";
        case NOTE_CHAR_CONTROL:
            return "its text holds a line end or another control character";
        default:
            break;
        }
    }
    return nullptr;
}

std::string CalendarNote(const std::string& note)
{
    // Most notes are printable ASCII and a slot long at most: an export
    // takes them as they are.
    if (note.size() <= NOTE_MAX_BYTES &&
        std::all_of(note.begin(), note.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        return note;
    }
    std::string out;
    size_t len;
    long code;
    for (size_t at = 0; at < note.size(); at += len) {
        switch (NoteCharAt(note, at, &len, &code)) {
        case NOTE_CHAR_STRAY:
            out += "\xEF\xBF\xBD"; /* U+FFFD */
            break;
        case NOTE_CHAR_CONTROL:
            out += ' ';
            break;
        default:
            out.append(note, at, len);
        }
    }
    out.resize(Utf8FitBytes(out.data(), out.size(), NOTE_MAX_BYTES));
    return out;
}

const char* SlotNoteRefusal(const std::string& text)
{
    if (text.empty()) {
        return "it has no text";
    }
    if (text.size() > NOTE_MAX_BYTES) {
        return "its text is longer than a slot holds (127 bytes)";
    }
    return NoteRefusal(text);
}

void AppendTerminalSafe(std::string* out, const std::string& text, size_t maxBytes)
{
    static const char ellipsis[] = "\xE2\x80\xA6"; /* … */
    const size_t room = maxBytes >= sizeof ellipsis - 1 ? maxBytes - (sizeof ellipsis - 1) : 0;
    const size_t start = out->size();
    size_t fits = 0; /* of what was added, the bytes that leave room for the ellipsis */
    for (size_t at = 0; at < text.size();) {
        const size_t before = out->size() - start;
        // A run of printable ASCII goes in at once, each byte a character,
        // up to one byte past what is shown.
        const size_t stop = maxBytes - before < text.size() - at ? at + (maxBytes - before) + 1
                                                                 : text.size();
        size_t end = at;
        while (end < stop && text[end] >= 0x20 && text[end] < 0x7F) {
            end++;
        }
        const int run = end > at;
        if (run) {
            out->append(text, at, end - at);
            at = end;
        } else {
            size_t len;
            long code;
            char escape[32];
            switch (NoteCharAt(text, at, &len, &code)) {
            case NOTE_CHAR_STRAY:
                snprintf(escape, sizeof escape, "\\x%02lX", code);
                out->append(escape);
                break;
            case NOTE_CHAR_CONTROL:
                snprintf(escape, sizeof escape, "\\u{%04lX}", code);
                out->append(escape);
                break;
            default:
                out->append(text, at, len);
            }
            at += len;
        }
        const size_t added = out->size() - start;
        if (added <= room) {
            fits = added;
        } else if (run && before < room) {
            fits = room; /* a run's bytes up to the room */
        }
        if (added > maxBytes) {
            // The rest is not read: a text of any size costs a line.
            out->resize(start + fits);
            out->append(ellipsis);
            return;
        }
    }
}

/* Appends value as digits decimal digits. */
static void AppendDigits(std::string* out, int value, int digits)
{
    char d[8];
    for (int i = digits - 1; i >= 0; i--) {
        d[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out->append(d, static_cast<size_t>(digits));
}

void AppendNoteLine(std::string* out, const struct tm* date, int hour, const std::string& note,
                    size_t maxBytes)
{
    AppendDigits(out, FullYear(date), 4);
    out->push_back('-');
    AppendDigits(out, date->tm_mon + 1, 2);
    out->push_back('-');
    AppendDigits(out, date->tm_mday, 2);
    out->push_back(' ');
    AppendDigits(out, hour, 2);
    out->append(":00  ");
    AppendTerminalSafe(out, note, maxBytes);
    out->push_back('\n');
}

std::string TerminalSafe(const std::string& text, size_t maxBytes)
{
    std::string out;
    AppendTerminalSafe(&out, text, maxBytes);
    return out;
}

std::string DavShown(const std::string& text)
{
    return TerminalSafe(text, DAV_SHOWN_MAX_BYTES);
}

std::string PrintableNote(const std::string& text)
{
    return TerminalSafe(text, std::string::npos);
}

std::string NoteAsRead(const std::string& note)
{
    const std::string text = CalendarNote(note);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool SameNoteText(const std::string& stored, const std::string& read)
{
    return NoteAsRead(stored) == NoteAsRead(read);
}
