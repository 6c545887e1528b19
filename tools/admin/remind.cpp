// SPDX-License-Identifier: GPL-3.0-or-later
// remind: runs beside the planner and, some minutes before each hour row
// of today that holds a note, shows the note on the desktop. It only ever
// reads: no file is written and the folder lock is never taken, so the
// planner and the other commands go on as if it were not there.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "state/state.h"
#include "storage/keychange.h"
#include "storage/pages/pageformat.h"
#include "storage/userlist.h"
#include "tools/notes/page.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/notes/dates.h"
#include "tools/admin/notify.h"
#include "tools/notes/page.h"

#define BEFORE_DEFAULT 10
/* Eight hours: the reminder of the 8:00 row never falls on the day
   before, so only today's user file is ever needed. */
#define BEFORE_MAX 480

/* The longest sleep. A sleep runs on the monotonic clock, which a change
   of the wall clock (set by hand, by NTP, or a resumed suspend) does not
   move; waking every second keeps each reminder within a second of its
   time on the wall clock. */
#define STEP_MS 1000

/* What the user folder reports: saves replace a user file by renaming a
   temporary file over it; other programs may write it in place or remove
   it; the folder itself may go away. */
#define WATCH_EVENTS \
    (IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF)

typedef struct RemindRequest {
    const char* id;
    int before; /* minutes */
} RemindRequest;

/* The state of the reminder, for the one run of this command. */
static int Before;                                    /* seconds before the hour */
static PageStore* Pages;                              /* the user's pages */
static Page DayPage;                                  /* the page of the day, as last read */
static int DayYear, DayOfYear;                        /* the local day being reminded */
static int DayInWindow;                               /* 0 for a day outside 1995-2094 */
static struct tm DayDate;                             /* that day as the planner holds it */
static time_t HourStart[PAGE_SLOTS];                  /* when each row's hour begins */
static time_t NextDayStart;                           /* the following midnight */
static unsigned Reminded;                             /* one bit per slot reminded today */
static char DayFileName[PAGE_PATH_SIZE];              /* the user file's name in the folder */
static unsigned char LogonStored[PWHASH_STORED_SIZE]; /* the user's password at the logon */

static int ParseRemind(int argc, char** argv, RemindRequest* request)
{
    *request = RemindRequest{nullptr, BEFORE_DEFAULT};
    const ArgOption options[] = {
        {"--before MINUTES", ARG_INT, &request->before, "a number of minutes", 0, BEFORE_MAX,
         "minutes"},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, nullptr};
    return ReadArgs("remind", "ID", argc, argv, options, positionals, "a user ID");
}

/* Reads the day's user file into the page, and its name into
   DayFileName. */
static void ReadDayPage(void)
{
    EmptyPage(&DayPage);
    if (!DayInWindow) {
        return;
    }
    char path[PAGE_PATH_SIZE];
    ReadPage(Pages, &DayDate, &DayPage, path, sizeof path);
    const char* name = strrchr(path, '/');
    snprintf(DayFileName, sizeof DayFileName, "%s", name != nullptr ? name + 1 : "");
}

/* The moment of hour:00 on the local day of date, daylight saving time
   as it is then. */
static time_t LocalMoment(struct tm date, int dayOffset, int hour)
{
    date.tm_mday += dayOffset;
    date.tm_hour = hour;
    date.tm_min = 0;
    date.tm_sec = 0;
    date.tm_isdst = -1;
    return mktime(&date);
}

/* Moves on to the local day of today: nothing of it reminded yet. */
static void StartDay(const struct tm* today)
{
    DayYear = today->tm_year;
    DayOfYear = today->tm_yday;
    for (int slot = 0; slot < PAGE_SLOTS; slot++) {
        HourStart[slot] = LocalMoment(*today, 0, HourOfSlot(slot));
    }
    NextDayStart = LocalMoment(*today, 1, 0);
    Reminded = 0;
    DayInWindow = WindowDate(today->tm_year + 1900, today->tm_mon + 1, today->tm_mday, &DayDate);
    DayFileName[0] = '\0';
    ReadDayPage();
}

static time_t ReminderTime(int slot)
{
    return HourStart[slot] - Before;
}

/* A reminder is shown until the hour begins; one at the hour itself
   (--before 0) during the hour's first minute. */
static time_t DueUntil(int slot)
{
    return Before > 0 ? HourStart[slot] : HourStart[slot] + 60;
}

/* A slot is due from its reminder time on, once. */
static int SlotDue(int slot, time_t now)
{
    return !(Reminded & (1u << slot)) && !PageNote(&DayPage, slot).empty() &&
           ReminderTime(slot) <= now && now < DueUntil(slot);
}

/* The page's label of a row, without the pad of the hours before 10. */
static const char* HourTitle(int slot)
{
    const char* label = PageHourLabel(slot);
    return label[0] == ' ' ? label + 1 : label;
}

/* Shows every due note, read afresh from the user file first. */
static int RemindDue(time_t now)
{
    int any = 0;
    for (int slot = 0; slot < PAGE_SLOTS; slot++) {
        any |= SlotDue(slot, now);
    }
    if (!any) {
        return 0;
    }
    ReadDayPage();
    // From the top row down, so that notes due together come in the
    // order of the page.
    for (int slot = PAGE_SLOTS - 1; slot >= 0; slot--) {
        if (SlotDue(slot, now)) {
            Reminded |= 1u << slot;
            if (ShowReminder(HourTitle(slot), PageNote(&DayPage, slot)) != 0) {
                return -1;
            }
        }
    }
    return 0;
}

