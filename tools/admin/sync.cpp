// SPDX-License-Identifier: GPL-3.0-or-later
// sync: a two-way sync of one user's notes with one CalDAV calendar. Each
// note is one event; the state file remembers what both sides agreed on
// at the last sync, so that a change on either side since then is carried
// to the other, and a change on both is kept twice instead of lost. The
// decisions are syncplan's and the work syncrun's; here are the command's
// arguments over the configuration of the last sync, the logon, the
// folder lock and the closing line.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "calendar/calendar.h"
#include "storage/folderlock.h"
#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"
#include "storage/pages/pagenames.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/admin/syncstatus.h"
#include "tools/caldav/caldav.h"
#include "tools/caldav/syncbudget.h"
#include "tools/caldav/syncconfig.h"
#include "tools/caldav/syncpages.h"
#include "tools/caldav/syncrun.h"
#include "tools/caldav/syncserver.h"
#include "tools/caldav/syncstate.h"
#include "tools/ical/ics.h"
#include "tools/notes/dates.h"

/* The command line; what it does not give comes from the configuration
   of the last sync. */
typedef struct SyncRequest {
    const char* id;
    const char* url;
    DayRef from, to; /* {0, 0} when not given */
    const char* netrc;
    const char* cacert;
    int noCacert;
    int alarm; /* minutes, or NOTE_NO_ALARM when not given */
    int noAlarm;
    int dryRun;
    int reset;
    int forceDelete;
    int status;
    /* The budget. */
    int maxRequests = SYNC_BUDGET_REQUESTS, maxMegabytes = SYNC_BUDGET_MEGABYTES,
        maxMembers = SYNC_BUDGET_MEMBERS, maxMinutes = SYNC_BUDGET_MINUTES;
} SyncRequest;

/* The largest bounds of the budget that the command line may give. */
#define MAX_REQUESTS 10000000
#define MAX_MEGABYTES (1024 * 1024)
#define MAX_MEMBERS 100000000
#define MAX_MINUTES (7 * 24 * 60)

/* Set by SIGINT and SIGTERM: the sync ends after the action in flight.
   A second signal ends it at once, as it would have without this. */
static volatile sig_atomic_t Stop;

static void StopSoon(int sig)
{
    Stop = 1;
    signal(sig, SIG_DFL);
}

static int Given(const DayRef* day)
{
    return day->fromToday || day->value != 0;
}

/* The DateOrder of the first and last date of a sync, on the day it
   runs. ADMIN_OK, or the usage error has been reported. */
static int DatesOf(const DayRef* from, const DayRef* to, long* first, long* last)
{
    struct tm today;
    const int fromToday = from->fromToday || to->fromToday;
    if (fromToday && !WindowToday(&today)) {
        return AdminUsageError("sync: today lies outside 1995-2094: give --from and --to");
    }
    const long order = fromToday ? DateOrder(&today) : 0;
    *first = DayRefOrder(from, order);
    *last = DayRefOrder(to, order);
    if (*first > *last) {
        return AdminUsageError("sync: --from lies after --to");
    }
    return ADMIN_OK;
}

/* The DateOrder of today, 0 outside the window. */
static long TodayOrder()
{
    struct tm today;
    return WindowToday(&today) ? DateOrder(&today) : 0;
}

