// vorlix-admin: looks after a planner folder from the command line.
//
//   vorlix-admin init   writes the startup file of an empty user list into
//                       the current directory; an existing one is kept.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/fileio.h"
#include "storage/userlist.h"

static const char Usage[] = "usage: vorlix-admin init\n";

static const char Help[] =
    "usage: vorlix-admin init\n"
    "\n"
    "Looks after the planner folder in the current directory.\n"
    "\n"
    "commands:\n"
    "  init    write the startup file " MAINFILE_NAME " of an empty user list;\n"
    "          an existing startup file is never replaced\n"
    "\n"
    "options:\n"
    "  --help  show this text and exit\n";

/* The empty list: every entry zero bytes, each stored plus the addend. */
static int Init(void)
{
    unsigned char data[MAINFILE_SIZE];
    memset(data, MainFileAddend, sizeof data);
    int result = WriteFileNew(MAINFILE_NAME, data, sizeof data);
    if (result == FILEIO_EXISTS) {
        fprintf(stderr, "vorlix-admin: %s already exists\n", MAINFILE_NAME);
        return 1;
    }
    if (result != FILEIO_OK) {
        fprintf(stderr, "vorlix-admin: cannot write %s: %s\n", MAINFILE_NAME, strerror(errno));
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(Help, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "init") == 0) {
        return Init();
    }
    fputs(Usage, stderr);
    return 2;
}
