// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one program and reports its wall time and peak resident memory, so
// that the figures are the program's own: a child's peak includes what its
// parent held when it forked (the pages the two shared count as the
// child's until it calls exec), and this process holds next to nothing.
//
// Usage: peak REPORT PROGRAM [ARGUMENT...]
// REPORT gets one line "SECONDS KIB STATUS": the wall time from the fork
// to the end of the program, its peak resident memory in KiB (ru_maxrss)
// and its exit status (128 + the signal for a killed program). Standard
// input, output and error are the program's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

static double Now(void)
{
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) * 1e-9;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fputs("usage: peak REPORT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    FILE* report = fopen(argv[1], "w");
    if (report == nullptr) {
        perror(argv[1]);
        return 2;
    }
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            return 2;
        }
    }
    const double wall = Now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    fprintf(report, "%.6f %ld %d\n", wall, usage.ru_maxrss, code);
    return fclose(report) == 0 ? 0 : 2;
}