static int ParseSync(int argc, char** argv, SyncRequest* request)
{
    *request = SyncRequest{nullptr,       nullptr, {0, 0}, {0, 0}, nullptr, nullptr, 0,
                           NOTE_NO_ALARM, 0,       0,      0,      0,       0};
    const ArgOption options[] = {
        {"--from MM/DD/YY", ARG_DAY, &request->from},
        {"--to MM/DD/YY", ARG_DAY, &request->to},
        {"--netrc FILE", ARG_TEXT, &request->netrc, "a file"},
        {"--cacert FILE", ARG_TEXT, &request->cacert, "a file"},
        {"--no-cacert", ARG_FLAG, &request->noCacert},
        {"--alarm MINUTES", ARG_INT, &request->alarm, "the minutes before each note", 0, ALARM_MAX},
        {"--no-alarm", ARG_FLAG, &request->noAlarm},
        {"--dry-run", ARG_FLAG, &request->dryRun},
        {"--reset", ARG_FLAG, &request->reset},
        {"--force-delete", ARG_FLAG, &request->forceDelete},
        {"--max-requests COUNT", ARG_INT, &request->maxRequests, "a number of requests", 1,
         MAX_REQUESTS},
        {"--max-megabytes MB", ARG_INT, &request->maxMegabytes, "a number of megabytes", 1,
         MAX_MEGABYTES},
        {"--max-members COUNT", ARG_INT, &request->maxMembers, "a number of events", 1,
         MAX_MEMBERS},
        {"--max-minutes MINUTES", ARG_INT, &request->maxMinutes, "a number of minutes", 1,
         MAX_MINUTES},
        {"--status", ARG_FLAG, &request->status},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, &request->url, nullptr};
    // Without a URL the sync goes to the calendar of the last one.
    if (ReadSomeArgs("sync", "ID [URL]", argc, argv, options, positionals, 1, "a user ID") !=
        ADMIN_OK) {
        return ADMIN_USAGE;
    }
    if (request->cacert != nullptr && request->noCacert) {
        return AdminUsageError("sync: --cacert and --no-cacert exclude each other");
    }
    if (request->alarm != NOTE_NO_ALARM && request->noAlarm) {
        return AdminUsageError("sync: --alarm and --no-alarm exclude each other");
    }
    if (request->status &&
        (request->url != nullptr || Given(&request->from) || Given(&request->to) ||
         request->netrc != nullptr || request->cacert != nullptr || request->noCacert ||
         request->alarm != NOTE_NO_ALARM || request->noAlarm || request->dryRun || request->reset ||
         request->forceDelete || request->maxRequests != SYNC_BUDGET_REQUESTS ||
         request->maxMegabytes != SYNC_BUDGET_MEGABYTES ||
         request->maxMembers != SYNC_BUDGET_MEMBERS ||
         request->maxMinutes != SYNC_BUDGET_MINUTES)) {
        return AdminUsageError("sync: --status takes no URL and no other option");
    }
    long first, last;
    if (Given(&request->from) && Given(&request->to)) {
        return DatesOf(&request->from, &request->to, &first, &last);
    }
    return ADMIN_OK;
}

/* The budget of the sync, and whether its line was said. */
static const SyncBudget* Budget;
static int BudgetSaid;

/* Says the budget's line, once. */
static void SayBudget()
{
    if (!BudgetSaid) {
        AdminError("%s", SyncBudgetLine(Budget).c_str());
        BudgetSaid = 1;
    }
}

/* Every request the budget refuses fails with its line: it is said once. */
static void SayError(const std::string& text)
{
    if (Budget != nullptr && Budget->reached != 0 &&
        text.find(SyncBudgetLine(Budget)) != std::string::npos) {
        SayBudget();
        return;
    }
    AdminError("%s", text.c_str());
}

/* The user's pages and state, for a sync that may start afresh: the line
   that says so is printed once the new state has taken the place of the
   old, so that a sync that fails before replaces nothing and says
   nothing of it. */
class FreshPages : public UserPages {
public:
    explicit FreshPages(PageStore* pages) : UserPages(pages) {}
    void SayOnFirstWrite(const std::string& line) { line_ = line; }
    int SaveState(const SyncState& state) override
    {
        if (UserPages::SaveState(state) != 0) {
            return -1;
        }
        if (!line_.empty()) {
            printf("%s\n", line_.c_str());
            line_.clear();
        }
        return 0;
    }

private:
    std::string line_;
};

/* The calendar, which keeps the configuration of the sync once it has
   answered as the calendar: the options that reached it are those of the
   next sync that gives none. The file is written before the state, which
   so belongs to the calendar of the configuration at every point. */
class ConfiguredRemote : public DavRemote {
public:
    /* keep, for the user of pages: nullptr when nothing is to be
       written. */
    ConfiguredRemote(DavServer* dav, PageStore* pages, const SyncConfig* keep)
        : DavRemote(dav), pages_(pages), keep_(keep)
    {
    }
    int Describe(DavCollection* collection) override
    {
        if (DavRemote::Describe(collection) != DAV_OK) {
            return DAV_FAILED;
        }
        if (keep_ != nullptr && WriteSyncConfig(pages_, keep_) != FILEIO_OK) {
            error_ = "cannot write " + SyncConfigPath(pages_) + ": " + strerror(errno);
            return DAV_FAILED;
        }
        keep_ = nullptr;
        return DAV_OK;
    }
    std::string Error() override { return error_.empty() ? DavRemote::Error() : error_; }

private:
    PageStore* pages_;
    const SyncConfig* keep_;
    std::string error_;
};

/* Syncs the notes of user with the calendar of config, which stored is
   the file's (its url empty when there is none), over the dates from to
   to. */
