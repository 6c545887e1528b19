// SPDX-License-Identifier: GPL-3.0-or-later
// The read of a small file whole, and the status of a file.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "storage/pages/fileaccess.h"
#include "storage/pages/files.h"

int FileStatus(const char* path, struct stat* info, Folder* via)
{
    const char* name;
    int folder = OpenFolderOf(path, &name, via);
    if (folder < 0) {
        return FILEIO_FAILED;
    }
    if (fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW) != 0) {
        return CloseKeepingErrno(folder, FILEIO_FAILED, via);
    }
    CloseOpened(folder, via);
    return FILEIO_OK;
}

int ReadOpenFile(int fd, unsigned char* data, size_t size, size_t* got)
{
    *got = 0;
    // A regular file fills the buffer at the first read when it is large
    // enough; only a shorter read asks what the file is, and the size it
    // tells ends the reading of a regular file without a read of its end,
    // so that reading a page (into room for one byte more) costs an open, a
    // read, a status and a close. A directory fails the read itself.
    int checked = 0;
    off_t end = 0;
    while (*got < size) {
        ssize_t n = FileCalls.read(fd, data + *got, size - *got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return CloseKeepingErrno(fd, FILEIO_FAILED, nullptr);
        }
        if (!checked && *got + static_cast<size_t>(n) < size) {
            struct stat info;
            if (FileCalls.fstat(fd, &info) != 0) {
                return CloseKeepingErrno(fd, FILEIO_FAILED, nullptr);
            }
            if (!S_ISREG(info.st_mode)) {
                errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
                return CloseKeepingErrno(fd, FILEIO_FAILED, nullptr);
            }
            checked = 1;
            end = info.st_size;
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<size_t>(n);
        if (checked && static_cast<off_t>(*got) >= end) {
            break;
        }
    }
    // Everything wanted has been read; a failing close of a file opened
    // only for reading cannot lose anything, so it does not undo the read.
    FileCalls.close(fd);
    return FILEIO_OK;
}

int ReadSmallFile(const char* path, unsigned char* data, size_t size, size_t* got, Folder* via)
{
    if (path == nullptr || data == nullptr || got == nullptr) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    *got = 0;
    const char* name;
    int folder = OpenFolderOf(path, &name, via);
    if (folder < 0) {
        return errno == ENOENT ? FILEIO_MISSING : FILEIO_FAILED;
    }
    if (via != nullptr && via->KnownAbsent(folder, name)) {
        errno = ENOENT;
        return CloseKeepingErrno(folder, FILEIO_MISSING, via);
    }
    // A named pipe in place of a planner file would hold the open until
    // some other program writes to it; without waiting it opens at once and
    // is then refused as no regular file (unless all that was asked for is
    // waiting in it).
    int fd = FileCalls.openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
    if (fd < 0) {
        return CloseKeepingErrno(folder, errno == ENOENT ? FILEIO_MISSING : FILEIO_FAILED, via);
    }
    CloseOpened(folder, via);
    return ReadOpenFile(fd, data, size, got);
}
