// SPDX-License-Identifier: GPL-3.0-or-later
// search: every note, and every event beside the rows, holding a text,
// letter case aside, one line each in date and time order, as grep
// answers: exit status 0 when one does, 1 when none does, 2 when the
// search failed (a logon, a folder or a page it could not read).
// Both sides are compared after Unicode's full case folding, character by
// character, so "STRASSE" finds "Straße" and "ärger" finds "ÄRGER".
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "storage/pages/pageevents.h"
#include "tools/notes/page.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/notes/dates.h"
#include "tools/notes/eventtext.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

/* The exit codes besides ADMIN_OK, as grep's. */
#define SEARCH_NONE 1
#define SEARCH_FAILED 2

typedef struct SearchRequest {
    const char* id;
    const char* text;
    long from; /* DateOrder of the first date, 0 for none */
    long to;   /* DateOrder of the last date, 0 for none */
} SearchRequest;

static int ParseSearch(int argc, char** argv, SearchRequest* request)
{
    *request = SearchRequest{nullptr, nullptr, 0, 0};
    const ArgOption options[] = {
        {"--from MM/DD/YY", ARG_DATE, &request->from},
        {"--to MM/DD/YY", ARG_DATE, &request->to},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, &request->text, nullptr};
    return ReadArgs("search", "ID TEXT", argc, argv, options, positionals, "a user ID and a text");
}

/* The case-folded UTF-16 form of a UTF-8 text. Bytes that are no UTF-8
   become U+FFFD when substitute is set; else such a text gives 0. */
static int Fold(const std::string& text, int substitute, std::u16string* folded)
{
    thread_local std::u16string units;
    units.assign(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                         &length, text.data(), static_cast<int32_t>(text.size()),
                         substitute ? 0xFFFD : U_SENTINEL, nullptr, &error);
    if (U_FAILURE(error)) {
        return 0;
    }
    // Full folding makes a text at most three times longer.
    folded->assign(3 * static_cast<size_t>(length) + 1, u'\0');
    int32_t foldedLength = u_strFoldCase(
        reinterpret_cast<UChar*>(folded->data()), static_cast<int32_t>(folded->size()),
        reinterpret_cast<const UChar*>(units.data()), length, U_FOLD_CASE_DEFAULT, &error);
    if (U_FAILURE(error)) {
        return 0;
    }
    folded->resize(static_cast<size_t>(foldedLength));
    return 1;
}

/* The full folding of one character as UTF-8, by ICU, remembered for the
   characters seen last: a page's few non-ASCII characters come again and
   again (by each thread). 0 when ICU cannot fold it. */
static int FoldCharacter(UChar32 c, const char** utf8, int32_t* length)
{
    typedef struct Folded {
        UChar32 c;
        int32_t length;
        char utf8[24];
    } Folded;
    thread_local Folded recent[256] = {{-1, 0, {}}};
    Folded* slot = &recent[static_cast<uint32_t>(c) % 256];
    if (slot->c != c) {
        UChar unit[2];
        int32_t units = 0;
        U16_APPEND_UNSAFE(unit, units, c);
        UChar out[8];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t outLength = u_strFoldCase(out, 8, unit, units, U_FOLD_CASE_DEFAULT, &error);
        u_strToUTF8(slot->utf8, sizeof slot->utf8, &slot->length, out, outLength, &error);
        if (U_FAILURE(error)) {
            slot->c = -1;
            return 0;
        }
        slot->c = c;
    }
    *utf8 = slot->utf8;
    *length = slot->length;
    return 1;
}

/* The full case folding of a UTF-8 text as UTF-8, character by character
   (folding depends on nothing around a character): ASCII letters by hand,
   every other character by ICU. 0 for a text that is no UTF-8. */
static int FoldUtf8(const std::string& text, std::string* folded)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // A character's folding is at most three characters of up to three
    // bytes each for every byte of its own.
    folded->resize(text.size() * 9);
    char* out = folded->data();
    for (int32_t i = 0; i < length;) {
        const uint8_t byte = bytes[i];
        if (byte < 0x80) {
            *out++ = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
            i++;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const char* utf8;
        int32_t utf8Length;
        if (c < 0 || !FoldCharacter(c, &utf8, &utf8Length)) {
            return 0;
        }
        memcpy(out, utf8, static_cast<size_t>(utf8Length));
        out += utf8Length;
    }
    folded->resize(static_cast<size_t>(out - folded->data()));
    return 1;
}

/* What a search looks for, folded: as UTF-16 for a note that is no UTF-8
   (its stray bytes become U+FFFD there), as UTF-8 for every other note,
   which then needs no conversion. */
