// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/* open is variadic in the C library, so the table holds this fixed form. */
static int SysOpen(const char* path, int flags, mode_t mode)
{
    return open(path, flags, mode);
}

/* The real system calls; see fileio.h. */
FileCallTable FileCalls = {SysOpen, read, write, fsync, close, rename, link, unlink};

/* Room for a path and the suffix of its temporary file. */
#define PATH_BUFFER_SIZE 4096

/* Temporary files are told apart by the process and a running number;
   O_EXCL makes sure an existing file is never taken over. */
static unsigned TempCounter = 0;
#define TEMP_ATTEMPTS 100

int ReadSmallFile(const char* path, unsigned char* data, size_t size, size_t* got)
{
    if (path == nullptr || data == nullptr || got == nullptr) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    *got = 0;
    // A named pipe in place of a planner file would hold the open until
    // some other program writes to it; without waiting it reads as empty.
    int fd = FileCalls.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
        return FILEIO_FAILED;
    }
    while (*got < size) {
        ssize_t n = FileCalls.read(fd, data + *got, size - *got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            int saved = errno;
            FileCalls.close(fd);
            errno = saved;
            return FILEIO_FAILED;
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<size_t>(n);
    }
    // Everything wanted has been read; a failing close of a file opened
    // only for reading cannot lose anything, so it does not undo the read.
    FileCalls.close(fd);
    return FILEIO_OK;
}

/* The directory part of path ("." when it has none) into dir. */
static int DirectoryOf(const char* path, char* dir, size_t size)
{
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        return snprintf(dir, size, ".") < static_cast<int>(size) ? 0 : -1;
    }
    int len = slash == path ? 1 : static_cast<int>(slash - path);
    return snprintf(dir, size, "%.*s", len, path) < static_cast<int>(size) ? 0 : -1;
}

/* Flushes the directory entry of a renamed file to disk. */
static int SyncDirectory(const char* path)
{
    char dir[PATH_BUFFER_SIZE];
    if (DirectoryOf(path, dir, sizeof dir) != 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = FileCalls.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (FileCalls.fsync(fd) != 0) {
        int saved = errno;
        FileCalls.close(fd);
        errno = saved;
        return -1;
    }
    return FileCalls.close(fd);
}

/* Creates a new temporary file beside path; its name goes into temp. */
static int CreateTempFile(const char* path, char* temp, size_t size)
{
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; attempt++) {
        int len = snprintf(temp, size, "%s.%ld.%u.tmp", path, static_cast<long>(getpid()),
                           TempCounter++);
        if (len < 0 || static_cast<size_t>(len) >= size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = FileCalls.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

/* Writes data to the open temporary file, flushes it to disk and closes
   it. The descriptor is closed whatever happens. */
static int FillTempFile(int fd, const void* data, size_t size)
{
    int failed = 0;
    ssize_t n = FileCalls.write(fd, data, size);
    if (n < 0) {
        failed = 1;
    } else if (static_cast<size_t>(n) != size) {
        // A write cut short leaves errno alone: the disk ran out of room.
        errno = ENOSPC;
        failed = 1;
    }
    if (!failed && FileCalls.fsync(fd) != 0) {
        failed = 1;
    }
    int saved = errno;
    if (FileCalls.close(fd) != 0 && !failed) {
        return -1;
    }
    errno = saved;
    return failed ? -1 : 0;
}

/* Moves the finished temporary file to path: over an existing file when
   replace is set, else only when path does not exist yet. */
static int PutInPlace(const char* temp, const char* path, int replace)
{
    if (replace) {
        return FileCalls.rename(temp, path);
    }
    if (FileCalls.link(temp, path) != 0) {
        return -1;
    }
    // The target is in place; the second name of the file goes away.
    return FileCalls.unlink(temp);
}

static int WriteFileVia(const char* path, const void* data, size_t size, int replace)
{
    if (path == nullptr || (data == nullptr && size > 0)) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    char temp[PATH_BUFFER_SIZE];
    int fd = CreateTempFile(path, temp, sizeof temp);
    if (fd < 0) {
        return FILEIO_FAILED;
    }
    if (FillTempFile(fd, data, size) != 0 || PutInPlace(temp, path, replace) != 0) {
        int saved = errno;
        FileCalls.unlink(temp);
        errno = saved;
        return saved == EEXIST && !replace ? FILEIO_EXISTS : FILEIO_FAILED;
    }
    return SyncDirectory(path) == 0 ? FILEIO_OK : FILEIO_FAILED;
}

int WriteFileAtomic(const char* path, const void* data, size_t size)
{
    return WriteFileVia(path, data, size, 1);
}

int WriteFileNew(const char* path, const void* data, size_t size)
{
    return WriteFileVia(path, data, size, 0);
}

/* The process of a temporary file's name "<target>.<pid>.<n>.tmp", or 0
   when the name is not one of them. */
static pid_t TempFileOwner(const char* name)
{
    size_t len = strlen(name);
    static const char suffix[] = ".tmp";
    if (len < sizeof suffix || strcmp(name + len - (sizeof suffix - 1), suffix) != 0) {
        return 0;
    }
    size_t end = len - (sizeof suffix - 1);
    size_t at = end;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') {
        at--;
    }
    if (at == end || at < 2 || name[at - 1] != '.') {
        return 0;
    }
    size_t pidEnd = at - 1;
    at = pidEnd;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') {
        at--;
    }
    if (at == pidEnd || at < 2 || name[at - 1] != '.' || pidEnd - at > 9) {
        return 0;
    }
    return static_cast<pid_t>(strtol(name + at, nullptr, 10));
}

void RemoveStaleTempFiles(const char* dir)
{
    DIR* folder = opendir(dir);
    if (folder == nullptr) {
        return;
    }
    while (const struct dirent* entry = readdir(folder)) {
        pid_t owner = TempFileOwner(entry->d_name);
        // A process that still runs, or one this process may not ask
        // about, may still be saving: its file stays.
        if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        char path[PATH_BUFFER_SIZE];
        int len = snprintf(path, sizeof path, "%s/%s", dir, entry->d_name);
        if (len > 0 && static_cast<size_t>(len) < sizeof path) {
            FileCalls.unlink(path);
        }
    }
    closedir(folder);
}
