// SPDX-License-Identifier: GPL-3.0-or-later
// The password prompt: the terminal echoes nothing while the password is
// typed, and the typed bytes are read straight from the descriptor so that
// no copy is left behind in a buffer of the C library.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tools/admin/account.h"

/* Reads one line from fd into buffer (the line end dropped, bytes beyond
   size - 1 dropped too). -1 when the input ended before any byte. */
static int ReadLine(int fd, char* buffer, size_t size)
{
    size_t kept = 0;
    int any = 0;
    for (;;) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || c == '\n') {
            any |= n > 0;
            break;
        }
        any = 1;
        if (kept + 1 < size) {
            buffer[kept++] = c;
        }
    }
    if (kept > 0 && buffer[kept - 1] == '\r') {
        kept--;
    }
    buffer[kept] = '\0';
    return any ? 0 : -1;
}

/* The terminal's modes from before the prompt and during it, for the
   signal handler; QuietOn while the prompt has the terminal. */
static struct termios SavedModes;
static struct termios QuietModes;
static volatile sig_atomic_t QuietOn = 0;

/* The signals that end or stop the program by default: each puts the
   terminal back as it was before it does what it does. A signal that the
   program was started to ignore stays ignored. */
static const int PromptSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE, SIGALRM,
                                    SIGUSR1, SIGUSR2, SIGTSTP, SIGTTIN, SIGTTOU};
#define PROMPT_SIGNAL_COUNT (sizeof PromptSignals / sizeof PromptSignals[0])
static struct sigaction SavedActions[PROMPT_SIGNAL_COUNT];

static void SetAction(int sig, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

/* Gives the terminal back, then lets the signal act as it would have;
   after a stop, the prompt takes the terminal again and goes on. Only
   async-signal-safe calls are made here. */
static void RestoreAndRaise(int sig)
{
    const int saved = errno;
    if (QuietOn) {
        tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
    }
    SetAction(sig, SIG_DFL);
    raise(sig);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
    // Here only after a stop, when the program is continued.
    SetAction(sig, RestoreAndRaise);
    if (QuietOn) {
        tcsetattr(STDIN_FILENO, TCSANOW, &QuietModes);
    }
    errno = saved;
}

static void CatchPromptSignals(void)
{
    for (size_t i = 0; i < PROMPT_SIGNAL_COUNT; i++) {
        sigaction(PromptSignals[i], nullptr, &SavedActions[i]);
        if (SavedActions[i].sa_handler != SIG_IGN) {
            SetAction(PromptSignals[i], RestoreAndRaise);
        }
    }
}

static void ReleasePromptSignals(void)
{
    for (size_t i = 0; i < PROMPT_SIGNAL_COUNT; i++) {
        sigaction(PromptSignals[i], &SavedActions[i], nullptr);
    }
}

int ReadPasswordAs(const char* prompt, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &SavedModes) != 0) {
        return ReadLine(STDIN_FILENO, buffer, size);
    }
    QuietModes = SavedModes;
    QuietModes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    QuietModes.c_lflag |= ECHONL;
    fputs(prompt, stderr);
    fflush(stderr);
    CatchPromptSignals();
    QuietOn = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &QuietModes) != 0) {
        QuietOn = 0;
        ReleasePromptSignals();
        return -1;
    }
    int result = ReadLine(STDIN_FILENO, buffer, size);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedModes);
    QuietOn = 0;
    ReleasePromptSignals();
    return result;
}