static int SyncWith(const SyncRequest* request, const SyncConfig* stored, const SyncConfig* config,
                    long from, long to, DavServer* dav, AdminUser* user)
{
    SyncState state;
    std::string why;
    FreshPages pages(&user->pages);
    if (request->reset) {
        state = SyncState{};
    } else if (pages.ReadState(&state, &why) != 0) {
        AdminError("cannot read %s: %s; --reset starts the sync again as a first sync",
                   SyncStatePath(&user->pages).c_str(), why.c_str());
        return ADMIN_FAILED;
    }
    if (DavOpen(dav, config->url.c_str(), request->netrc,
                config->cacert.empty() ? nullptr : config->cacert.c_str()) != DAV_OK) {
        AdminError("%s", dav->error.c_str());
        return ADMIN_FAILED;
    }
    std::string fresh;
    if (request->reset) {
        fresh = "first sync with " + dav->url +
                (request->dryRun ? " (dry run: what the last sync agreed on stays)"
                                 : ": what the last sync agreed on is forgotten");
    } else if (!state.url.empty() && state.url != dav->url) {
        // What was agreed with another calendar says nothing of this one.
        fresh = "first sync with " + dav->url +
                (request->dryRun ? " (dry run: the state of the sync with " + state.url + " stays)"
                                 : ": the state of the sync with " + state.url + " is replaced");
        state = SyncState{};
    }
    if (request->dryRun && !fresh.empty()) {
        printf("%s\n", fresh.c_str());
    } else {
        pages.SayOnFirstWrite(fresh);
    }
    state.url = dav->url;
    SyncConfig keep = *config;
    keep.url = dav->url;
    ConfiguredRemote server(dav, &user->pages,
                            request->dryRun || keep == *stored ? nullptr : &keep);
    const SyncOptions options = {
        user->pages.id,       from,        to, config->alarm, request->dryRun,
        request->forceDelete, TodayOrder()};
    const SyncOutput output = {stdout, SayError};
    SyncCounts counts;
    const int result = RunSync(&server, &pages, &state, &options, &output, &counts, &Stop);
    if (Budget->reached != 0) {
        SayBudget();
        return ADMIN_FAILED;
    }
    if (result == SYNC_REFUSED) {
        return ADMIN_FAILED;
    }
    if (result == SYNC_STOPPED) {
        AdminError("the sync was stopped; what it did is recorded, and the next sync goes on "
                   "from there");
        return ADMIN_FAILED;
    }
    if (result == SYNC_FAILED) {
        // After a failure that stays, the message of the failure tells
        // what to mend: another run would meet it again.
        if (dav->passing) {
            AdminError("the sync stopped early; run it again to finish");
        }
        return ADMIN_FAILED;
    }
    printf("sync: %d sent, %d received, %d deleted on the server, %d emptied in the planner, %d "
           "%s, %d left on the server%s\n",
           counts.sent, counts.received, counts.deleted, counts.emptied, counts.conflicts,
           counts.conflicts == 1 ? "conflict" : "conflicts", counts.left,
           request->dryRun ? " (dry run: nothing was changed)" : "");
    if (fflush(stdout) != 0) {
        AdminError("cannot write to standard output: %s", strerror(errno));
        return ADMIN_FAILED;
    }
    if (counts.refused > 0) {
        AdminError("%d %s of the server refused: the events of the calendar are not all synced",
                   counts.refused, counts.refused == 1 ? "answer was" : "answers were");
        return ADMIN_FAILED;
    }
    return result == SYNC_PARTLY ? ADMIN_FAILED : ADMIN_OK;
}

/* The URL of the calendar of the user's last sync, from its state, for a
   folder of a version that kept no configuration. 0, or -1 after a
   message when there is none. */
static int LastSyncUrl(PageStore* pages, std::string* url)
{
    SyncState last;
    std::string why;
    if (ReadSyncState(pages, &last, &why) != 0) {
        AdminError("cannot read %s: %s; give the calendar's URL and --reset to start again",
                   SyncStatePath(pages).c_str(), why.c_str());
        return -1;
    }
    if (last.url.empty()) {
        AdminError("sync %s needs the URL of a calendar: it has never synced", pages->id.c_str());
        return -1;
    }
    *url = last.url;
    return 0;
}

static int Readable(const char* file)
{
    if (access(file, R_OK) != 0) {
        AdminError("cannot read %s: %s", file, strerror(errno));
        return 0;
    }
    return 1;
}

