// SPDX-License-Identifier: GPL-3.0-or-later
// The events of the planner's notes.
#include "tools/ical/ics.h"

#include "tools/notes/dates.h"
#include "tools/notes/notetext.h"

#define NOTE_UID_DOMAIN "vorlix-admin.invalid"

/* Appends value as digits decimal digits. */
static void AppendDigits(std::string* text, int value, int digits)
{
    char d[8];
    for (int i = digits - 1; i >= 0; i--) {
        d[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text->append(d, digits);
}

std::string NoteUid(const char* id, const struct tm* date, int hour)
{
    // Written digit by digit: an export makes one for every note.
    static const char hex[] = "0123456789abcdef";
    std::string uid;
    uid.reserve(64);
    AppendDigits(&uid, FullYear(date), 4);
    AppendDigits(&uid, date->tm_mon + 1, 2);
    AppendDigits(&uid, date->tm_mday, 2);
    uid += 'T';
    AppendDigits(&uid, hour, 2);
    uid += "0000-";
    // The ID's bytes as lower-case hexadecimal digits need no escaping.
    for (const char* c = id; *c != '\0'; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        uid += hex[byte >> 4];
        uid += hex[byte & 0x0F];
    }
    return uid + "@" NOTE_UID_DOMAIN;
}

/* The floating date-time of hour:00 on date. */
static struct icaltimetype HourTime(const struct tm* date, int hour)
{
    struct icaltimetype at = icaltime_null_time();
    at.year = FullYear(date);
    at.month = date->tm_mon + 1;
    at.day = date->tm_mday;
    at.hour = hour;
    return at;
}

icalcomponent* NoteAlarm(const char* note, int minutes)
{
    struct icaltriggertype trigger = icaltriggertype_from_int(0);
    trigger.duration = icaldurationtype_from_int(-60 * minutes);
    return icalcomponent_vanew(ICAL_VALARM_COMPONENT, icalproperty_new_action(ICAL_ACTION_DISPLAY),
                               icalproperty_new_trigger(trigger),
                               icalproperty_new_description(CalendarNote(note).c_str()), nullptr);
}

icalcomponent* NoteEvent(const char* id, const struct tm* date, int hour, const char* note,
                         time_t stamp, int alarmMinutes)
{
    const struct icaltimetype none = icaltime_null_time();
    icalcomponent* event =
        icalcomponent_vanew(ICAL_VEVENT_COMPONENT, icalproperty_new_uid(""),
                            icalproperty_new_dtstamp(none), icalproperty_new_dtstart(none),
                            icalproperty_new_dtend(none), icalproperty_new_summary(""), nullptr);
    if (alarmMinutes >= 0) {
        icalcomponent_add_component(event, NoteAlarm(note, alarmMinutes));
    }
    icalproperty_set_uid(icalcomponent_get_first_property(event, ICAL_UID_PROPERTY),
                         NoteUid(id, date, hour).c_str());
    icalproperty_set_dtstamp(
        icalcomponent_get_first_property(event, ICAL_DTSTAMP_PROPERTY),
        icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone()));
    icalproperty_set_dtstart(icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY),
                             HourTime(date, hour));
    icalproperty_set_dtend(icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY),
                           HourTime(date, hour + 1));
    icalproperty_set_summary(icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY),
                             CalendarNote(note).c_str());
    return event;
}

/* libical's longest line, in bytes, before a fold. */
#define FOLD_AT 75

/* Where the line from start on is folded, as libical folds: the whole
   rest when it is short, else just behind the last ';', ':' or blank
   that leaves the line short enough, else before the last character that
   starts one (an ASCII byte or the first byte of a UTF-8 sequence). */
static size_t NextLineStart(const std::string& line, size_t start)
{
    const size_t left = line.size() - start;
    if (left < FOLD_AT) {
        return line.size();
    }
    for (size_t pos = start + FOLD_AT - 2; pos > start; pos--) {
        if (line[pos] == ';' || line[pos] == ':' || line[pos] == ' ') {
            return pos + 1;
        }
    }
    for (size_t pos = start + FOLD_AT - 1; pos > start; pos--) {
        const unsigned char c = static_cast<unsigned char>(line[pos]);
        if ((c & 0x80) == 0 || (c & 0xC0) == 0xC0) {
            return pos;
        }
    }
    return start + FOLD_AT - 1;
}

