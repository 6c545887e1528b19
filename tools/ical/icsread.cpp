// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a calendar for import.
#include "tools/ical/icsread.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "tools/ical/icsevent.h"
#include "tools/ical/icsparse.h"
#include "tools/notes/dates.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

/* What one component and one content line may hold; beyond, the file is
   refused, so that memory stays bounded whatever the file holds. */
#define COMPONENT_MAX_BYTES (1024 * 1024)
/* A series scanned further than this is reported as cut short: no row
   repeats more often than hourly, and the whole window holds 876,600 hours. */
#define OCCURRENCES_MAX 100000
/* The steps of libical's recurrence iterator (hours of an hourly rule,
   days of a daily or longer one) that one series, and all the series of a
   file, may take: an hourly series over 11 years, a daily one over the
   whole window; some seconds at most for a whole file. */
#define SERIES_STEPS_MAX 100000L
#define FILE_STEPS_MAX 4000000L
/* The longest event whose rows are filled. */
#define EVENT_MAX_HOURS (366 * 24)
/* Time zones of the file kept at once, and events of one UID held until
   the next UID, by number and by their size in the file. */
#define ZONES_MAX 1000
#define GROUP_MAX 1000
#define HELD_MAX_BYTES (4 * 1024 * 1024)
/* The components handed on to be parsed together, and the most handed on
   and not yet taken back, in bytes of the file and in batches. */
#define BATCH_BYTES (64 * 1024)
#define PENDING_MAX_BYTES (4 * 1024 * 1024)
#define PENDING_MAX_BATCHES 16

/* An event as the file gives it: libical's component, the line where it
   begins, and why its dates are no real dates, if they are not. */
typedef struct FileEvent {
    icalcomponent* event;
    size_t line;
    std::string badDate;
    IcsPlan* plan;
    int owner; /* the thread that parsed it */
} FileEvent;

/* One occurrence's report, gathered so that a series reports each reason
   once, at its first occurrence, with the number of occurrences. */
typedef struct Skip {
    struct icaltimetype first;
    long count;
} Skip;

/* Events of one UID that wait for the VTIMEZONE of a zone they name, and
   their size in the file. */
typedef struct Waiting {
    std::vector<FileEvent> events;
    size_t bytes;
} Waiting;

typedef struct Reader {
    IcsImport* import;
    icalparser* parser;
    /* The physical lines: the last one read, and the first lines of the
       content lines read but not yet handled (libical reads one ahead). */
    size_t line;
    size_t starts[4];
    long startCount, taken;
    int ended; /* the generator has met the end of the file */
    int atLineStart;
    /* The bytes read from the file and not yet handed to libical. */
    char buffer[65536];
    size_t at, end;
    size_t contentBytes;
    /* Where the lines stand: 0 outside a calendar, 1 in one, 2 and more
       inside its components. */
    int depth;
    int sawCalendar;
    size_t calendarLine;
    size_t componentLine;
    size_t componentBytes;
    std::string componentName;
    std::string badDate; /* of the component being read */
    std::string failure; /* why the file is refused; empty while it is not */
    /* Why the file is refused, found in a component read before: it holds
       before failure, which was met further on in the file. */
    std::string eventFailure;
    std::string pieceLines; /* of the component being read */
    IcsBatch* batch;        /* being filled */
    IcsParsePool* pool;
    IcsZones zones;
    size_t zoneBytes;
    std::vector<FileEvent> group; /* events of one UID, in file order */
    size_t groupBytes;
    std::deque<Waiting> waiting; /* groups waiting for a zone, oldest first */
    size_t waitingBytes;
    long steps; /* of the series followed so far, against FILE_STEPS_MAX */
} Reader;

static void Fail(Reader* r, size_t line, const std::string& why)
{
    if (r->failure.empty()) {
        r->failure = std::string(r->import->name) + (line > 0 ? ":" + std::to_string(line) : "") +
                     ": " + why;
    }
}

/* A failure of a component read before, found when it is taken back. */
static void FailEvent(Reader* r, size_t line, const std::string& why)
{
    if (r->eventFailure.empty()) {
        r->eventFailure = std::string(r->import->name) + ":" + std::to_string(line) + ": " + why;
    }
}

static int Stopped(const Reader* r)
{
    return !r->failure.empty() || !r->eventFailure.empty();
}

/* Refills the buffer behind the keep bytes at its start: 1 when more
   bytes came, 0 at the end of the file, -1 after a failure. */
static int Refill(Reader* r, size_t keep)
{
    memmove(r->buffer, r->buffer + r->at, keep);
    r->at = 0;
    r->end = keep;
    ssize_t got = r->import->read(r->import->source, r->buffer + keep, sizeof r->buffer - keep);
    if (got < 0) {
        Fail(r, r->line, std::string("cannot be read: ") + strerror(errno));
        return -1;
    }
    r->end += static_cast<size_t>(got);
    if (got == 0) {
        r->ended = 1;
    }
    return got > 0;
}

/* The line generator that libical reads the file through: like fgets, one
   physical line (or as much of it as fits) per call. It counts the lines,
   and refuses what libical would take silently: zero bytes, line ends of
   a bare carriage return, and lines without end. */
