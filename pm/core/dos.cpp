// SPDX-License-Identifier: GPL-3.0-or-later
// Control-program services on the file system.
#include <cerrno>
#include <sys/stat.h>

#include "pm/core/core.h"

APIRET DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2)
{
    if (!pszDirName || !*pszDirName || peaop2)
        return ERROR_PATH_NOT_FOUND;
    /* A new directory belongs to its owner alone, whatever the umask;
       chmod puts back what a strict umask took from the owner. */
    if (mkdir(pszDirName, 0700) == 0) {
        chmod(pszDirName, 0700);
        return NO_ERROR;
    }
    switch (errno) {
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_PATH_NOT_FOUND;
    }
}
