// SPDX-License-Identifier: GPL-3.0-or-later
// The removal of a file.
#include <cerrno>

#include "storage/pages/fileaccess.h"
#include "storage/pages/files.h"

// Unlinks the file by its name within its opened folder, and counts one already gone as removed,
// so a repeated call succeeds.
int RemoveFile(const char* path, Folder* via)
{
    if (path == nullptr) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    const char* name;
    int folder = OpenFolderOf(path, &name, via);
    if (folder < 0) {
        // Without its folder the file cannot exist either.
        return errno == ENOENT ? FILEIO_OK : FILEIO_FAILED;
    }
    if (FileCalls.unlinkat(folder, name, 0) != 0 && errno != ENOENT) {
        return CloseKeepingErrno(folder, FILEIO_FAILED, via);
    }
    CloseOpened(folder, via);
    return FILEIO_OK;
}