static char* NextPiece(char* s, size_t size, void* data)
{
    Reader* r = static_cast<Reader*>(data);
    size_t n = 0;
    s[0] = '\0';
    while (!Stopped(r) && n + 1 < size) {
        if (r->at == r->end && Refill(r, 0) <= 0) {
            break;
        }
        const char* seg = r->buffer + r->at;
        const size_t have = r->end - r->at;
        if (r->atLineStart) {
            r->atLineStart = 0;
            r->line++;
            if (seg[0] != ' ' && seg[0] != '\t') {
                r->starts[r->startCount++ % 4] = r->line;
                r->contentBytes = 0;
            }
        }
        size_t take = std::min(size - 1 - n, have);
        const char* newline = static_cast<const char*>(memchr(seg, '\n', take));
        if (newline != nullptr) {
            take = static_cast<size_t>(newline - seg) + 1;
        }
        if (memchr(seg, '\0', take) != nullptr) {
            Fail(r, r->line, "the line holds a zero byte: this is no calendar text");
            break;
        }
        // Every carriage return must be followed by a line feed; one that
        // ends the bytes at hand waits for the next bytes.
        for (const char* cr = static_cast<const char*>(memchr(seg, '\r', take)); cr != nullptr;
             cr = static_cast<const char*>(
                 memchr(cr + 1, '\r', take - static_cast<size_t>(cr + 1 - seg)))) {
            const size_t k = static_cast<size_t>(cr - seg);
            if (k + 1 < have) {
                if (cr[1] != '\n') {
                    Fail(r, r->line, "a line ends in a carriage return without a line feed");
                }
                continue;
            }
            take = k;
            break;
        }
        if (!r->failure.empty()) {
            break;
        }
        if (take == 0) {
            // The carriage return is all there is: read on behind it.
            if (Refill(r, have) <= 0) {
                Fail(r, r->line, "a line ends in a carriage return without a line feed");
                break;
            }
            continue;
        }
        memcpy(s + n, seg, take);
        n += take;
        r->at += take;
        if (s[n - 1] == '\n') {
            r->atLineStart = 1;
            break;
        }
    }
    s[n] = '\0';
    r->contentBytes += n;
    if (r->contentBytes > COMPONENT_MAX_BYTES) {
        Fail(r, r->line, "the line is longer than 1 MB");
    }
    return n > 0 && !Stopped(r) ? s : nullptr;
}

/* The name of a content line, up to its parameters or value. */
static std::string LineName(const char* line)
{
    return std::string(line, strcspn(line, ";:"));
}

/* The value of a content line: behind the first colon that is not inside
   a quoted parameter value. */
static const char* LineValue(const char* line)
{
    int quoted = 0;
    for (const char* c = line; *c != '\0'; c++) {
        if (*c == '"') {
            quoted = !quoted;
        } else if (*c == ':' && !quoted) {
            return c + 1;
        }
    }
    return "";
}

static int Digits(const char* text, int count)
{
    for (int i = 0; i < count; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return 0;
        }
    }
    return 1;
}

static int Number(const char* text, int count)
{
    int value = 0;
    for (int i = 0; i < count; i++) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

/* Why one DATE or DATE-TIME value (a period: its start) is none, or null.
   libical reads "2026+3+1" as a date and keeps 30 February, so the text
   itself is checked. */
static const char* BadDateText(const std::string& item)
{
    const char* t = item.c_str();
    const size_t len = item.find('/') == std::string::npos ? item.size() : item.find('/');
    const int dateOnly = len == 8;
    if (!(dateOnly || len == 15 || (len == 16 && t[15] == 'Z')) || !Digits(t, 8) ||
        (!dateOnly && (t[8] != 'T' || !Digits(t + 9, 6)))) {
        return "is no date or date and time";
    }
    const int year = Number(t, 4), month = Number(t + 4, 2), day = Number(t + 6, 2);
    if (month < 1 || month > 12 || day < 1 || day > icaltime_days_in_month(month, year) ||
        (!dateOnly &&
         (Number(t + 9, 2) > 23 || Number(t + 11, 2) > 59 || Number(t + 13, 2) > 60))) {
        return "is not a real day and time";
    }
    return nullptr;
}

/* Checks the date values of an event's line, which may be a list. */
static void CheckDateLine(Reader* r, const char* line, size_t number)
{
    static const char* const dated[] = {"DTSTART", "DTEND", "RECURRENCE-ID", "EXDATE", "RDATE"};
    const std::string name = LineName(line);
    int isDated = 0;
    for (const char* d : dated) {
        isDated |= strcasecmp(name.c_str(), d) == 0;
    }
    if (!isDated || !r->badDate.empty()) {
        return;
    }
    std::string value = LineValue(line);
    size_t at = 0;
    do {
        size_t comma = value.find(',', at);
        std::string item =
            value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const char* why = BadDateText(item);
        if (why != nullptr) {
            r->badDate = "line " + std::to_string(number) + ": its " + name + " '" +
                         TerminalSafe(item, SHOWN_TEXT_MAX) + "' " + why;
            return;
        }
        at = comma == std::string::npos ? comma : comma + 1;
    } while (at != std::string::npos);
}

/* ---- Times ---- */

/* A time of zone (null: floating) as local wall time. */
static struct icaltimetype LocalOf(Reader* r, struct icaltimetype time, icaltimezone* zone)
{
    return IcsLocalOf(time, zone, r->import->zone);
}

/* ---- Events ---- */

/* What one event is while its occurrences are placed. */
typedef struct Event {
    Reader* r;
    icalcomponent* event;
    size_t line;
    std::string summary;
    icaltimezone* zone;
    long seconds; /* its length */
    int severalRows;
    long placed;                     /* occurrences now on a page */
    struct icaltimetype firstPlaced; /* the local start of the first of them */
    std::map<std::string, Skip> skips;
} Event;

static std::string DateText(struct icaltimetype at)
{
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", at.year, at.month, at.day, at.hour,
             at.minute);
    return text;
}

static void Report(Reader* r, size_t line, const std::string& summary, const std::string& what)
{
    r->import->report(r->import->data, std::string(r->import->name) + ":" + std::to_string(line) +
                                           ": \"" + TerminalSafe(summary, SHOWN_TEXT_MAX) + "\" " +
                                           what);
}