typedef struct Wanted {
    std::u16string folded;
    std::string utf8;
} Wanted;

static int NoteHolds(const std::string& note, const Wanted* wanted)
{
    thread_local std::string utf8;
    if (FoldUtf8(note, &utf8)) {
        return utf8.find(wanted->utf8) != std::string::npos;
    }
    thread_local std::u16string folded;
    return Fold(note, 1, &folded) && folded.find(wanted->folded) != std::u16string::npos;
}

/* The dates go to the searching threads in runs of this many; a thread
   takes the next run only while fewer than RUNS_AHEAD runs wait to be
   written, so memory stays bounded whatever the folder holds. */
#define RUN_DATES 128
#define RUNS_AHEAD 16
#define MOST_THREADS 8
#define ALONE_RUNS 8

/* What the search of one run found: its lines in order, and the pages
   that could not be read, each with the length of the lines before it. */
typedef struct RunFound {
    std::string lines;
    std::vector<std::pair<size_t, std::string>> unreadable;
    int found;
    int done;
} RunFound;

/* A date to search: its page, its record of events, or both. */
typedef struct SearchDate {
    const struct tm* date;
    int page;
    int events;
} SearchDate;

typedef struct Search {
    PageStore* pages; /* read by every thread, changed by none */
    const std::vector<SearchDate>* dates;
    const Wanted* wanted;
    size_t runs;
    std::atomic<size_t> next; /* the first run no thread has taken */
    std::mutex lock;
    std::condition_variable change;
    std::atomic<size_t> written; /* the first run not written out */
    RunFound found[RUNS_AHEAD];
} Search;

/* Appends the lines of the events of date that hold the text among the
   lines of its notes, which begin at from, in the order of their times
   (those of the whole day first). 0 when its record cannot be read. */
