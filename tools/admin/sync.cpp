// SPDX-License-Identifier: GPL-3.0-or-later
// sync: a two-way sync of one user's notes with one CalDAV calendar. Each
// note is one event; the state file remembers what both sides agreed on
// at the last sync, so that a change on either side since then is carried
// to the other, and a change on both is kept twice instead of lost. The
// decisions are syncplan's and the work syncrun's; here are the command's
// arguments, the logon, the folder lock and the closing line.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "storage/pages/files.h"
#include "storage/folderlock.h"
#include "storage/pages/foldernames.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/caldav/caldav.h"
#include "tools/caldav/syncpages.h"
#include "tools/caldav/syncrun.h"
#include "tools/caldav/syncserver.h"
#include "tools/caldav/syncstate.h"
#include "tools/ical/ics.h"
#include "tools/notes/dates.h"

/* The default dates: this many days back and ahead of today. */
#define DAYS_BACK 30
#define DAYS_AHEAD 365

typedef struct SyncRequest {
    const char* id;
    const char* url;
    long from, to; /* DateOrder of the first and last date */
    const char* netrc;
    const char* cacert;
    int dryRun;
    int reset;
    int alarm; /* minutes, or NOTE_NO_ALARM */
} SyncRequest;

/* Set by SIGINT and SIGTERM: the sync ends after the action in flight.
   A second signal ends it at once, as it would have without this. */
static volatile sig_atomic_t Stop;

static void StopSoon(int sig)
{
    Stop = 1;
    signal(sig, SIG_DFL);
}

/* The DateOrder days after (or before) order, clamped to the window. */
static long AddDays(long order, int days)
{
    const struct tm date = DateOfOrder(order);
    struct tm next;
    if (DateAfter(&date, days, &next)) {
        return DateOrder(&next);
    }
    return days < 0 ? (1900 + StartYear) * 10000L + 101 : (2000 + StartYear - 1) * 10000L + 1231;
}

static int ParseSync(int argc, char** argv, SyncRequest* request)
{
    *request = SyncRequest{nullptr, nullptr, 0, 0, nullptr, nullptr, 0, 0, NOTE_NO_ALARM};
    const ArgOption options[] = {
        {"--from MM/DD/YY", ARG_DATE, &request->from},
        {"--to MM/DD/YY", ARG_DATE, &request->to},
        {"--netrc FILE", ARG_TEXT, &request->netrc, "a file"},
        {"--cacert FILE", ARG_TEXT, &request->cacert, "a file"},
        {"--alarm MINUTES", ARG_INT, &request->alarm, "the minutes before each note", 0, ALARM_MAX},
        {"--dry-run", ARG_FLAG, &request->dryRun},
        {"--reset", ARG_FLAG, &request->reset},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, &request->url, nullptr};
    // Without a URL the sync goes to the calendar of the last one.
    if (ReadSomeArgs("sync", "ID [URL]", argc, argv, options, positionals, 1, "a user ID") !=
        ADMIN_OK) {
        return ADMIN_USAGE;
    }
    struct tm today;
    if ((request->from == 0 || request->to == 0) && !WindowToday(&today)) {
        return AdminUsageError("sync: today lies outside 1995-2094: give --from and --to");
    }
    const long order = request->from == 0 || request->to == 0 ? DateOrder(&today) : 0;
    request->from = request->from != 0 ? request->from : AddDays(order, -DAYS_BACK);
    request->to = request->to != 0 ? request->to : AddDays(order, DAYS_AHEAD);
    if (request->from > request->to) {
        return AdminUsageError("sync: --from lies after --to");
    }
    return ADMIN_OK;
}

static void SayError(const std::string& text)
{
    AdminError("%s", text.c_str());
}

static int SyncWith(const SyncRequest* request, DavServer* dav, AdminUser* user)
{
    SyncState state;
    std::string why;
    UserPages pages(&user->pages);
    if (request->reset) {
        state = SyncState{"", "", 0, 0, {}, {}};
    } else if (pages.ReadState(&state, &why) != 0) {
        AdminError("cannot read %s: %s; --reset starts the sync again as a first sync",
                   SyncStatePath(&user->pages).c_str(), why.c_str());
        return ADMIN_FAILED;
    }
    if (DavOpen(dav, request->url, request->netrc, request->cacert) != DAV_OK) {
        AdminError("%s", dav->error.c_str());
        return ADMIN_FAILED;
    }
    if (request->reset) {
        printf("first sync with %s: what the last sync agreed on is forgotten\n", dav->url.c_str());
    } else if (!state.url.empty() && state.url != dav->url) {
        // What was agreed with another calendar says nothing of this one.
        printf("first sync with %s: the state of the sync with %s is replaced\n", dav->url.c_str(),
               state.url.c_str());
        state = SyncState{"", "", 0, 0, {}, {}};
    }
    state.url = dav->url;
    DavRemote server(dav);
    const SyncOptions options = {user->pages.id, request->from, request->to, request->alarm,
                                 request->dryRun};
    const SyncOutput output = {stdout, SayError};
    SyncCounts counts;
    const int result = RunSync(&server, &pages, &state, &options, &output, &counts, &Stop);
    if (result == SYNC_REFUSED) {
        return ADMIN_FAILED;
    }
    if (result == SYNC_FAILED || result == SYNC_STOPPED) {
        AdminError(result == SYNC_STOPPED ? "the sync was stopped; what it did is recorded, and "
                                            "the next sync goes on from there"
                                          : "the sync stopped early; run it again to finish");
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

/* The URL of the calendar of the user's last sync, from its state. 0, or
   -1 after a message when there is none. */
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

int AdminSync(int argc, char** argv)
{
    SyncRequest request;
    if (ParseSync(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    // A missing file would show only as a refused login or a failed
    // certificate check, which would not name the file.
    for (const char* file : {request.netrc, request.cacert}) {
        if (file != nullptr && access(file, R_OK) != 0) {
            AdminError("cannot read %s: %s", file, strerror(errno));
            return ADMIN_FAILED;
        }
    }
    AdminUser user;
    if (AdminLogon(request.id, &user) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    const char* id = user.pages.id.c_str();
    std::string lastUrl;
    if (request.url == nullptr) {
        if (LastSyncUrl(&user.pages, &lastUrl) != 0) {
            AdminLogoff(&user);
            return ADMIN_FAILED;
        }
        request.url = lastUrl.c_str();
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
            return IsPageFileName(id, target) || strcmp(target, SYNC_STATE_NAME) == 0 ||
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
    int result = SyncWith(&request, &server, &user);
    DavClose(&server);
    curl_global_cleanup();
    AdminLogoff(&user);
    return result;
}