/* An event not imported at all: reported at once. */
static void SkipEvent(Reader* r, size_t line, const std::string& summary, const char* at,
                      const std::string& why)
{
    Report(r, line, summary,
           (at != nullptr ? "(" + std::string(at) + ") " : std::string()) + "skipped: " + why);
    r->import->skipped++;
}

/* One occurrence not imported: gathered by reason. */
static void SkipOccurrence(Event* e, struct icaltimetype at, const std::string& why)
{
    auto found = e->skips.find(why);
    if (found == e->skips.end()) {
        e->skips[why] = Skip{at, 1};
    } else {
        found->second.count++;
    }
    e->r->import->skipped++;
}

static void ReportSkips(Event* e)
{
    for (const auto& [why, skip] : e->skips) {
        std::string what = "(" + DateText(skip.first) + ") skipped: " + why;
        if (skip.count > 1) {
            what += " (" + std::to_string(skip.count) + " occurrences)";
        }
        Report(e->r, e->line, e->summary, what);
    }
}

static int InRange(const IcsImport* import, struct icaltimetype local)
{
    long order = local.year * 10000L + local.month * 100L + local.day;
    return order >= import->from && order <= import->to;
}

/* The hour rows that one occurrence beginning at start (a time of zone)
   covers, in local wall time from its start local on: null, or why it
   cannot begin in a row. Touches nothing but its arguments, so that the
   threads that parse may work it out. */
static const char* OccurrenceRows(struct icaltimetype start, icaltimezone* zone, long seconds,
                                  icaltimezone* localZone, struct icaltimetype* local,
                                  std::vector<struct icaltimetype>* rows)
{
    *local = IcsLocalOf(start, zone, localZone);
    const char* offHour = IcsHourProblem(*local);
    if (offHour != nullptr) {
        return offHour;
    }
    struct icaltimetype end = *local;
    if (zone == nullptr) {
        icaltime_adjust(&end, 0, 0, 0, static_cast<int>(seconds));
    } else {
        end = IcsLocalOfMoment(IcsMoment(start, zone) + seconds, localZone);
    }
    struct icaltimetype row = *local;
    for (int hour = 0; hour < EVENT_MAX_HOURS && (hour == 0 || icaltime_compare(row, end) < 0);
         hour++) {
        if (IcsRowHour(row.hour)) {
            rows->push_back(row);
        }
        icaltime_adjust(&row, 0, 1, 0, 0);
    }
    return nullptr;
}

/* Places an occurrence that begins at local wall time into its rows. */
static void PlaceRows(Event* e, struct icaltimetype local,
                      const std::vector<struct icaltimetype>& rows)
{
    Reader* r = e->r;
    struct tm date;
    for (const struct icaltimetype& row : rows) {
        const char* outside = IcsDateProblem(row, &date);
        if (outside != nullptr) {
            SkipOccurrence(e, row, outside);
            return;
        }
        const char* why = r->import->place(r->import->data, &date, row.hour, e->summary);
        if (why != nullptr) {
            SkipOccurrence(e, row, why);
        } else if (e->placed++ == 0) {
            e->firstPlaced = local;
        }
    }
    if (rows.empty()) {
        SkipOccurrence(e, local, ICS_OUTSIDE_ROWS);
    } else if (rows.size() > 1) {
        e->severalRows = 1;
    }
}

/* Places one occurrence that begins at start (a time of the event's zone)
   into the rows it covers. */
static void PlaceOccurrence(Event* e, struct icaltimetype start)
{
    struct icaltimetype local;
    std::vector<struct icaltimetype> rows;
    const char* offHour =
        OccurrenceRows(start, e->zone, e->seconds, e->r->import->zone, &local, &rows);
    if (offHour != nullptr) {
        SkipOccurrence(e, local, offHour);
        return;
    }
    PlaceRows(e, local, rows);
}

/* The moments of the event's EXDATE values and of the occurrences moved
   by the overrides; for values of a whole day, their dates. */
typedef struct Excluded {
    std::set<time_t> moments;
    std::set<long> days;
} Excluded;

static int IsExcluded(const Excluded* excluded, struct icaltimetype at, icaltimezone* zone)
{
    return excluded->moments.count(IcsMoment(at, zone)) > 0 ||
           excluded->days.count(at.year * 10000L + at.month * 100L + at.day) > 0;
}

static void Exclude(Reader* r, Excluded* excluded, icalproperty* prop, struct icaltimetype at)
{
    if (at.is_date) {
        excluded->days.insert(at.year * 10000L + at.month * 100L + at.day);
        return;
    }
    std::string unknown;
    icaltimezone* zone = r->zones.Of(prop, at, &unknown);
    excluded->moments.insert(IcsMoment(at, zone));
}

/* A rule that repeats more often than hourly made the hourly rule of its
   occurrences on the hour, the only ones a row can hold: it steps an
   interval that divides the hour from a start on the hour, and picks
   neither minutes, seconds nor positions in a set. Its COUNT becomes that
   of the hours. 0 when the rule cannot be written so. */
static int StepHourly(struct icalrecurrencetype* rule, struct icaltimetype start)
{
    const long step = rule->interval * (rule->freq == ICAL_MINUTELY_RECURRENCE ? 60 : 1);
    if (step <= 0 || 3600 % step != 0 || start.minute != 0 || start.second != 0 ||
        rule->by_second[0] != ICAL_RECURRENCE_ARRAY_MAX ||
        rule->by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX ||
        rule->by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX) {
        return 0;
    }
    const long perHour = 3600 / step;
    rule->freq = ICAL_HOURLY_RECURRENCE;
    rule->interval = 1;
    rule->count = static_cast<int>((rule->count + perHour - 1) / perHour);
    return 1;
}

