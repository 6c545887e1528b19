// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/mainwnd.h"

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("vorlix %s\n", VORLIX_VERSION);
        return 0;
    }
    // The password typed at the logon and the key of the notes are in the
    // planner's memory: no core dump of it is written, and no debugger of
    // the same user attaches to it.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        fprintf(stderr, "vorlix: cannot keep the password out of core dumps: %s\n",
                strerror(errno));
        return 1;
    }
    return VorlixMain();
}