/* The configuration of this sync: the command line over the
   configuration of the user of pages, which goes to stored (the default
   when there is none). ADMIN_OK, or ADMIN_FAILED after a message. */
static int Configure(const SyncRequest* request, PageStore* pages, SyncConfig* stored,
                     SyncConfig* config)
{
    std::string why;
    if (ReadSyncConfig(pages, stored, &why) < 0) {
        // --reset with a URL starts again from the command line alone.
        if (!request->reset || request->url == nullptr) {
            AdminError("cannot read %s: %s; --reset with the calendar's URL and options starts "
                       "the sync again",
                       SyncConfigPath(pages).c_str(), why.c_str());
            return ADMIN_FAILED;
        }
        *stored = SyncConfigDefault();
    }
    *config = *stored;
    if (request->url != nullptr) {
        config->url = request->url;
    } else if (config->url.empty() && LastSyncUrl(pages, &config->url) != 0) {
        return ADMIN_FAILED;
    }
    if (request->alarm != NOTE_NO_ALARM || request->noAlarm) {
        config->alarm = request->alarm;
    }
    if (request->noCacert) {
        config->cacert.clear();
    } else if (request->cacert != nullptr) {
        // The file stays the same one, whichever the folder of the next sync.
        std::error_code error;
        config->cacert =
            std::filesystem::absolute(request->cacert, error).lexically_normal().string();
        if (error) {
            AdminError("cannot read %s: %s", request->cacert, error.message().c_str());
            return ADMIN_FAILED;
        }
    } else if (!config->cacert.empty() && !Readable(config->cacert.c_str())) {
        return ADMIN_FAILED;
    }
    if (Given(&request->from)) {
        config->from = request->from;
    }
    if (Given(&request->to)) {
        config->to = request->to;
    }
    return ADMIN_OK;
}

int AdminSync(int argc, char** argv)
{
    SyncRequest request;
    if (ParseSync(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    // A missing file would show only as a refused login or a failed
    // certificate check, which would not name the file.
    for (const char* file : {request.netrc, request.cacert}) {
        if (file != nullptr && !Readable(file)) {
            return ADMIN_FAILED;
        }
    }
    AdminUser user;
    if (AdminLogon(request.id, &user) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    if (request.status) {
        const int shown = ShowSyncLeft(&user.pages);
        AdminLogoff(&user);
        return shown;
    }
    const char* id = user.pages.id.c_str();
    SyncConfig stored, config;
    long from = 0, to = 0;
    int result = Configure(&request, &user.pages, &stored, &config);
    if (result == ADMIN_OK) {
        result = DatesOf(&config.from, &config.to, &from, &to);
    }
    if (result != ADMIN_OK) {
        AdminLogoff(&user);
        return result;
    }
    if (!request.dryRun) {
        // Two syncs of one user at once would each write the state of
        // their own run over the other's. A user registered by the planner
        // has a folder; make sure of it.
        if (!MakeUserFolder(id)) {
            AdminError("cannot make the folder %s: %s", id, strerror(errno));
            AdminLogoff(&user);
            return ADMIN_FAILED;
        }
        HoldPages(&user.pages);
        const int locked = TryLockUserSync(id);
        if (locked != 1) {
            if (locked == 0) {
                AdminError("another sync of %s is running in this folder", id);
            } else {
                AdminError("cannot lock %s/%s: %s", id, SYNC_LOCK_NAME, strerror(errno));
            }
            AdminLogoff(&user);
            return ADMIN_FAILED;
        }
        // The files sync writes in the user folder, whose temporary files
        // a killed run leaves behind.
        RemoveStaleTempFiles(id, [id](const char* target) {
            return IsPageFileName(id, target) || IsPageEventsFileName(id, target) ||
                   strcmp(target, SYNC_STATE_NAME) == 0 || strcmp(target, SYNC_CONFIG_NAME) == 0 ||
                   strcmp(target, PAGE_CONFLICTS_NAME) == 0;
        });
    }
    // A signal ends the sync after the request or write in flight, with
    // what was done recorded.
    struct sigaction stop = {};
    stop.sa_handler = StopSoon;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    DavServer server = {};
    SyncBudget budget = SyncBudgetStart(request.maxRequests, request.maxMegabytes,
                                        request.maxMembers, request.maxMinutes);
    server.budget = &budget;
    Budget = &budget;
    result = SyncWith(&request, &stored, &config, from, to, &server, &user);
    DavClose(&server);
    curl_global_cleanup();
    AdminLogoff(&user);
    return result;
}
