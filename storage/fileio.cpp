// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

/* open is variadic in the C library, so the table holds this fixed form. */
static int SysOpen(const char* path, int flags, mode_t mode)
{
    return open(path, flags, mode);
}

/* The real system calls; see fileio.h. */
FileCallTable FileCalls = {SysOpen, read, write, fsync, close, rename, link, unlink, syncfs};

/* Room for a path and the suffix of its temporary file. */
#define PATH_BUFFER_SIZE 4096

/* Temporary files are told apart by the process and a running number;
   O_EXCL makes sure an existing file is never taken over. */
static unsigned TempCounter = 1;
#define TEMP_ATTEMPTS 100

/* While writes are deferred, the one temporary file of a target is
   "<target>.<pid>.0.tmp", a name that the running number, which starts at
   1, never gives; so it is found again from the target alone, and the
   folders written to are all that has to be held, however many files. */
#define DEFERRED_NUMBER 0
static int Deferring = 0;
static std::vector<std::string> DeferredFolders;
static long DeferringProcess; /* getpid() while deferring */

/* One bit for each hash of a target written while deferring: a target
   whose bit is clear has no temporary file, so a read of it need not look
   for one. The table has a fixed size however many files are written. */
#define WRITTEN_BITS (1 << 20)
static unsigned char WrittenTargets[WRITTEN_BITS / 8];

static unsigned TargetBit(const char* target)
{
    unsigned hash = 2166136261u; // FNV-1a
    for (const char* c = target; *c != '\0'; c++) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    }
    return hash % WRITTEN_BITS;
}

