// SPDX-License-Identifier: GPL-3.0-or-later
// import: the events of an iCalendar file as notes of one user, written
// into the user files as the planner writes them. Nothing already there is
// ever changed: an event that does not fit is reported and skipped. The
// file is read one component at a time and the pages are written as the
// events reach them, so memory does not grow with the file; every page is
// flushed to disk before the import reports success.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "storage/pages/files.h"
#include "storage/pages/inputstream.h"
#include "storage/pages/pageedit.h"
#include "storage/pages/pagewriter.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/admin/importbeside.h"
#include "tools/notes/dates.h"
#include "tools/ical/icsread.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

typedef struct ImportRequest {
    const char* id;
    const char* path;
    int dryRun;
    long from, to; /* DateOrder, 0 when not given */
    icaltimezone* zone;
} ImportRequest;

/* The page being filled and what the import did so far. */
static const ImportRequest* Request;
static PageStore* Pages;
static PageEdit Edit;
static long PageOrder; /* DateOrder of the loaded page, 0 for none */
static int PageChanged;
static int PageUnreadable; /* the loaded page's file exists but cannot be read */
static int WriteFailed;    /* errno of the first page that could not be written */
static long Added, AlreadyThere;
static ImportBeside* Beside; /* the events placed beside the rows */

/* The time zone of name, which --tz gives, or nullptr for none. */
static icaltimezone* ZoneNamed(const char* name)
{
    return strcmp(name, "UTC") == 0 ? icaltimezone_get_utc_timezone()
                                    : icaltimezone_get_builtin_timezone(name);
}

static int CheckZone(const char* name)
{
    if (ZoneNamed(name) == nullptr) {
        return AdminUsageError("--tz: no time zone '%s'",
                               TerminalSafe(name, SHOWN_TEXT_MAX).c_str());
    }
    return ADMIN_OK;
}

