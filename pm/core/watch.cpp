// SPDX-License-Identifier: GPL-3.0-or-later
// Folder watches: the kernel tells of a change in a folder through one
// inotify descriptor, which lies in the wake-up set of the session, so the
// program learns of the change in its wait for input without a thread or
// a timer, and a window learns of it as a posted message.
#include <sys/inotify.h>
#include <unistd.h>

#include <map>

#include "pm/core/core.h"

namespace {

struct PmWatch {
    int wd;
    HWND hwnd;
    ULONG msg;
};

int pmInotify = -1;
ULONG pmLastWatch = 0;
std::map<ULONG, PmWatch> pmWatches;

/* The changes that can make another file of the same name: a write that
   ended, a rename into or out of the folder, a removal, the folder's own
   end. */
const uint32_t pmWatchEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                               IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF;

bool PmOpenInotify(void)
{
    if (pmInotify >= 0)
        return true;
    pmInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (pmInotify < 0)
        return false;
    if (!PmAddWakeFd(pmInotify)) {
        close(pmInotify);
        pmInotify = -1;
        return false;
    }
    return true;
}

} // namespace

ULONG WinWatchFolder(HWND hwnd, PCSZ pszFolder, ULONG msg)
{
    if (!pmHmq)
        return PmFail(PMERR_NOT_IN_A_PM_SESSION, 0);
    if (!pszFolder || !PmFindWindow(hwnd))
        return PmFail(PMERR_INVALID_PARAMETER, 0);
    if (PmQueryWakeFd() < 0 || !PmOpenInotify())
        return PmFail(PMERR_INVALID_PARAMETER, 0);
    int wd = inotify_add_watch(pmInotify, pszFolder, pmWatchEvents | IN_ONLYDIR);
    if (wd < 0)
        return PmFail(PMERR_INVALID_PARAMETER, 0);
    pmWatches[++pmLastWatch] = PmWatch{wd, hwnd, msg};
    return pmLastWatch;
}

BOOL WinEndWatch(ULONG watch)
{
    auto found = pmWatches.find(watch);
    if (found == pmWatches.end())
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    int wd = found->second.wd;
    pmWatches.erase(found);
    /* Two watches of one folder share the kernel's watch. */
    for (const auto& [id, other] : pmWatches)
        if (other.wd == wd)
            return TRUE;
    inotify_rm_watch(pmInotify, wd);
    return TRUE;
}

bool PmPostWatchMessages(void)
{
    if (pmInotify < 0)
        return false;
    std::map<int, bool> changed;
    alignas(struct inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(pmInotify, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            changed[event->wd] = true;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    bool posted = false;
    for (const auto& [id, watch] : pmWatches)
        if (changed.count(watch.wd) != 0 && PmFindWindow(watch.hwnd))
            posted = WinPostMsg(watch.hwnd, watch.msg, MPFROMLONG(id), MPVOID) || posted;
    return posted;
}