/* The temporary file of target while writes are deferred. */
static int DeferredTempName(const char* target, char* temp, size_t size)
{
    int len = snprintf(temp, size, "%s.%ld.%d.tmp", target, DeferringProcess, DEFERRED_NUMBER);
    if (len < 0 || static_cast<size_t>(len) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

int ReadSmallFile(const char* path, unsigned char* data, size_t size, size_t* got)
{
    if (path == nullptr || data == nullptr || got == nullptr) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    *got = 0;
    // A named pipe in place of a planner file would hold the open until
    // some other program writes to it; without waiting it reads as empty.
    int fd = -1;
    char temp[PATH_BUFFER_SIZE];
    const unsigned bit = Deferring ? TargetBit(path) : 0;
    if (Deferring && (WrittenTargets[bit / 8] & (1u << (bit % 8))) != 0 &&
        DeferredTempName(path, temp, sizeof temp) == 0) {
        fd = FileCalls.open(temp, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    }
    if (fd < 0) {
        fd = FileCalls.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    }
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
        int len =
            snprintf(temp, size, "%s.%ld.%u.tmp", path, static_cast<long>(getpid()), TempCounter++);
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

/* Writes data to the open temporary file, flushes it to disk when flush is
   set and closes it. The descriptor is closed whatever happens. */
static int FillTempFile(int fd, const void* data, size_t size, int flush)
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
    if (FillTempFile(fd, data, size, 1) != 0 || PutInPlace(temp, path, replace) != 0) {
        int saved = errno;
        FileCalls.unlink(temp);
        errno = saved;
        return saved == EEXIST && !replace ? FILEIO_EXISTS : FILEIO_FAILED;
    }
    return SyncDirectory(path) == 0 ? FILEIO_OK : FILEIO_FAILED;
}

/* Notes the folder of path as one that CommitWrites has to look through. */
static int NoteDeferredFolder(const char* path)
{
    char dir[PATH_BUFFER_SIZE];
    if (DirectoryOf(path, dir, sizeof dir) != 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (const std::string& folder : DeferredFolders) {
        if (folder == dir) {
            return 0;
        }
    }
    DeferredFolders.push_back(dir);
    return 0;
}

/* Fills the deferred temporary file of path, replacing an earlier one. */
static int WriteDeferred(const char* path, const void* data, size_t size)
{
    if (path == nullptr || (data == nullptr && size > 0)) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    char temp[PATH_BUFFER_SIZE];
    if (DeferredTempName(path, temp, sizeof temp) != 0 || NoteDeferredFolder(path) != 0) {
        return FILEIO_FAILED;
    }
    const unsigned bit = TargetBit(path);
    WrittenTargets[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    int fd = FileCalls.open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return FILEIO_FAILED;
    }
    if (FillTempFile(fd, data, size, 0) != 0) {
        int saved = errno;
        FileCalls.unlink(temp);
        errno = saved;
        return FILEIO_FAILED;
    }
    return FILEIO_OK;
}

int WriteFileAtomic(const char* path, const void* data, size_t size)
{
    if (Deferring) {
        return WriteDeferred(path, data, size);
    }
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

void DeferWrites(void)
{
    Deferring = 1;
    DeferringProcess = static_cast<long>(getpid());
    DeferredFolders.clear();
    memset(WrittenTargets, 0, sizeof WrittenTargets);
}

/* The target of a deferred temporary file's name of this process into
   target, or -1 when name is not one. */
static int DeferredTarget(const char* name, char* target, size_t size)
{
    char suffix[64];
    snprintf(suffix, sizeof suffix, ".%ld.%d.tmp", DeferringProcess, DEFERRED_NUMBER);
    size_t len = strlen(name), tail = strlen(suffix);
    if (len <= tail || strcmp(name + len - tail, suffix) != 0 || len - tail >= size) {
        return -1;
    }
    memcpy(target, name, len - tail);
    target[len - tail] = '\0';
    return 0;
}

/* Calls done(folder, temp, target) for every deferred temporary file of
   folder, each path relative to the current directory. Stops at the first
   call that fails and returns -1; 0 when all succeeded. */
static int EachDeferred(const std::string& folder,
                        int (*done)(const char* temp, const char* target))
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return -1;
    }
    int result = 0;
    while (const struct dirent* entry = readdir(dir)) {
        char name[PATH_BUFFER_SIZE];
        if (DeferredTarget(entry->d_name, name, sizeof name) != 0) {
            continue;
        }
        char temp[PATH_BUFFER_SIZE], target[PATH_BUFFER_SIZE];
        int tempLen = snprintf(temp, sizeof temp, "%s/%s", folder.c_str(), entry->d_name);
        int targetLen = snprintf(target, sizeof target, "%s/%s", folder.c_str(), name);
        if (tempLen < 0 || targetLen < 0 || static_cast<size_t>(tempLen) >= sizeof temp ||
            static_cast<size_t>(targetLen) >= sizeof target) {
            errno = ENAMETOOLONG;
            result = -1;
            break;
        }
        if (done(temp, target) != 0) {
            result = -1;
            break;
        }
    }
    int saved = errno;
    closedir(dir);
    errno = saved;
    return result;
}

static int RemoveTemp(const char* temp, const char*)
{
    FileCalls.unlink(temp);
    return 0;
}

static int RenameTemp(const char* temp, const char* target)
{
    return FileCalls.rename(temp, target);
}

void AbandonWrites(void)
{
    for (const std::string& folder : DeferredFolders) {
        EachDeferred(folder, RemoveTemp);
    }
    DeferredFolders.clear();
    Deferring = 0;
}

int CommitWrites(void)
{
    if (DeferredFolders.empty()) {
        Deferring = 0;
        return FILEIO_OK;
    }
    // One flush of the file system writes the data of every temporary file
    // before any of them takes the place of its target.
    int fd = FileCalls.open(DeferredFolders[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    int failed = fd < 0 || FileCalls.syncfs(fd) != 0;
    int saved = errno;
    if (fd >= 0) {
        FileCalls.close(fd);
    }
    for (const std::string& folder : DeferredFolders) {
        if (!failed && EachDeferred(folder, RenameTemp) != 0) {
            failed = 1;
            saved = errno;
        }
        // The renames of a folder are flushed with the folder; a folder
        // of which not all were renamed loses its remaining ones.
        char inside[PATH_BUFFER_SIZE];
        snprintf(inside, sizeof inside, "%s/.", folder.c_str());
        if (!failed && SyncDirectory(inside) != 0) {
            failed = 1;
            saved = errno;
        }
    }
    if (failed) {
        AbandonWrites();
        errno = saved;
        return FILEIO_FAILED;
    }
    DeferredFolders.clear();
    Deferring = 0;
    return FILEIO_OK;
}

int OpenInputStream(InputStream* stream, const char* path)
{
    stream->at = stream->end = 0;
    stream->fd = strcmp(path, "-") == 0 ? dup(STDIN_FILENO)
                                        : FileCalls.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (stream->fd < 0) {
        return FILEIO_FAILED;
    }
    struct stat info;
    if (fstat(stream->fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
        FileCalls.close(stream->fd);
        stream->fd = -1;
        return FILEIO_NOT_STREAM;
    }
    return FILEIO_OK;
}

/* Refills the buffer: 1 when it holds bytes, 0 at the end, -1 on failure. */
static int FillStream(InputStream* stream)
{
    for (;;) {
        ssize_t n = FileCalls.read(stream->fd, stream->buffer, sizeof stream->buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0 ? 0 : -1;
        }
        stream->at = 0;
        stream->end = static_cast<size_t>(n);
        return 1;
    }
}

ssize_t StreamRead(InputStream* stream, void* data, size_t size)
{
    if (stream->at == stream->end) {
        int filled = FillStream(stream);
        if (filled <= 0) {
            return filled;
        }
    }
    size_t n = std::min(size, stream->end - stream->at);
    memcpy(data, stream->buffer + stream->at, n);
    stream->at += n;
    return static_cast<ssize_t>(n);
}

void CloseInputStream(InputStream* stream)
{
    if (stream->fd >= 0) {
        FileCalls.close(stream->fd);
        stream->fd = -1;
    }
}
