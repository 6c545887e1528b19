// SPDX-License-Identifier: GPL-3.0-or-later
// Saves one note as the planner does, for the tests that are not written
// in C++: save_note ID PASSWORD MM/DD/YY HOUR TEXT in the planner folder
// that is the current directory.
#include <cstdio>
#include <cstdlib>

#include "admin_fixture.h"

int main(int argc, char** argv)
{
    if (argc != 6) {
        fputs("usage: save_note ID PASSWORD MM/DD/YY HOUR TEXT\n", stderr);
        return 2;
    }
    if (SaveNote(argv[1], argv[2], argv[3], atoi(argv[4]), argv[5]) != 0) {
        fputs("save_note: the note could not be saved\n", stderr);
        return 1;
    }
    return 0;
}