/* Milliseconds to sleep: until the next reminder or midnight, at most a
   step. */
static int SleepTime(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t next = NextDayStart;
    for (int slot = 0; slot < PAGE_SLOTS; slot++) {
        time_t at = ReminderTime(slot);
        if (!(Reminded & (1u << slot)) && !PageNote(&DayPage, slot).empty() && at > now.tv_sec &&
            at < next) {
            next = at;
        }
    }
    long long ms = (static_cast<long long>(next) - now.tv_sec) * 1000 - now.tv_nsec / 1000000;
    return ms < 0 ? 0 : ms > STEP_MS ? STEP_MS : static_cast<int>(ms);
}

/* Reads what the folder reported; 1 when the day's page must be read
   again. A lost watch is dropped, to be set again on the next round. */
static int FolderChanged(int inotifyFd, int* watch)
{
    alignas(struct inotify_event) char buffer[4096];
    int changed = 0;
    for (;;) {
        ssize_t got = read(inotifyFd, buffer, sizeof buffer);
        if (got <= 0) {
            return changed;
        }
        for (char* at = buffer; at < buffer + got;) {
            const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(at);
            at += sizeof(struct inotify_event) + event->len;
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                changed = 1;
                if (*watch >= 0 && (event->mask & (IN_IGNORED | IN_MOVE_SELF))) {
                    inotify_rm_watch(inotifyFd, *watch);
                    *watch = -1;
                }
            } else if (event->len > 0 && strcmp(event->name, DayFileName) == 0) {
                changed = 1;
            }
        }
    }
}

/* 1 when the user folder that the name leads to now is another than the
   one of the logon because the password changed: a change in the middle
   (its journal is there) or one made. The pages of the new folder are
   scrambled with a key that only the new password gives. Another folder
   put in place for another reason is taken as the user folder from now. */
static int PasswordChanged(void)
{
    struct stat now;
    const char* id = Pages->id.c_str();
    if (!Pages->marked || stat(id, &now) != 0 ||
        (now.st_dev == Pages->markedDev && now.st_ino == Pages->markedIno)) {
        return 0;
    }
    if (KeyChangePending(id) || ReadMainFile() != FILEIO_OK) {
        return 1;
    }
    const int n = FindIdEntry(id);
    if (n == ID_COUNT || memcmp(IdList[n].password, LogonStored, sizeof LogonStored) != 0) {
        return 1;
    }
    MarkPages(Pages);
    return 0;
}

static int RemindLoop(int signalFd, int inotifyFd)
{
    int watch = -1;
    for (;;) {
        if (watch < 0) {
            // A folder that is not there yet holds no notes; once it is
            // watched its file is read again, since it may have come
            // with it.
            watch = inotify_add_watch(inotifyFd, Pages->id.c_str(), WATCH_EVENTS);
            // The key of the logon cannot read the pages of a new
            // password: the reminders end, and a user unit starts them
            // again, with the key that the change put in the keyring.
            if (watch >= 0 && PasswordChanged()) {
                AdminError("the password of %s has changed: start the reminders again",
                           Pages->id.c_str());
                return ADMIN_FAILED;
            }
            if (watch >= 0) {
                ReadDayPage();
            }
        }
        time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        if (local.tm_year != DayYear || local.tm_yday != DayOfYear) {
            StartDay(&local);
        }
        if (RemindDue(now) != 0) {
            return ADMIN_FAILED;
        }
        struct pollfd fds[2] = {{signalFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
        if (poll(fds, 2, SleepTime()) < 0 && errno != EINTR) {
            AdminError("cannot wait for the next reminder: %s", strerror(errno));
            return ADMIN_FAILED;
        }
        if (fds[0].revents & POLLIN) {
            return ADMIN_OK;
        }
        if ((fds[1].revents & POLLIN) && FolderChanged(inotifyFd, &watch)) {
            ReadDayPage();
        }
    }
}

int AdminRemind(int argc, char** argv)
{
    RemindRequest request;
    if (ParseRemind(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    AdminUser user;
    if (AdminLogon(request.id, &user) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    Pages = &user.pages;
    memcpy(LogonStored, IdList[user.entry].password, sizeof LogonStored);
    Before = request.before * 60;
    // On a terminal the command would otherwise just sit there.
    if (isatty(STDERR_FILENO)) {
        AdminError("reminding %s of each note %d minutes before its hour, day by day; "
                   "Ctrl+C ends it",
                   Pages->id.c_str(), request.before);
    }
    DayYear = -1;
    // The end signals are taken as events of the loop, which then ends
    // between two reminders. They are blocked before the notification
    // library starts its threads, which inherit the mask.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    int signalFd = -1, inotifyFd = -1;
    int result = ADMIN_FAILED;
    if (sigprocmask(SIG_BLOCK, &ending, nullptr) != 0 ||
        (signalFd = signalfd(-1, &ending, SFD_CLOEXEC)) < 0 ||
        (inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) < 0) {
        AdminError("cannot watch for changes: %s", strerror(errno));
    } else {
        NotifyStart();
        result = RemindLoop(signalFd, inotifyFd);
        NotifyStop();
    }
    if (inotifyFd >= 0) {
        close(inotifyFd);
    }
    if (signalFd >= 0) {
        close(signalFd);
    }
    EmptyPage(&DayPage);
    AdminLogoff(&user);
    return result;
}
