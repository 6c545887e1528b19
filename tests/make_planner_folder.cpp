// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the admin tests' planner folder in the current directory, for the
// tests that are not written in C++, and enters notes into it as the
// planner does:
//   make_planner_folder                      the users and their notes
//   make_planner_folder --users              the users alone
//   make_planner_folder --note MM/DD/YY HOUR TEXT
//                                            TEXT at HOUR in anna's page,
//                                            "" as an emptied note dialog
//   make_planner_folder --note-beside MM/DD/YY HOUR TEXT
//                                            the same, saved only after
//                                            "entered" was written and a
//                                            line was read: a page left
//                                            open while others write
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "admin_fixture.h"

/* Says that the note is entered and waits for a line. */
static void WaitForALine(void)
{
    char line[16];
    puts("entered");
    fflush(stdout);
    if (fgets(line, sizeof line, stdin) == nullptr) {
        exit(1);
    }
}

int main(int argc, char** argv)
{
    const int beside = argc == 5 && strcmp(argv[1], "--note-beside") == 0;
    if (argc == 5 && (strcmp(argv[1], "--note") == 0 || beside)) {
        if (SaveNote(FIXTURE_ID, FIXTURE_PASSWORD, argv[2], atoi(argv[3]), argv[4],
                     beside ? WaitForALine : nullptr) != 0) {
            fputs("make_planner_folder: the note could not be saved\n", stderr);
            return 1;
        }
        return 0;
    }
    if (MakePlannerFolder(argc == 2 && strcmp(argv[1], "--users") == 0 ? 0 : 1) != 0) {
        fputs("make_planner_folder: the planner folder could not be made\n", stderr);
        return 1;
    }
    return 0;
}
