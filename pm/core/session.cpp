// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a session that the user did not choose from the program: a
// signal (the session ends, the terminal closes, Ctrl+C, kill), or a
// terminal or display that is gone. The program's windows get
// WM_SAVEAPPLICATION to save what they hold before the program ends.
//
// A signal handler may do almost nothing safely, so it only writes the
// signal's number into a pipe. Every backend's wait for input watches the
// pipe's reading end and hands a wake-up to the core, which turns it into
// the message on the program's own thread. The descriptor the backends
// watch is an epoll set of the pipe and of what else may wake the program
// (the folder watches), so that each backend watches one descriptor.
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pm/core/core.h"

/* The signals that end a session; each has its default action again
   while no anchor block is held. */
static const int pmSessionSignals[] = {SIGTERM, SIGHUP, SIGINT};

static int pmWakePipe[2] = {-1, -1};
static int pmWakeSet = -1;

bool pmSessionEnded = false;

static void PmSignalHandler(int signo)
{
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signo);
    /* A full pipe already holds a wake-up; nothing is lost. */
    ssize_t written = write(pmWakePipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

void PmWatchSignals(bool on)
{
    if (pmWakePipe[0] < 0 && pipe2(pmWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        pmWakePipe[0] = pmWakePipe[1] = -1;
        return;
    }
    if (pmWakeSet < 0) {
        pmWakeSet = epoll_create1(EPOLL_CLOEXEC);
        if (pmWakeSet >= 0 && !PmAddWakeFd(pmWakePipe[0])) {
            close(pmWakeSet);
            pmWakeSet = -1;
        }
    }
    /* A wake-up of an earlier run in this process is not this run's. */
    unsigned char drop[64];
    while (on && read(pmWakePipe[0], drop, sizeof drop) > 0) {
    }
    struct sigaction action = {};
    action.sa_handler = on ? PmSignalHandler : SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = on ? SA_RESTART : 0;
    for (int signo : pmSessionSignals)
        sigaction(signo, &action, nullptr);
}

bool PmAddWakeFd(int fd)
{
    struct epoll_event event = {};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return pmWakeSet >= 0 && epoll_ctl(pmWakeSet, EPOLL_CTL_ADD, fd, &event) == 0;
}

int PmQueryWakeFd(void)
{
    return pmWakeSet >= 0 ? pmWakeSet : pmWakePipe[0];
}

void PmEndSession(void)
{
    if (pmSessionEnded || !pmHab)
        return;
    pmSessionEnded = true;
    /* The procedures may destroy windows, so the clients are listed first. */
    std::vector<HWND> clients;
    for (const auto& [hwnd, rec] : pmWindows)
        if (rec->pub.kind == PMWK_CLIENT)
            clients.push_back(hwnd);
    for (HWND hwnd : clients)
        if (PmFindWindow(hwnd))
            PmCallWindow(hwnd, WM_SAVEAPPLICATION, MPVOID, MPVOID);
}

BOOL PmInputWake(void)
{
    unsigned char byte;
    int signo = 0;
    while (pmWakePipe[0] >= 0 && read(pmWakePipe[0], &byte, 1) == 1)
        signo = byte;
    if (signo == 0)
        return PmPostWatchMessages() ? TRUE : FALSE;
    PmEndSession();
    /* The exit code a shell shows for a program ended by the signal; exit
       rather than the signal itself lets the backend put the terminal
       back in order on the way out. */
    std::exit(128 + signo);
}

BOOL PmInputSessionEnd(void)
{
    bool first = !pmSessionEnded;
    PmEndSession();
    return first ? TRUE : FALSE;
}
