// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the admin tests' planner folder in the current directory, for the
// tests that are not written in C++.
#include <cstdio>

#include "admin_fixture.h"

int main(void)
{
    if (MakePlannerFolder(1) != 0) {
        fputs("make_planner_folder: the planner folder could not be made\n", stderr);
        return 1;
    }
    return 0;
}