static int SearchEvents(const Search* search, const struct tm* date, size_t from, RunFound* out)
{
    std::vector<PageEvent> events;
    if (ReadPageEvents(search->pages, date, &events) != FILEIO_OK) {
        return 0;
    }
    std::vector<std::pair<int, std::string>> lines;
    for (size_t at = from; at < out->lines.size();) {
        const size_t end = out->lines.find('\n', at) + 1;
        // "YYYY-MM-DD HH:00  note": the hour of a note's line.
        const int hour = (out->lines[at + 11] - '0') * 10 + out->lines[at + 12] - '0';
        lines.emplace_back(hour * 60, out->lines.substr(at, end - at));
        at = end;
    }
    for (const PageEvent& event : events) {
        if (NoteHolds(event.summary, search->wanted)) {
            std::string line;
            AppendEventLine(&line, date, event, SHOWN_TEXT_MAX);
            lines.emplace_back(event.flags & PAGE_EVENT_ALL_DAY ? -1 : event.start, line);
            out->found = 1;
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out->lines.resize(from);
    for (const auto& line : lines) {
        out->lines += line.second;
    }
    return 1;
}

/* Reads the pages of one run and finds its lines; the pages are read
   through the held user folder, four system calls each, and a record of
   events where the folder holds one. */
static void SearchRun(const Search* search, size_t run, RunFound* out)
{
    const std::vector<SearchDate>& dates = *search->dates;
    Page page;
    char name[PAGE_PATH_SIZE];
    std::string note;
    for (size_t i = run * RUN_DATES; i < dates.size() && i < (run + 1) * RUN_DATES; i++) {
        const size_t from = out->lines.size();
        if (dates[i].page &&
            ReadPage(search->pages, dates[i].date, &page, name, sizeof name) == PAGE_UNREADABLE) {
            out->unreadable.emplace_back(out->lines.size(), name);
            continue;
        }
        for (int slot = PAGE_SLOTS - 1; dates[i].page && slot >= 0; slot--) {
            PageNoteInto(&page, slot, &note);
            if (note.empty() || !NoteHolds(note, search->wanted)) {
                continue;
            }
            AppendNoteLine(&out->lines, dates[i].date, HourOfSlot(slot), note, SHOWN_TEXT_MAX);
            out->found = 1;
        }
        if (dates[i].events && !SearchEvents(search, dates[i].date, from, out)) {
            FormatPageEventsPath(search->pages->id.c_str(), dates[i].date, name, sizeof name);
            out->unreadable.emplace_back(out->lines.size(), name);
        }
    }
}

static void SearchThread(Search* search)
{
    // A run is taken without the lock; the lock is only for a run that
    // must wait for room, and to tell the writer that a run is done.
    for (size_t run = search->next++; run < search->runs; run = search->next++) {
        RunFound* out = &search->found[run % RUNS_AHEAD];
        if (run >= search->written + RUNS_AHEAD) {
            std::unique_lock<std::mutex> hold(search->lock);
            search->change.wait(hold, [search, run] { return run < search->written + RUNS_AHEAD; });
        }
        SearchRun(search, run, out);
        std::lock_guard<std::mutex> hold(search->lock);
        out->done = 1;
        search->change.notify_all();
    }
}

/* Writes one run's lines, and tells each page that could not be read
   where it comes among them. */
static void WriteRun(const RunFound* run)
{
    size_t at = 0;
    for (const auto& [before, name] : run->unreadable) {
        fwrite(run->lines.data() + at, 1, before - at, stdout);
        fflush(stdout);
        AdminError("cannot read %s: it is not searched", name.c_str());
        at = before;
    }
    fwrite(run->lines.data() + at, 1, run->lines.size() - at, stdout);
}

static int SearchNotes(const SearchRequest* request, const Wanted* wanted, PageStore* pages)
{
    std::vector<FolderEntry> entries;
    if (ListUserFolder(pages->id.c_str(), &entries) != 0 && errno != ENOENT) {
        AdminError("cannot read the folder %s: %s", pages->id.c_str(), strerror(errno));
        return SEARCH_FAILED;
    }
    // The user files come in date order; records of events, where there
    // are any, are put among them, a date with both taken once.
    std::vector<SearchDate> dates;
    int records = 0;
    for (const FolderEntry& entry : entries) {
        long order = DateOrder(&entry.date);
        if ((entry.isUserFile || entry.isEventsFile) &&
            (request->from == 0 || order >= request->from) &&
            (request->to == 0 || order <= request->to)) {
            dates.push_back({&entry.date, entry.isUserFile, entry.isEventsFile});
            records |= entry.isEventsFile;
        }
    }
    if (records) {
        std::stable_sort(dates.begin(), dates.end(), [](const SearchDate& a, const SearchDate& b) {
            return DateOrder(a.date) < DateOrder(b.date);
        });
        size_t kept = 0;
        for (const SearchDate& date : dates) {
            if (kept > 0 && DateOrder(dates[kept - 1].date) == DateOrder(date.date)) {
                dates[kept - 1].page |= date.page;
                dates[kept - 1].events |= date.events;
            } else {
                dates[kept++] = date;
            }
        }
        dates.resize(kept);
    }
    // Runs of dates are read and searched on several threads and written
    // out strictly in date order, as one thread would write them.
    Search search;
    search.pages = pages;
    search.dates = &dates;
    search.wanted = wanted;
    search.runs = (dates.size() + RUN_DATES - 1) / RUN_DATES;
    search.next = 0;
    search.written = 0;
    for (RunFound& run : search.found) {
        run.found = 0;
        run.done = 0;
    }
    // A search of a few runs is quicker here than the threads would be to
    // start, and its calls beside those of its pages stay the same.
    const size_t threads =
        search.runs > ALONE_RUNS
            ? std::min<size_t>(MOST_THREADS, std::max(1u, std::thread::hardware_concurrency()))
            : 0;
    std::vector<std::thread> searching;
    try {
        for (size_t i = 0; i < threads; i++) {
            searching.emplace_back(SearchThread, &search);
        }
    } catch (const std::system_error&) {
        // As many as the system gave; with none, this thread searches.
    }
    int found = 0;
    int unreadable = 0;
    for (; search.written < search.runs;) {
        RunFound* run = &search.found[search.written % RUNS_AHEAD];
        if (searching.empty()) {
            SearchRun(&search, search.written, run);
        } else {
            std::unique_lock<std::mutex> hold(search.lock);
            search.change.wait(hold, [run] { return run->done != 0; });
        }
        WriteRun(run);
        found |= run->found;
        unreadable |= !run->unreadable.empty();
        run->lines.clear();
        run->unreadable.clear();
        run->found = 0;
        {
            std::lock_guard<std::mutex> hold(search.lock);
            run->done = 0;
            search.written++;
        }
        search.change.notify_all();
    }
    for (std::thread& thread : searching) {
        thread.join();
    }
    return unreadable ? SEARCH_FAILED : found ? ADMIN_OK : SEARCH_NONE;
}

int AdminSearch(int argc, char** argv)
{
    SearchRequest request;
    if (ParseSearch(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    Wanted wanted;
    if (!Fold(request.text, 0, &wanted.folded)) {
        return AdminUsageError("search: the text is no UTF-8 text");
    }
    FoldUtf8(request.text, &wanted.utf8);
    AdminUser user;
    if (AdminLogon(request.id, &user) != ADMIN_OK) {
        return SEARCH_FAILED;
    }
    int result = SearchNotes(&request, &wanted, &user.pages);
    AdminLogoff(&user);
    return result;
}
