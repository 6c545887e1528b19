// SPDX-License-Identifier: GPL-3.0-or-later
// vorlix_full_folder FOLDER: makes FOLDER the planner folder of the
// iCalendar rows of the table, BENCH_USER with a full page on every day of
// the window (36,525 files, 474,825 notes), for vorlix-admin to export.
#include <cstdio>

#include "bench/everyday.h"
#include "storage/userlist.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: vorlix_full_folder FOLDER\n");
        return 2;
    }
    if (!MakeFullFolder(argv[1])) {
        return 1;
    }
    // The session registered BENCH_USER but ended without the Quit that
    // writes the user list; the list it holds is written as Quit would.
    SaveMainFile();
    return 0;
}