/* One rule of a series as it is followed: ending with the range, its
   COUNT counted here (libical takes no COUNT beside an UNTIL), and the
   steps libical's iterator takes from where it is taken up. */
typedef struct Rule {
    struct icalrecurrencetype rule;
    int count;
    struct icaltimetype from; /* where the iterator is taken up */
    long steps;
    int cut; /* its UNTIL is the bound of the work, before its COUNT */
} Rule;

#define TOO_OFTEN "it repeats too often to be followed over the dates asked for"

/* The rules of a series made ready to follow, or why it is skipped:
   libical steps a rule that never matches hour by hour, or second by
   second, up to its UNTIL, so the work is bounded before it starts. */
static std::string PrepareRules(Event* e, struct icaltimetype start, std::vector<Rule>* rules)
{
    Reader* r = e->r;
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    // The range ends two days after its last day, for the time zones.
    struct icaltimetype end = icaltime_null_time();
    end.year = static_cast<int>(r->import->to / 10000);
    end.month = static_cast<int>(r->import->to / 100 % 100);
    end.day = static_cast<int>(r->import->to % 100);
    icaltime_adjust(&end, 2, 0, 0, 0);
    const time_t endMoment = IcsMoment(end, e->zone);
    struct icaltimetype until = end;
    if (e->zone != nullptr) {
        until = icaltime_from_timet_with_zone(endMoment, 0, utc);
    }
    // A series that began long before the range is taken up where the
    // range begins, a day early for the time zones; a count of
    // occurrences or an interval has to be followed from the start.
    struct icaltimetype first = start;
    first.year = static_cast<int>(r->import->from / 10000);
    first.month = static_cast<int>(r->import->from / 100 % 100);
    first.day = static_cast<int>(r->import->from % 100);
    icaltime_adjust(&first, -1, 0, 0, 0);
    long total = 0;
    for (icalproperty* p = icalcomponent_get_first_property(e->event, ICAL_RRULE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(e->event, ICAL_RRULE_PROPERTY)) {
        Rule rule = {icalproperty_get_rrule(p), 0, start, 0, 0};
        if ((rule.rule.freq == ICAL_SECONDLY_RECURRENCE ||
             rule.rule.freq == ICAL_MINUTELY_RECURRENCE) &&
            !StepHourly(&rule.rule, start)) {
            return "it repeats more often than hourly by a rule that cannot be followed hour by "
                   "hour";
        }
        rule.count = rule.rule.count;
        if (rule.count == 0 && rule.rule.interval <= 1 && icaltime_compare(first, start) > 0) {
            rule.from = first;
        }
        time_t last = endMoment;
        if (rule.count > 0) {
            rule.rule.count = 0;
            rule.rule.until = until;
        } else if (icaltime_is_null_time(rule.rule.until) ||
                   IcsMoment(rule.rule.until, icaltime_is_utc(rule.rule.until) ? utc : e->zone) >
                       endMoment) {
            rule.rule.until = until;
        } else {
            last = IcsMoment(rule.rule.until, icaltime_is_utc(rule.rule.until) ? utc : e->zone);
        }
        const long span = static_cast<long>(last - IcsMoment(rule.from, e->zone));
        const long interval = rule.rule.interval > 0 ? rule.rule.interval : 1;
        const long unit = rule.rule.freq == ICAL_HOURLY_RECURRENCE  ? 3600 * interval
                          : rule.rule.freq == ICAL_DAILY_RECURRENCE ? 86400 * interval
                                                                    : 86400;
        rule.steps = span > 0 ? span / unit + 1 : 1;
        const long allowed = std::min(SERIES_STEPS_MAX - total, FILE_STEPS_MAX - r->steps - total);
        if (rule.steps > allowed && (rule.count == 0 || allowed <= 0)) {
            return TOO_OFTEN;
        }
        if (rule.steps > allowed) {
            // Its COUNT may end it early; it is followed as far as the
            // bound reaches.
            rule.steps = allowed;
            rule.cut = 1;
            rule.rule.until = icaltime_from_timet_with_zone(
                IcsMoment(rule.from, e->zone) + (allowed - 1) * unit, 0, utc);
        }
        total += rule.steps;
        rules->push_back(rule);
    }
    r->steps += total;
    return "";
}

/* The occurrences of a recurring event inside the range, through libical's
   recurrence iterator, less the excluded ones, and its RDATE dates. */
static void PlaceSeries(Event* e, struct icaltimetype start, const Excluded* excluded)
{
    Reader* r = e->r;
    std::vector<Rule> rules;
    const std::string problem = PrepareRules(e, start, &rules);
    if (!problem.empty()) {
        SkipEvent(r, e->line, e->summary, DateText(LocalOf(r, start, e->zone)).c_str(), problem);
        return;
    }
    for (const Rule& rule : rules) {
        icalrecur_iterator* it = icalrecur_iterator_new(rule.rule, start);
        if (it == nullptr) {
            SkipOccurrence(e, LocalOf(r, start, e->zone), "its repetition rule is not understood");
            continue;
        }
        if (icaltime_compare(rule.from, start) > 0) {
            icalrecur_iterator_set_start(it, rule.from);
        }
        long scanned = 0;
        int ended = 1; /* by the range or the rule's own end */
        for (struct icaltimetype at = icalrecur_iterator_next(it); !icaltime_is_null_time(at);
             at = icalrecur_iterator_next(it)) {
            if ((rule.count > 0 && scanned >= rule.count) || ++scanned > OCCURRENCES_MAX) {
                if (scanned > OCCURRENCES_MAX) {
                    SkipOccurrence(
                        e, LocalOf(r, at, e->zone),
                        "it repeats too often: occurrences from here on are not imported");
                }
                ended = 0;
                break;
            }
            struct icaltimetype local = LocalOf(r, at, e->zone);
            long order = local.year * 10000L + local.month * 100L + local.day;
            if (order > r->import->to) {
                ended = 0;
                break;
            }
            if (order >= r->import->from && !IsExcluded(excluded, at, e->zone)) {
                PlaceOccurrence(e, at);
            }
        }
        icalrecur_iterator_free(it);
        if (rule.cut && ended && scanned < rule.count) {
            SkipOccurrence(e, LocalOf(r, start, e->zone), TOO_OFTEN);
        }
    }
    for (icalproperty* p = icalcomponent_get_first_property(e->event, ICAL_RDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(e->event, ICAL_RDATE_PROPERTY)) {
        struct icaldatetimeperiodtype when = icalproperty_get_rdate(p);
        struct icaltimetype at = icaltime_is_null_time(when.time) ? when.period.start : when.time;
        if (at.is_date) {
            at.is_date = 0;
            at.hour = start.hour;
            at.minute = start.minute;
            at.second = start.second;
        }
        if (InRange(r->import, LocalOf(r, at, e->zone)) && !IsExcluded(excluded, at, e->zone)) {
            PlaceOccurrence(e, at);
        }
    }
}

/* Why an event cannot be placed at all, from its own properties, or "";
   fills the event's zone, length and start. */
static std::string EventProblem(const IcsZones& zones, icaltimezone* localZone, Event* e,
                                struct icaltimetype* start)
{
    IcsTimes times;
    const char* problem = IcsEventTimes(e->event, zones, localZone, &times);
    *start = times.start;
    e->zone = times.zone;
    e->seconds = times.seconds;
    if (problem != nullptr) {
        return times.unknownZone.empty()
                   ? problem
                   : "its time zone '" + TerminalSafe(times.unknownZone, SHOWN_TEXT_MAX) +
                         "' is unknown";
    }
    const char* refusal = SlotNoteRefusal(e->summary);
    return refusal != nullptr ? refusal : "";
}

/* What of an event a page cannot hold: "" or a report of its properties
   that are dropped. */
static std::string DroppedText(icalcomponent* event)
{
    static const struct {
        icalproperty_kind kind;
        const char* name;
    } dropped[] = {
        {ICAL_DESCRIPTION_PROPERTY, "description"},
        {ICAL_LOCATION_PROPERTY, "location"},
        {ICAL_CATEGORIES_PROPERTY, "categories"},
        {ICAL_ATTENDEE_PROPERTY, "attendees"},
    };
    std::vector<std::string> names;
    for (const auto& d : dropped) {
        if (icalcomponent_get_first_property(event, d.kind) != nullptr) {
            names.push_back(d.name);
        }
    }
    if (icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT) != nullptr) {
        names.push_back("alarm");
    }
    std::string what;
    for (size_t i = 0; i < names.size(); i++) {
        what += (i == 0 ? "its " : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    if (!names.empty()) {
        what += " dropped: a page holds only the summary";
    }
    return what;
}

/* The properties of an event that a page cannot hold (dropped, from
   DroppedText), once per event that is on a page, at its first occurrence
   there. */
static void ReportDropped(Reader* r, Event* e, std::string what)
{
    if (e->placed == 0) {
        return;
    }
    if (e->severalRows) {
        what += (what.empty() ? "" : "; ") + std::string("it fills each hour row it covers");
    }
    if (!what.empty()) {
        Report(r, e->line, e->summary, "(" + DateText(e->firstPlaced) + ") imported, " + what);
        r->import->notices++;
    }
}

/* Imports an event that the parsing thread worked out whole, as
   ImportEvent would. */
static void ReplayEvent(Reader* r, const FileEvent& item)
{
    const IcsPlan& plan = *item.plan;
    if (!plan.problem.empty()) {
        SkipEvent(r, item.line, plan.summary, plan.at.empty() ? nullptr : plan.at.c_str(),
                  plan.problem);
        return;
    }
    if (plan.outside) {
        r->import->outside++;
        return;
    }
    Event e = {r, item.event, item.line, plan.summary, nullptr, 0, 0, 0, icaltime_null_time(), {}};
    if (plan.offHour != nullptr) {
        SkipOccurrence(&e, plan.local, plan.offHour);
    } else {
        PlaceRows(&e, plan.local, plan.rows);
    }
    ReportSkips(&e);
    ReportDropped(r, &e, plan.dropped);
}

/* Imports one event with the overrides of its occurrences. */
static void ImportEvent(Reader* r, const FileEvent& item,
                        const std::vector<const FileEvent*>& overrides)
{
    if (item.plan->planned) {
        ReplayEvent(r, item);
        return;
    }
    Event e = {r, item.event, item.line, "", nullptr, 0, 0, 0, icaltime_null_time(), {}};
    const char* summary = icalcomponent_get_summary(item.event);
    e.summary = summary != nullptr ? summary : "";
    struct icaltimetype start = icaltime_null_time();
    std::string problem = item.badDate.empty() ? EventProblem(r->zones, r->import->zone, &e, &start)
                                               : item.badDate;
    const int recurring =
        icalcomponent_get_first_property(item.event, ICAL_RRULE_PROPERTY) != nullptr ||
        icalcomponent_get_first_property(item.event, ICAL_RDATE_PROPERTY) != nullptr;
    const int isOverride =
        icalcomponent_get_first_property(item.event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
    if (!problem.empty()) {
        std::string at = icaltime_is_null_time(start) || start.is_date
                             ? ""
                             : DateText(LocalOf(r, start, e.zone));
        SkipEvent(r, item.line, e.summary, at.empty() ? nullptr : at.c_str(),
                  isOverride && problem == "it is cancelled" ? "this occurrence is cancelled"
                                                             : problem);
        return;
    }
    struct icaltimetype local = LocalOf(r, start, e.zone);
    if (recurring && !isOverride) {
        Excluded excluded;
        for (icalproperty* p = icalcomponent_get_first_property(item.event, ICAL_EXDATE_PROPERTY);
             p != nullptr; p = icalcomponent_get_next_property(item.event, ICAL_EXDATE_PROPERTY)) {
            Exclude(r, &excluded, p, icalproperty_get_exdate(p));
        }
        for (const FileEvent* o : overrides) {
            icalproperty* p =
                icalcomponent_get_first_property(o->event, ICAL_RECURRENCEID_PROPERTY);
            Exclude(r, &excluded, p, icalproperty_get_recurrenceid(p));
        }
        PlaceSeries(&e, start, &excluded);
    } else if (isOverride || !r->import->rangeGiven || InRange(r->import, local)) {
        // A moved occurrence is placed where it was moved to, like any
        // event; the series it belongs to leaves its old place out.
        PlaceOccurrence(&e, start);
    } else {
        r->import->outside++;
    }
    ReportSkips(&e);
    ReportDropped(r, &e, DroppedText(item.event));
}

/* The events of one UID: a series, the overrides of its occurrences, or
   events that merely share it. They are freed. */
static void ImportEvents(Reader* r, std::vector<FileEvent>* group)
{
    std::vector<const FileEvent*> overrides;
    int hasSeries = 0;
    for (const FileEvent& item : *group) {
        if (item.plan->moves) {
            overrides.push_back(&item);
        } else {
            hasSeries |= item.plan->repeats;
        }
    }
    for (const FileEvent& item : *group) {
        if (item.plan->moves && !hasSeries) {
            const char* summary = icalcomponent_get_summary(item.event);
            SkipEvent(r, item.line, summary != nullptr ? summary : "", nullptr,
                      "it moves an occurrence of a series that is not next to it in the file");
            continue;
        }
        ImportEvent(r, item, overrides);
    }
    for (const FileEvent& item : *group) {
        r->pool->Release(item.owner, item.event, item.plan);
    }
    group->clear();
}

/* Whether a time of the events names a zone that is not known yet. */
static int NamesUnknownZone(Reader* r, const std::vector<FileEvent>& group)
{
    static const icalproperty_kind dated[] = {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY,
                                              ICAL_RECURRENCEID_PROPERTY, ICAL_EXDATE_PROPERTY,
                                              ICAL_RDATE_PROPERTY};
    for (const FileEvent& item : group) {
        if (item.plan->planned) {
            continue;
        }
        for (icalproperty_kind kind : dated) {
            for (icalproperty* p = icalcomponent_get_first_property(item.event, kind); p != nullptr;
                 p = icalcomponent_get_next_property(item.event, kind)) {
                icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
                if (tzid != nullptr && icalparameter_get_tzid(tzid) != nullptr &&
                    r->zones.Find(icalparameter_get_tzid(tzid)) == nullptr) {
                    return 1;
                }
            }
        }
    }
    return 0;
}

/* Imports the events of the UID read last. The standard sets no order
   for the components of a calendar: events that name a zone not known
   yet wait for a VTIMEZONE later in the calendar, up to a bound, beyond
   which the events that waited longest are imported with the zones known
   then. With last, the calendar ends and everything waiting is imported. */
static void ImportGroup(Reader* r, int last)
{
    if (!r->group.empty() && (last || NamesUnknownZone(r, r->group))) {
        while (!r->waiting.empty() && (r->waiting.size() >= GROUP_MAX ||
                                       r->waitingBytes + r->groupBytes > HELD_MAX_BYTES)) {
            r->waitingBytes -= r->waiting.front().bytes;
            ImportEvents(r, &r->waiting.front().events);
            r->waiting.pop_front();
        }
        r->waiting.push_back(Waiting{std::move(r->group), r->groupBytes});
        r->waitingBytes += r->groupBytes;
    } else if (!r->group.empty()) {
        ImportEvents(r, &r->group);
    }
    r->group.clear();
    r->groupBytes = 0;
    while (last && !r->waiting.empty()) {
        r->waitingBytes -= r->waiting.front().bytes;
        ImportEvents(r, &r->waiting.front().events);
        r->waiting.pop_front();
    }
}

/* Frees the events not imported. */
static void FreeHeld(Reader* r)
{
    for (const FileEvent& item : r->group) {
        icalcomponent_free(item.event);
        delete item.plan;
    }
    r->group.clear();
    for (const Waiting& held : r->waiting) {
        for (const FileEvent& item : held.events) {
            icalcomponent_free(item.event);
            delete item.plan;
        }
    }
    r->waiting.clear();
}

/* A component of the calendar, complete. */
static void TakeComponent(Reader* r, IcsPiece* piece, int owner)
{
    icalcomponent* c = piece->parsed;
    IcsPlan* plan = piece->plan;
    piece->parsed = nullptr;
    piece->plan = nullptr;
    const icalcomponent_kind kind = plan->kind;
    if (kind != ICAL_VEVENT_COMPONENT || r->group.size() >= GROUP_MAX ||
        r->groupBytes + piece->bytes > HELD_MAX_BYTES ||
        (!r->group.empty() && (plan->uid.empty() || plan->uid != r->group[0].plan->uid))) {
        ImportGroup(r, 0);
    }
    if (kind == ICAL_VEVENT_COMPONENT) {
        r->group.push_back(FileEvent{c, piece->line, piece->badDate, plan, owner});
        r->groupBytes += piece->bytes;
        return;
    }
    delete plan;
    if (kind == ICAL_VTIMEZONE_COMPONENT) {
        icalproperty* tzid = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
        r->zoneBytes += piece->bytes;
        if (tzid == nullptr || r->zones.Count() >= ZONES_MAX || r->zoneBytes > HELD_MAX_BYTES) {
            FailEvent(r, piece->line,
                      tzid == nullptr ? "the time zone has no TZID"
                                      : "the file's time zones are more than 1000 or 4 MB");
            icalcomponent_free(c);
            return;
        }
        r->zones.Add(c);
        return;
    }
    const char* summary = icalcomponent_get_summary(c);
    const std::string what = kind == ICAL_VTODO_COMPONENT ? "it is a to-do, which is not imported"
                             : kind == ICAL_VJOURNAL_COMPONENT
                                 ? "it is a journal entry, which is not imported"
                                 : "a " + piece->name + " is not imported";
    SkipEvent(r, piece->line, summary != nullptr ? summary : "", nullptr, what);
    icalcomponent_free(c);
}

static std::string UidOf(icalcomponent* event)
{
    const char* uid = icalcomponent_get_uid(event);
    return uid != nullptr ? uid : "";
}

/* Whether a date or time of event names a zone by its TZID. */
static int NamesZone(icalcomponent* event)
{
    static const icalproperty_kind dated[] = {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY,
                                              ICAL_RECURRENCEID_PROPERTY, ICAL_EXDATE_PROPERTY,
                                              ICAL_RDATE_PROPERTY};
    for (icalproperty_kind kind : dated) {
        for (icalproperty* p = icalcomponent_get_first_property(event, kind); p != nullptr;
             p = icalcomponent_get_next_property(event, kind)) {
            icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
            if (tzid != nullptr && icalparameter_get_tzid(tzid) != nullptr) {
                return 1;
            }
        }
    }
    return 0;
}

/* The plan of a piece, on a thread that parses: it reads the settings of
   the import (context) and the piece, nothing else. */
static void StudyPiece(IcsPiece* piece, const void* context)
{
    static const IcsZones noZones;
    const IcsImport* import = static_cast<const IcsImport*>(context);
    icalcomponent* c = piece->parsed;
    IcsPlan* plan = new IcsPlan{};
    piece->plan = plan;
    plan->kind = icalcomponent_isa(c);
    plan->uid = UidOf(c);
    if (plan->kind != ICAL_VEVENT_COMPONENT) {
        return;
    }
    plan->moves = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr;
    plan->repeats = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY) != nullptr ||
                    icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr;
    if (plan->moves || plan->repeats || NamesZone(c)) {
        return;
    }
    plan->planned = 1;
    const char* summary = icalcomponent_get_summary(c);
    plan->summary = summary != nullptr ? summary : "";
    Event e = {nullptr, c, piece->line, plan->summary, nullptr, 0, 0, 0, icaltime_null_time(), {}};
    struct icaltimetype start = icaltime_null_time();
    plan->problem = piece->badDate.empty() ? EventProblem(noZones, import->zone, &e, &start)
                                           : piece->badDate;
    if (!plan->problem.empty()) {
        if (!icaltime_is_null_time(start) && !start.is_date) {
            plan->at = DateText(IcsLocalOf(start, e.zone, import->zone));
        }
        return;
    }
    if (import->rangeGiven && !InRange(import, IcsLocalOf(start, e.zone, import->zone))) {
        plan->outside = 1;
        return;
    }
    plan->offHour =
        OccurrenceRows(start, e.zone, e.seconds, import->zone, &plan->local, &plan->rows);
    plan->dropped = DroppedText(c);
}

/* Takes the parsed components of the batch handed on longest ago, in file
   order, once parsed (or with wait, when it is parsed): 0 when it is not
   there. After a failure they are only freed. */
static int TakeBack(Reader* r, bool wait)
{
    IcsBatch* batch = r->pool->TakeOldest(wait);
    if (batch == nullptr) {
        return 0;
    }
    for (IcsPiece& piece : batch->pieces) {
        if (!r->eventFailure.empty()) {
            break;
        }
        if (piece.parsed == nullptr) {
            FailEvent(r, piece.endLine,
                      "the component that begins at line " + std::to_string(piece.line) +
                          " cannot be read");
            break;
        }
        TakeComponent(r, &piece, batch->owner);
    }
    IcsFreeBatch(batch);
    delete batch;
    return 1;
}

/* Hands on the batch being filled; with last, the calendar ends there and
   every batch is taken back. */
static void HandOn(Reader* r, bool last)
{
    if (r->batch != nullptr) {
        r->pool->Submit(r->batch, last && r->pool->Pending() == 0);
        r->batch = nullptr;
    }
    while (TakeBack(r, last || r->pool->Pending() > PENDING_MAX_BATCHES ||
                           r->pool->PendingBytes() > PENDING_MAX_BYTES)) {
    }
}

/* A component read to its end, to be parsed. */
static void ComponentRead(Reader* r, size_t endLine)
{
    if (r->batch == nullptr) {
        r->batch = new IcsBatch{{}, 0, false, -1};
    }
    r->batch->pieces.push_back(IcsPiece{std::move(r->pieceLines), r->componentLine, endLine,
                                        r->componentBytes, r->componentName, r->badDate, nullptr,
                                        nullptr});
    r->pieceLines.clear();
    r->batch->bytes += r->componentBytes;
    if (r->batch->bytes >= BATCH_BYTES) {
        HandOn(r, false);
    }
}

static void AddPieceLine(Reader* r, const char* line)
{
    r->pieceLines.append(line);
    r->pieceLines.push_back('\0');
}

/* One content line of the file. */
static void TakeLine(Reader* r, char* line, size_t number)
{
    // A byte order mark before the first line, and blank lines (which
    // libical hands on with the line feed of an LF file), are no text.
    if (number == 1 && strncmp(line, "\xEF\xBB\xBF", 3) == 0) {
        line += 3;
    }
    if (line[strspn(line, " \t\r\n")] == '\0') {
        return;
    }
    const std::string name = LineName(line);
    const int begin = strcasecmp(name.c_str(), "BEGIN") == 0;
    const int end = strcasecmp(name.c_str(), "END") == 0;
    const char* value = LineValue(line);
    if (r->depth == 0) {
        if (!begin || strcasecmp(value, "VCALENDAR") != 0) {
            Fail(r, number,
                 r->sawCalendar ? "text after the end of the calendar"
                                : "this is no calendar: it does not begin with BEGIN:VCALENDAR");
            return;
        }
        r->depth = 1;
        r->sawCalendar = 1;
        r->calendarLine = number;
        return;
    }
    if (r->depth == 1) {
        if (end) {
            r->depth = 0;
            HandOn(r, true);
            if (r->eventFailure.empty()) {
                ImportGroup(r, 1);
            }
        } else if (begin) {
            r->depth = 2;
            r->componentLine = number;
            r->componentBytes = 0;
            r->componentName = value;
            r->badDate.clear();
            r->pieceLines.clear();
            AddPieceLine(r, line);
        }
        // The calendar's own properties (VERSION, PRODID, METHOD ...) say
        // nothing about the events.
        return;
    }
    r->componentBytes += strlen(line);
    if (r->componentBytes > COMPONENT_MAX_BYTES) {
        Fail(r, r->componentLine,
             "the " + TerminalSafe(r->componentName, SHOWN_TEXT_MAX) +
                 " that begins here is larger than 1 MB");
        return;
    }
    if (r->depth == 2 && !begin && !end) {
        CheckDateLine(r, line, number);
    }
    if (r->depth == 2 && end && strcasecmp(value, r->componentName.c_str()) != 0) {
        Fail(r, r->componentLine,
             "the " + TerminalSafe(r->componentName, SHOWN_TEXT_MAX) +
                 " that begins here has no END:" + TerminalSafe(r->componentName, SHOWN_TEXT_MAX) +
                 ": the file is cut short");
        return;
    }
    r->depth += begin ? 1 : end ? -1 : 0;
    AddPieceLine(r, line);
    if (r->depth == 1) {
        ComponentRead(r, number);
    }
}

int ReadCalendar(IcsImport* import)
{
    icalerror_set_errors_are_fatal(0);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    // The reader with its buffer is too large for the stack of a fuzzer.
    Reader* reader = new Reader;
    Reader& r = *reader;
    r.import = import;
    r.parser = icalparser_new();
    r.line = 0;
    r.startCount = r.taken = 0;
    r.ended = 0;
    r.atLineStart = 1;
    r.at = r.end = 0;
    r.contentBytes = 0;
    r.depth = 0;
    r.sawCalendar = 0;
    r.calendarLine = r.componentLine = r.componentBytes = 0;
    r.zoneBytes = r.groupBytes = r.waitingBytes = 0;
    r.steps = 0;
    r.batch = nullptr;
    // libical makes its UTC zone at the first call and loads a zone of its
    // own at its first use: before the threads.
    icaltimezone_get_utc_timezone();
    if (import->zone != nullptr) {
        icaltimezone_get_component(import->zone);
    }
    r.pool = new IcsParsePool(StudyPiece, import);
    icalparser_set_gen_data(r.parser, &r);
    while (!Stopped(&r)) {
        char* line = icalparser_get_line(r.parser, NextPiece);
        if (line == nullptr) {
            break;
        }
        // libical reads one line ahead, and its first call returns an
        // empty line before the file's first: a line it returns began at
        // the oldest start not yet taken, unless only the line read ahead
        // is pending.
        size_t number = 0;
        if (r.startCount - r.taken >= 2 || (r.ended && r.startCount > r.taken)) {
            number = r.starts[r.taken++ % 4];
        }
        if (!Stopped(&r)) {
            TakeLine(&r, line, number);
        }
        icalmemory_free_buffer(line);
    }
    if (r.failure.empty() && r.depth >= 2) {
        Fail(&r, r.componentLine,
             "the " + TerminalSafe(r.componentName, SHOWN_TEXT_MAX) +
                 " that begins here has no END: the file is cut short");
    } else if (r.failure.empty() && r.depth == 1) {
        Fail(&r, r.calendarLine,
             "the calendar that begins here has no END:VCALENDAR: the file is cut short");
    } else if (r.failure.empty() && !r.sawCalendar) {
        Fail(&r, r.line,
             r.line == 0 ? "this is no calendar: the file is empty"
                         : "this is no calendar: it holds no BEGIN:VCALENDAR");
    }
    // The components read before are taken as they would have been had
    // they been parsed at once; a failure among them comes first.
    HandOn(&r, true);
    if (!r.eventFailure.empty()) {
        r.failure = r.eventFailure;
    }
    if (r.failure.empty()) {
        ImportGroup(&r, 1);
    }
    FreeHeld(&r);
    delete r.pool;
    icalparser_free(r.parser);
    const int failed = !r.failure.empty();
    if (failed) {
        import->report(import->data, r.failure);
    }
    delete reader;
    return failed ? -1 : 0;
}
