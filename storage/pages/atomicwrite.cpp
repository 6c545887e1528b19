// SPDX-License-Identifier: GPL-3.0-or-later
// The write of a whole file through a temporary file renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "storage/pages/fileaccess.h"
#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"

/* Temporary files are told apart by the process and a running number;
   O_EXCL makes sure an existing file is never taken over. */
static unsigned TempCounter = 1;
#define TEMP_ATTEMPTS 100

/* The mode of the file it replaces keeps a file that its owner made
   stricter (or shared on purpose) so. */
mode_t ModeFor(int folder, const char* name, const Folder* via)
{
    struct stat info;
    if (!(via != nullptr && via->KnownAbsent(folder, name)) &&
        fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 07777;
    }
    return PRIVATE_FILE_MODE;
}

/* The owner keeps reading and writing the file, whatever the umask took
   away. Should the mode not be set, the file has at most the owner's
   rights, which is safe. */
void KeepMode(int fd, mode_t mode, mode_t mask)
{
    if ((mode & mask) != 0) {
        fchmod(fd, mode);
    }
}

/* Creates a new temporary file for name in folder; its name goes into
   temp. */
static int CreateTempFile(int folder, const char* name, char* temp, size_t size, mode_t mode)
{
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; attempt++) {
        int len = snprintf(temp, size, "%s.%ld.%u" TEMP_FILE_SUFFIX, name,
                           static_cast<long>(getpid()), TempCounter++);
        if (len < 0 || static_cast<size_t>(len) >= size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = FileCalls.openat(folder, temp,
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

int FillTempFile(int fd, const void* data, size_t size, int flush)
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
    if (!failed && flush && FileCalls.fsync(fd) != 0) {
        failed = 1;
    }
    int saved = errno;
    if (FileCalls.close(fd) != 0 && !failed) {
        return -1;
    }
    errno = saved;
    return failed ? -1 : 0;
}

/* Moves the finished temporary file to name in folder: over an existing
   file when replace is set, else only when name does not exist yet. */
static int PutInPlace(int folder, const char* temp, const char* name, int replace)
{
    if (replace) {
        return FileCalls.renameat(folder, temp, folder, name);
    }
    if (FileCalls.linkat(folder, temp, folder, name, 0) != 0) {
        return -1;
    }
    // The target is in place; the second name of the file goes away.
    return FileCalls.unlinkat(folder, temp, 0);
}

static int WriteFileVia(const char* path, const void* data, size_t size, int replace, Folder* via)
{
    if (path == nullptr || (data == nullptr && size > 0)) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    const char* name;
    int folder = OpenFolderOf(path, &name, via);
    if (folder < 0) {
        return FILEIO_FAILED;
    }
    char temp[PATH_BUFFER_SIZE];
    const mode_t mode = ModeFor(folder, name, via);
    int fd = CreateTempFile(folder, name, temp, sizeof temp, mode);
    if (fd < 0) {
        return CloseKeepingErrno(folder, FILEIO_FAILED, via);
    }
    KeepMode(fd, mode, 07777);
    if (FillTempFile(fd, data, size, 1) != 0 || PutInPlace(folder, temp, name, replace) != 0) {
        const int failed = errno;
        FileCalls.unlinkat(folder, temp, 0);
        CloseOpened(folder, via);
        errno = failed;
        return errno == EEXIST && !replace ? FILEIO_EXISTS : FILEIO_FAILED;
    }
    if (via != nullptr) {
        via->NoteWritten(folder, name);
    }
    // The new file is in place: the save has happened. Flushing the folder
    // only hurries its entry to the disk, so a failure there is no failed
    // save, which would make the planner end and drop the user list.
    FileCalls.fsync(folder);
    CloseOpened(folder, via);
    return FILEIO_OK;
}

int WriteFileAtomic(const char* path, const void* data, size_t size, Folder* via)
{
    return WriteFileVia(path, data, size, 1, via);
}

int WriteFileNew(const char* path, const void* data, size_t size)
{
    return WriteFileVia(path, data, size, 0, nullptr);
}
