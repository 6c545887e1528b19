// SPDX-License-Identifier: GPL-3.0-or-later
// Times a terminal program's first screen: the program runs on a pseudo
// terminal of 80 x 24 of its own; once a text has appeared in what it
// writes there, the screen is complete when the program has written
// nothing more for QUIET_MS. The time from the fork to the last byte of
// the screen is reported; then the program is killed.
//
// Usage: first_screen TEXT PROGRAM [ARGUMENT...]
// Prints the seconds on standard output; exit status 1 when the program
// ended, or ten seconds passed, before it showed the text.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

static double Now(void)
{
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) * 1e-9;
}

#define WAIT_MS 10000
#define QUIET_MS 300

int main(int argc, char** argv)
{
    if (argc < 3) {
        fputs("usage: first_screen TEXT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const std::string text = argv[1];
    struct winsize size = {24, 80, 0, 0};
    int terminal = -1;
    const double start = Now();
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) {
        perror("forkpty");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    std::string seen;
    bool found = false;
    double last = -1;
    while (Now() - start < WAIT_MS / 1000.0) {
        struct pollfd ready = {terminal, POLLIN, 0};
        if (poll(&ready, 1, found ? QUIET_MS : WAIT_MS) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        last = Now() - start;
        if (!found) {
            // Only the tail that may hold the start of the text is kept.
            seen.append(buffer, static_cast<size_t>(n));
            found = seen.find(text) != std::string::npos;
            if (!found && seen.size() > text.size()) {
                seen.erase(0, seen.size() - text.size());
            }
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (!found) {
        fprintf(stderr, "first_screen: %s never showed \"%s\"\n", argv[2], argv[1]);
        return 1;
    }
    printf("%.6f\n", last);
    return 0;
}
