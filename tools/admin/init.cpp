// SPDX-License-Identifier: GPL-3.0-or-later
// init: the startup file of an empty user list.
#include <cerrno>
#include <cstring>

#include "storage/pages/files.h"
#include "storage/userlist.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"

/* The empty list: every entry zero bytes, each stored plus the addend. */
int AdminInit(int argc, char** argv)
{
    if (ReadNoArgs("init", argc, argv) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    unsigned char data[MAINFILE_SIZE];
    memset(data, MainFileAddend, sizeof data);
    int result = WriteFileNew(MAINFILE_NAME, data, sizeof data);
    if (result == FILEIO_EXISTS) {
        AdminError("%s already exists", MAINFILE_NAME);
        return ADMIN_FAILED;
    }
    if (result != FILEIO_OK) {
        AdminError("cannot write %s: %s", MAINFILE_NAME, strerror(errno));
        return ADMIN_FAILED;
    }
    return ADMIN_OK;
}