/* Appends "name:value" and CRLF as libical writes a property without
   parameters: a text value escaped (a backslash before ';', ',' and '\\',
   "\\n" for a line end; backspace, form feed and carriage return left
   out), the line folded. */
static void AppendProperty(std::string* out, const char* name, const char* value, int text)
{
    static std::string line;
    line = name;
    line += ':';
    if (!text) {
        line += value;
    } else {
        for (const char* c = value; *c != '\0'; c++) {
            switch (*c) {
            case '\b':
            case '\f':
            case '\r':
                break;
            case '\n':
                line += "\\n";
                break;
            case ';':
            case ',':
            case '\\':
                line += '\\';
                line += *c;
                break;
            default:
                line += *c;
            }
        }
    }
    // libical folds the line with its end, which counts towards the length.
    line += "\r\n";
    for (size_t start = 0; start < line.size();) {
        const size_t next = NextLineStart(line, start);
        if (start > 0) {
            out->append("\r\n ");
        }
        out->append(line, start, next - start);
        start = next;
    }
}

/* A floating date-time, hour:00 on date, as libical writes it. */
static std::string HourText(const struct tm* date, int hour)
{
    std::string text;
    AppendDigits(&text, FullYear(date), 4);
    AppendDigits(&text, date->tm_mon + 1, 2);
    AppendDigits(&text, date->tm_mday, 2);
    text += 'T';
    AppendDigits(&text, hour, 2);
    return text + "0000";
}

std::string NoteStampLine(time_t stamp)
{
    struct tm utc;
    if (gmtime_r(&stamp, &utc) == nullptr) {
        utc = tm{};
    }
    std::string text;
    AppendDigits(&text, utc.tm_year + 1900, 4);
    AppendDigits(&text, utc.tm_mon + 1, 2);
    AppendDigits(&text, utc.tm_mday, 2);
    text += 'T';
    AppendDigits(&text, utc.tm_hour, 2);
    AppendDigits(&text, utc.tm_min, 2);
    AppendDigits(&text, utc.tm_sec, 2);
    std::string line;
    AppendProperty(&line, "DTSTAMP", (text + "Z").c_str(), 0);
    return line;
}

/* The lines of an alarm of minutes before its note up to its DESCRIPTION,
   written by libical once for every number of minutes asked for. */
static const std::string& AlarmHead(int minutes)
{
    static int madeFor = NOTE_NO_ALARM;
    static std::string head;
    if (madeFor != minutes) {
        icalcomponent* alarm = NoteAlarm("", minutes);
        head = "BEGIN:VALARM\r\n";
        for (icalproperty* p = icalcomponent_get_first_property(alarm, ICAL_ANY_PROPERTY);
             p != nullptr; p = icalcomponent_get_next_property(alarm, ICAL_ANY_PROPERTY)) {
            if (icalproperty_isa(p) != ICAL_DESCRIPTION_PROPERTY) {
                char* line = icalproperty_as_ical_string_r(p);
                head += line;
                free(line);
            }
        }
        icalcomponent_free(alarm);
        madeFor = minutes;
    }
    return head;
}

void AppendNoteEvent(std::string* out, const char* id, const struct tm* date, int hour,
                     const char* note, const std::string& stampLine, int alarmMinutes)
{
    out->append("BEGIN:VEVENT\r\n");
    AppendProperty(out, "UID", NoteUid(id, date, hour).c_str(), 1);
    out->append(stampLine);
    AppendProperty(out, "DTSTART", HourText(date, hour).c_str(), 0);
    AppendProperty(out, "DTEND", HourText(date, hour + 1).c_str(), 0);
    const std::string text = CalendarNote(note);
    AppendProperty(out, "SUMMARY", text.c_str(), 1);
    if (alarmMinutes >= 0) {
        out->append(AlarmHead(alarmMinutes));
        AppendProperty(out, "DESCRIPTION", text.c_str(), 1);
        out->append("END:VALARM\r\n");
    }
    out->append("END:VEVENT\r\n");
}
