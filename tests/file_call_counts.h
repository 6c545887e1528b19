// SPDX-License-Identifier: GPL-3.0-or-later
// The calls of the file call table counted, for the tests of what a page
// costs in system calls.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include "storage/pages/files.h"

/* The calls since CountFileCalls: the opens of folders and of files that
   succeeded, the opens that failed, and the other calls. */
struct FileCallCounts {
    int folders, files, missing, read, close, fstat;
};
inline FileCallCounts Counted;
inline FileCallTable Real;

/* Counts the calls from here on; FileCalls = Real stops it. */
inline void CountFileCalls()
{
    Real = FileCalls;
    Counted = {};
    FileCalls.openat = [](int dir, const char* path, int flags, mode_t mode) {
        const int fd = Real.openat(dir, path, flags, mode);
        (fd < 0 ? Counted.missing : (flags & O_DIRECTORY) != 0 ? Counted.folders : Counted.files)++;
        return fd;
    };
    FileCalls.read = [](int fd, void* buf, size_t count) {
        Counted.read++;
        return Real.read(fd, buf, count);
    };
    FileCalls.close = [](int fd) {
        Counted.close++;
        return Real.close(fd);
    };
    FileCalls.fstat = [](int fd, struct stat* info) {
        Counted.fstat++;
        return Real.fstat(fd, info);
    };
}
