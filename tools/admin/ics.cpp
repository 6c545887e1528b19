// SPDX-License-Identifier: GPL-3.0-or-later
// iCalendar content lines.
#include "tools/admin/ics.h"

#include <strings.h>

#include <algorithm>

#include "shell/text.h"

/* RFC 5545 3.1: lines are at most 75 octets long, line end excluded. */
#define ICS_LINE_OCTETS 75

std::string IcsEscapeText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ';':
            out += "\\;";
            break;
        case ',':
            out += "\\,";
            break;
        case '\n':
            out += "\\n";
            break;
        // A CR is dropped, so a CRLF in the text comes out as the single escape \n.
        case '\r':
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string IcsUnescapeText(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); i++) {
        // A backslash that ends the value has nothing to escape and is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Stepping past the escaped character here keeps it from starting an escape itself: two
        // backslashes and an n give one backslash and an n, not a line end.
        char next = value[++i];
        out += next == 'n' || next == 'N' ? '\n' : next;
    }
    return out;
}

std::string IcsFoldLine(const std::string& line)
{
    std::string out;
    size_t start = 0;
    // The first line holds 75 octets; each later one begins with the
    // blank of the fold and so holds 74 more.
    size_t room = ICS_LINE_OCTETS;
    // 200 ASCII octets leave as 75, 74 and 51, the last two behind a blank. A line of exactly 75
    // is not folded.
    while (line.size() - start > room) {
        // The cut can fall short of room where a character would straddle it; the octets left over
        // open the next line.
        size_t cut = start + Utf8FitBytes(line.data() + start, line.size() - start, room);
        out.append(line, start, cut - start);
        out += "\r\n ";
        start = cut;
        room = ICS_LINE_OCTETS - 1;
    }
    out.append(line, start, std::string::npos);
    out += "\r\n";
    return out;
}

std::vector<std::string> IcsUnfold(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line end still counts; at then passes the size and ends the loop.
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Only the one fold character goes, further blanks belong to the value. A blank-led line
        // with no line before it is kept as a line of its own.
        if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
        at = end + 1;
    }
    return lines;
}

/* Splits a content line into its name (upper-cased), its parameters
   (from the first ";" on) and its value (behind the first ":" that is
   not inside a quoted parameter value). 0 when there is no ":". */
static int SplitLine(const std::string& line, std::string* name, std::string* params, std::string* value)
{
    size_t colon = std::string::npos;
    int quoted = 0;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) {
        return 0;
    }
    // A ";" behind the colon belongs to the value: for "SUMMARY:a;b" the colon is the smaller
    // position, so the name is SUMMARY and the parameters are empty.
    size_t nameEnd = std::min(line.find(';'), colon);
    *name = line.substr(0, nameEnd);
    for (char& c : *name) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    *params = line.substr(nameEnd, colon - nameEnd);
    *value = line.substr(colon + 1);
    return 1;
}

std::vector<IcsEvent> IcsReadEvents(const std::string& text)
{
    std::vector<IcsEvent> events;
    std::vector<std::string> lines = IcsUnfold(text);
    int depth = 0; /* components open inside the current event */
    int inEvent = 0;
    IcsEvent event;
    for (const std::string& line : lines) {
        std::string name, params, value;
        if (!SplitLine(line, &name, &params, &value)) {
            continue;
        }
        // Tested before the VEVENT case, so any component begun inside an event only raises depth,
        // and an alarm's own SUMMARY cannot replace the event's.
        if (name == "BEGIN" && inEvent) {
            depth++;
        } else if (name == "BEGIN" && strcasecmp(value.c_str(), "VEVENT") == 0) {
            inEvent = 1;
            depth = 0;
            // Clears the fields, or an event without a SUMMARY would carry the previous one's.
            event = IcsEvent{};
        } else if (name == "END" && inEvent && depth > 0) {
            depth--;
        } else if (name == "END" && inEvent) {
            // Events are added only at their END; one cut off by the end of the text is left out.
            events.push_back(event);
            inEvent = 0;
        } else if (inEvent && depth == 0 && name == "DTSTART") {
            event.start = value;
            event.startParams = params;
        } else if (inEvent && depth == 0 && name == "SUMMARY") {
            event.summary = IcsUnescapeText(value);
        }
    }
    return events;
}
