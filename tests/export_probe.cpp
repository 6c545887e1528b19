// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into the planner before its main runs (LD_PRELOAD): looks up the
// client window procedure by its exported name, as a program outside the
// planner does, and ends the process at once, with 0 when the planner's own
// file exports the name and 1 when not.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

__attribute__((constructor)) static void ProbeClientWndProc(void)
{
    void* proc = dlsym(RTLD_DEFAULT, "CLIENTWNDPROC");
    Dl_info info = {};
    char program[PATH_MAX];
    char owner[PATH_MAX];
    if (proc == nullptr || dladdr(proc, &info) == 0 ||
        realpath("/proc/self/exe", program) == nullptr ||
        realpath(info.dli_fname, owner) == nullptr) {
        fprintf(stderr, "CLIENTWNDPROC is not exported: %s\n", proc ? "no file" : dlerror());
        _exit(1);
    }
    if (strcmp(program, owner) != 0) {
        fprintf(stderr, "CLIENTWNDPROC comes from %s, not from %s\n", owner, program);
        _exit(1);
    }
    fprintf(stderr, "CLIENTWNDPROC is exported by the program\n");
    _exit(0);
}