static int ParseImport(int argc, char** argv, ImportRequest* request)
{
    *request = ImportRequest{nullptr, nullptr, 0, 0, 0, nullptr};
    const char* zone = nullptr;
    const ArgOption options[] = {
        {"--dry-run", ARG_FLAG, &request->dryRun},
        {"--from MM/DD/YY", ARG_DATE, &request->from},
        {"--to MM/DD/YY", ARG_DATE, &request->to},
        {"--tz ZONE", ARG_TEXT, &zone, "a time zone such as Europe/Berlin", 0, 0, nullptr,
         CheckZone},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, &request->path, nullptr};
    if (ReadArgs("import", "ID FILE.ics", argc, argv, options, positionals,
                 "a user ID and a file") != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    request->zone = zone != nullptr ? ZoneNamed(zone) : nullptr;
    return ADMIN_OK;
}

/* The pages are written on a thread of their own: the one that failed
   first may be an earlier page than the one just handed on. */
static void ReportWriteFailure(void)
{
    WriteFailed = errno != 0 ? errno : EIO;
    const char* failed = Pages->writer != nullptr ? Pages->writer->FailedPath() : "";
    AdminError("cannot write %s: %s", *failed != '\0' ? failed : Edit.path, strerror(WriteFailed));
}

/* Writes the loaded page when the import changed it. */
static void FlushPage(void)
{
    if (!PageChanged || Request->dryRun || WriteFailed) {
        PageChanged = 0;
        return;
    }
    PageChanged = 0;
    if (WritePageEdit(Pages, &Edit) != FILEIO_OK) {
        ReportWriteFailure();
    }
}

static const char* PlaceNote(void*, const struct tm* date, int hour, const std::string& text)
{
    if (WriteFailed) {
        return "the user's pages cannot be written";
    }
    if (DateOrder(date) != PageOrder) {
        FlushPage();
        // A page whose file cannot be read is never written: that would
        // replace the notes it may still hold with the imported ones alone.
        EmptyPage(&Edit.page);
        PageUnreadable = LoadPageEdit(Pages, date, 1, &Edit) == PAGE_UNREADABLE;
        if (PageUnreadable) {
            AdminError("cannot read %s: nothing imported into it", Edit.path);
        }
        PageOrder = DateOrder(date);
    }
    if (PageUnreadable) {
        return "its page cannot be read";
    }
    const int slot = SlotOfHour(hour);
    if (PageSlotFilled(&Edit.page, slot)) {
        if (!SameNoteText(PageNote(&Edit.page, slot), text)) {
            return "the slot holds another note";
        }
        AlreadyThere++;
        return nullptr;
    }
    if (Request->dryRun) {
        std::string line = "add ";
        AppendNoteLine(&line, date, hour, text, SHOWN_TEXT_MAX);
        fwrite(line.data(), 1, line.size(), stdout);
    }
    EnterPageNote(&Edit.page, slot, text.c_str());
    PageChanged = 1;
    Added++;
    return nullptr;
}

static const char* PlaceEvent(void*, const struct tm* date, const PageEvent& event)
{
    if (WriteFailed) {
        return "the user's pages cannot be written";
    }
    const char* why = Beside->Place(date, event);
    if (Beside->Failed()) {
        WriteFailed = Beside->Failed();
        AdminError("cannot write %s: %s", Beside->Path().c_str(), strerror(WriteFailed));
    }
    return why;
}

static void ReportLine(void*, const std::string& line)
{
    AdminError("%s", line.c_str());
}

static ssize_t ReadInput(void* source, void* data, size_t size)
{
    return StreamRead(static_cast<InputStream*>(source), data, size);
}

/* Occurrences of a series are taken from today to the end of next year
   unless the dates are given; never outside the planner's window. */
static void DefaultRange(long* from, long* to)
{
    time_t now = time(nullptr);
    struct tm today;
    localtime_r(&now, &today);
    const long first = 19950101, last = 20941231;
    const long start = (today.tm_year + 1900) * 10000L + (today.tm_mon + 1) * 100L + today.tm_mday;
    const long end = (today.tm_year + 1900 + 1) * 10000L + 1231;
    *from = start < first ? first : start > last ? last : start;
    *to = end < first ? first : end > last ? last : end;
}

static int ImportEvents(const ImportRequest* request, InputStream* stream, PageStore* pages)
{
    Request = request;
    Pages = pages;
    PageOrder = 0;
    PageChanged = 0;
    PageUnreadable = 0;
    WriteFailed = 0;
    Added = AlreadyThere = 0;
    IcsImport import = {};
    import.name = request->path;
    import.rangeGiven = request->from != 0 || request->to != 0;
    DefaultRange(&import.from, &import.to);
    if (import.rangeGiven) {
        import.from = request->from != 0 ? request->from : 19950101;
        import.to = request->to != 0 ? request->to : 20941231;
    }
    import.zone = request->zone;
    import.place = PlaceNote;
    import.placeEvent = PlaceEvent;
    ImportBeside beside(pages, request->dryRun);
    Beside = &beside;
    import.report = ReportLine;
    import.read = ReadInput;
    import.source = stream;
    // The pages are read and written under the lock of the user folder,
    // so that a planner open beside the import saves only after it and
    // takes its notes into the page.
    const char* id = pages->id.c_str();
    std::optional<PageWriter> writer;
    if (!request->dryRun) {
        // A user registered by the planner has a folder; make sure of it.
        // Its pages go through one descriptor of it.
        if (!MakeUserFolder(id) || HoldPages(pages) != FILEIO_OK) {
            AdminError("cannot make the folder %s: %s", id, strerror(errno));
            return ADMIN_FAILED;
        }
        if (!LockPages(pages)) {
            AdminError("cannot lock the folder %s: %s", id,
                       errno == EBUSY ? "another program is writing in it" : strerror(errno));
            return ADMIN_FAILED;
        }
        // An import cut short left the temporary files of its pages.
        RemoveStaleTempFiles(id,
                             [id](const char* target) { return IsUserFolderFileName(id, target); });
        writer.emplace();
        pages->writer = &*writer;
        // The lock keeps other writers out: the pages that are not there
        // need not be looked for.
        pages->folder.List();
    }
    int read = ReadCalendar(&import);
    if (read == 0) {
        FlushPage();
        if (!WriteFailed && beside.Flush() != FILEIO_OK) {
            WriteFailed = beside.Failed();
            AdminError("cannot write %s: %s", beside.Path().c_str(), strerror(WriteFailed));
        }
    }
    int result = ADMIN_OK;
    if (!request->dryRun && !WriteFailed && writer->Finish() != FILEIO_OK) {
        ReportWriteFailure();
    }
    if (request->dryRun) {
        // Nothing was written.
    } else if (read != 0 || WriteFailed) {
        writer->Abandon();
        AdminError("%s: nothing imported", request->path);
        result = ADMIN_FAILED;
    } else if (writer->Commit() != FILEIO_OK) {
        AdminError("cannot write the pages of %s: %s; nothing imported", id, strerror(errno));
        result = ADMIN_FAILED;
    }
    if (!request->dryRun) {
        pages->writer = nullptr;
        UnlockPages(pages);
    }
    if (result != ADMIN_OK) {
        return result;
    }
    if (read != 0) {
        return ADMIN_FAILED;
    }
    std::string counts = std::to_string(Added) + (Added == 1 ? " note" : " notes") +
                         (request->dryRun ? " to add, " : " added, ") +
                         std::to_string(AlreadyThere + beside.AlreadyThere()) + " already there, " +
                         std::to_string(import.skipped) + " skipped, " +
                         std::to_string(import.notices) + " imported with changes";
    if (beside.Placed() > 0) {
        counts += ", " + std::to_string(beside.Placed()) +
                  (beside.Placed() == 1 ? " event" : " events") +
                  (request->dryRun ? " to place" : " placed") + " beside the rows";
    }
    if (import.outside > 0) {
        counts += ", " + std::to_string(import.outside) + " outside the dates asked for";
    }
    AdminError("%s: %s", request->path, counts.c_str());
    return import.skipped == 0 ? ADMIN_OK : ADMIN_FAILED;
}

int AdminImport(int argc, char** argv)
{
    ImportRequest request;
    if (ParseImport(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    auto stream = std::make_unique<InputStream>();
    int opened = OpenInputStream(stream.get(), request.path);
    if (opened != FILEIO_OK) {
        if (opened == FILEIO_NOT_STREAM) {
            AdminError("%s is not a regular file or a pipe", request.path);
        } else {
            AdminError("cannot read %s: %s", request.path, strerror(errno));
        }
        return ADMIN_FAILED;
    }
    int result = ADMIN_FAILED;
    AdminUser user;
    if (AdminLogon(request.id, &user) == ADMIN_OK) {
        result = ImportEvents(&request, stream.get(), &user.pages);
        AdminLogoff(&user);
    }
    CloseInputStream(stream.get());
    return result;
}
