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
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/foldernames.h"

/* openat is variadic in the C library, so the table holds this fixed form. */
static int SysOpenAt(int dir, const char* path, int flags, mode_t mode)
{
    return openat(dir, path, flags, mode);
}

/* The real system calls; see fileio.h. */
FileCallTable FileCalls = {SysOpenAt, read,   write,    fsync, close,
                           renameat,  linkat, unlinkat, fstat, syncfs};

/* Planner files belong to the user who runs the planner alone. */
#define PRIVATE_FILE_MODE 0600

/* Room for a name and the suffix of its temporary file. */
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

static int ReadPending(const char* path, unsigned char* data, size_t size, size_t* got);

/* The temporary file of target while writes are deferred. */
static int DeferredTempName(const char* target, char* temp, size_t size)
{
    int len = snprintf(temp, size, "%s.%ld.%d" TEMP_FILE_SUFFIX, target, DeferringProcess,
                       DEFERRED_NUMBER);
    if (len < 0 || static_cast<size_t>(len) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

/* The folder that HoldFolder keeps open, by the name it was given, and its
   descriptor; -1 for none. */
static std::string HeldName;
static int HeldFd = -1;

/* The names in the held folder, once ListHeldFolder has read them, kept
   up to date with what this process writes there. */
static int HeldListed = 0;
static std::unordered_set<std::string> HeldNames;

/* 1 when name is known not to be in the held folder, whose descriptor is
   folder: then there is nothing to open or ask about. */
static int KnownAbsent(int folder, const char* name)
{
    return HeldListed && folder == HeldFd && HeldNames.find(name) == HeldNames.end();
}

/* Notes that this process has put name into folder. */
static void NoteWritten(int folder, const char* name)
{
    if (HeldListed && folder == HeldFd) {
        HeldNames.insert(name);
    }
}

/* Closes a descriptor that an access opened: every one but the held
   folder's, which stays open for the next access. */
static int CloseOpened(int fd)
{
    return fd == HeldFd ? 0 : FileCalls.close(fd);
}

/* Closes fd and returns result with errno as it was before the close. */
static int CloseKeepingErrno(int fd, int result)
{
    int saved = errno;
    CloseOpened(fd);
    errno = saved;
    return result;
}

/* Opens a folder, never through a symbolic link in its place, so that a
   link planted instead of a user folder cannot lead a read or a write
   outside the planner folder. */
static int OpenFolder(const char* dir)
{
    int fd = FileCalls.openat(AT_FDCWD, dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    // A folder that its user may write but not read (mode 0300) opens as
    // a path only, which is all the calls on the files in it need; its
    // entries then cannot be listed or flushed, which only costs time.
    if (fd < 0 && errno == EACCES) {
        fd = FileCalls.openat(AT_FDCWD, dir, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    }
    return fd;
}

/* Opens the folder that path lies in ("." when it has none); *name then
   points at the file's name inside it. Every later call on the file goes
   through this descriptor, so the folder cannot be swapped meanwhile. The
   held folder is not opened again. */
static int OpenFolderOf(const char* path, const char** name)
{
    const char* slash = strrchr(path, '/');
    *name = slash == nullptr ? path : slash + 1;
    char dir[PATH_BUFFER_SIZE];
    int len = slash == nullptr ? 1 : slash == path ? 1 : static_cast<int>(slash - path);
    if (snprintf(dir, sizeof dir, "%.*s", len, slash == nullptr ? "." : path) >=
        static_cast<int>(sizeof dir)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (HeldFd >= 0 && HeldName == dir) {
        return HeldFd;
    }
    return OpenFolder(dir);
}

int HoldFolder(const char* dir)
{
    ReleaseFolder();
    int fd = OpenFolder(dir);
    if (fd < 0) {
        return FILEIO_FAILED;
    }
    HeldName = dir;
    HeldFd = fd;
    return FILEIO_OK;
}

void ReleaseFolder(void)
{
    if (HeldFd >= 0) {
        FileCalls.close(HeldFd);
    }
    HeldFd = -1;
    HeldName.clear();
    HeldListed = 0;
    HeldNames.clear();
}

int ListHeldFolder(void)
{
    if (HeldFd < 0) {
        errno = EBADF;
        return FILEIO_FAILED;
    }
    int fd = FileCalls.openat(HeldFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        return fd < 0 ? FILEIO_FAILED : CloseKeepingErrno(fd, FILEIO_FAILED);
    }
    HeldNames.clear();
    errno = 0;
    while (const struct dirent* entry = readdir(dir)) {
        HeldNames.insert(entry->d_name);
    }
    const int failed = errno != 0;
    const int saved = errno;
    closedir(dir);
    HeldListed = !failed;
    if (failed) {
        HeldNames.clear();
        errno = saved;
        return FILEIO_FAILED;
    }
    return FILEIO_OK;
}

int FileStatus(const char* path, struct stat* info)
{
    if (Deferring) {
        // A file written in the batch takes its name only at the commit.
        const unsigned bit = TargetBit(path);
        if ((WrittenTargets[bit / 8] & (1u << (bit % 8))) != 0) {
            errno = ENOENT;
            return FILEIO_FAILED;
        }
    }
    const char* name;
    int folder = OpenFolderOf(path, &name);
    if (folder < 0) {
        return FILEIO_FAILED;
    }
    if (fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW) != 0) {
        return CloseKeepingErrno(folder, FILEIO_FAILED);
    }
    CloseOpened(folder);
    return FILEIO_OK;
}

/* The folder of the file a write of size bytes at data goes to, opened
   as OpenFolderOf does; -1 with EINVAL for no path or no data. */
static int OpenWriteFolder(const char* path, const void* data, size_t size, const char** name)
{
    if (path == nullptr || (data == nullptr && size > 0)) {
        errno = EINVAL;
        return -1;
    }
    return OpenFolderOf(path, name);
}

/* After a failed write: takes the temporary file away and closes its
   folder, keeping errno of the failure. */
static void DropTempFile(int folder, const char* temp)
{
    int saved = errno;
    FileCalls.unlinkat(folder, temp, 0);
    CloseOpened(folder);
    errno = saved;
}

int ReadSmallFile(const char* path, unsigned char* data, size_t size, size_t* got)
{
    if (path == nullptr || data == nullptr || got == nullptr) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    *got = 0;
    const char* name;
    int folder = OpenFolderOf(path, &name);
    if (folder < 0) {
        return errno == ENOENT ? FILEIO_MISSING : FILEIO_FAILED;
    }
    // A named pipe in place of a planner file would hold the open until
    // some other program writes to it; without waiting it opens at once and
    // is then refused as no regular file (unless a page's worth is waiting
    // in it, which is then read as the page it stands for).
    int fd = -1;
    char temp[PATH_BUFFER_SIZE];
    const unsigned bit = Deferring ? TargetBit(path) : 0;
    if (Deferring && (WrittenTargets[bit / 8] & (1u << (bit % 8))) != 0) {
        if (ReadPending(path, data, size, got)) {
            CloseOpened(folder);
            return FILEIO_OK;
        }
        if (DeferredTempName(name, temp, sizeof temp) == 0) {
            fd = FileCalls.openat(folder, temp, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
        }
    }
    if (fd < 0 && KnownAbsent(folder, name)) {
        errno = ENOENT;
        return CloseKeepingErrno(folder, FILEIO_MISSING);
    }
    if (fd < 0) {
        fd = FileCalls.openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
    }
    if (fd < 0) {
        return CloseKeepingErrno(folder, errno == ENOENT ? FILEIO_MISSING : FILEIO_FAILED);
    }
    CloseOpened(folder);
    // A regular file fills the buffer at the first read when it is large
    // enough; only a shorter read asks what the file is, so that reading a
    // whole page costs an open, a read and a close. A directory fails the
    // read itself.
    int checked = 0;
    while (*got < size) {
        ssize_t n = FileCalls.read(fd, data + *got, size - *got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return CloseKeepingErrno(fd, FILEIO_FAILED);
        }
        if (!checked && *got + static_cast<size_t>(n) < size) {
            struct stat info;
            if (FileCalls.fstat(fd, &info) != 0) {
                return CloseKeepingErrno(fd, FILEIO_FAILED);
            }
            if (!S_ISREG(info.st_mode)) {
                errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
                return CloseKeepingErrno(fd, FILEIO_FAILED);
            }
            checked = 1;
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

/* The mode a new version of the file name in folder gets: the mode of the
   file it replaces, so that a file its owner made stricter (or shared on
   purpose) stays so, else owner only. */
static mode_t ModeFor(int folder, const char* name)
{
    struct stat info;
    if (!KnownAbsent(folder, name) && fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
        return info.st_mode & 07777;
    }
    return PRIVATE_FILE_MODE;
}

/* The umask while writes are deferred, read when they began: a command
   that writes many files does not change it meanwhile. */
static mode_t DeferredUmask;

/* Gives the new file fd the mode it was created with, which a umask of
   mask cut down: the owner keeps reading and writing the file, whatever
   the umask took away. Should the mode not be set, the file has at most
   the owner's rights, which is safe. */
static void KeepMode(int fd, mode_t mode, mode_t mask)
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

static int WriteFileVia(const char* path, const void* data, size_t size, int replace)
{
    const char* name;
    int folder = OpenWriteFolder(path, data, size, &name);
    if (folder < 0) {
        return FILEIO_FAILED;
    }
    char temp[PATH_BUFFER_SIZE];
    const mode_t mode = ModeFor(folder, name);
    int fd = CreateTempFile(folder, name, temp, sizeof temp, mode);
    if (fd < 0) {
        return CloseKeepingErrno(folder, FILEIO_FAILED);
    }
    KeepMode(fd, mode, 07777);
    if (FillTempFile(fd, data, size, 1) != 0 || PutInPlace(folder, temp, name, replace) != 0) {
        DropTempFile(folder, temp);
        return errno == EEXIST && !replace ? FILEIO_EXISTS : FILEIO_FAILED;
    }
    NoteWritten(folder, name);
    // The new file is in place: the save has happened. Flushing the folder
    // only hurries its entry to the disk, so a failure there is no failed
    // save, which would make the planner end and drop the user list.
    FileCalls.fsync(folder);
    CloseOpened(folder);
    return FILEIO_OK;
}

/* The folder of path, as the folders written to are noted. */
static std::string FolderOfPath(const char* path)
{
    const char* slash = strrchr(path, '/');
    const std::string dir = slash == nullptr ? "."
                                             : std::string(path, static_cast<size_t>(slash - path));
    return dir.empty() ? "/" : dir;
}

/* Notes the folder dir as one that CommitWrites has to look through. */
static void NoteDeferredFolder(const std::string& dir)
{
    if (std::find(DeferredFolders.begin(), DeferredFolders.end(), dir) == DeferredFolders.end()) {
        DeferredFolders.push_back(dir);
    }
}

/* The writer thread of deferred writes. The files handed to it wait in a
   ring of slots that the command fills and the writer empties in order;
   a slot keeps its buffers from one file to the next, so neither thread
   allocates memory for the other to free, and the writer takes all that
   waits at once, so the two seldom wake each other. */
#define WRITER_SLOTS 256
struct WriteSlot {
    std::string path; /* as given to WriteFileAtomic */
    std::string temp; /* the temporary file's name in its folder */
    std::string data;
    int folder; /* the writer's descriptor of the file's folder */
    mode_t mode;
};
static std::mutex WriterLock;
static std::condition_variable WriterWork, WriterRoom;
static std::vector<WriteSlot> Slots;
static size_t SlotsFirst, SlotsUsed; /* the oldest slot not yet written, the slots in use */
static int WriterIdle, WriterStop;
static int WriterErrno;              /* of the first failed write, 0 for none */
static std::string WriterFailedPath; /* its path */
static std::thread Writer;
/* The writer's own descriptors of the folders written to, by name. */
static std::unordered_map<std::string, int> WriterFolders;

/* Fills the temporary file of slot; errno tells why not. */
static int WriteSlotFile(const WriteSlot& slot)
{
    int fd = FileCalls.openat(slot.folder, slot.temp.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, slot.mode);
    if (fd < 0) {
        return -1;
    }
    KeepMode(fd, slot.mode, DeferredUmask);
    if (FillTempFile(fd, slot.data.data(), slot.data.size(), 0) != 0) {
        int saved = errno;
        FileCalls.unlinkat(slot.folder, slot.temp.c_str(), 0);
        errno = saved;
        return -1;
    }
    return 0;
}

static void WriterLoop(void)
{
    std::unique_lock<std::mutex> lock(WriterLock);
    for (;;) {
        while (SlotsUsed == 0 && !WriterStop) {
            WriterIdle = 1;
            WriterWork.wait(lock);
        }
        WriterIdle = 0;
        const size_t first = SlotsFirst, count = SlotsUsed;
        if (count == 0) {
            return;
        }
        const int failed = WriterErrno != 0;
        lock.unlock();
        int error = 0;
        size_t done = 0;
        const WriteSlot* failedSlot = nullptr;
        // After a failure nothing more is written; what waits is dropped.
        for (; done < count && !failed && error == 0; done++) {
            const WriteSlot& slot = Slots[(first + done) % WRITER_SLOTS];
            if (WriteSlotFile(slot) != 0) {
                error = errno != 0 ? errno : EIO;
                failedSlot = &slot;
            }
        }
        lock.lock();
        if (failedSlot != nullptr) {
            WriterErrno = error;
            WriterFailedPath = failedSlot->path;
            done = count;
        }
        if (failed) {
            done = count;
        }
        SlotsFirst = (first + done) % WRITER_SLOTS;
        SlotsUsed -= done;
        WriterRoom.notify_one();
    }
}

/* The slot of the newest write of path that is not in its temporary file
   yet, or nullptr; WriterLock is held. */
static const WriteSlot* PendingWrite(const char* path)
{
    for (size_t i = SlotsUsed; i > 0; i--) {
        const WriteSlot& slot = Slots[(SlotsFirst + i - 1) % WRITER_SLOTS];
        if (slot.path == path) {
            return &slot;
        }
    }
    return nullptr;
}

/* The bytes of a deferred write of path that the writer has not written
   yet, at most size of them into data: 1 when there is one, else 0. */
static int ReadPending(const char* path, unsigned char* data, size_t size, size_t* got)
{
    std::lock_guard<std::mutex> lock(WriterLock);
    const WriteSlot* slot = PendingWrite(path);
    if (slot == nullptr) {
        return 0;
    }
    *got = std::min(size, slot->data.size());
    memcpy(data, slot->data.data(), *got);
    return 1;
}

/* Fails with the errno of the writer's failure, if there was one. */
static int WriterFailed(void)
{
    std::lock_guard<std::mutex> lock(WriterLock);
    if (WriterErrno != 0) {
        errno = WriterErrno;
        return 1;
    }
    return 0;
}

int FinishWrites(void)
{
    if (Writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(WriterLock);
            WriterStop = 1;
            WriterWork.notify_one();
        }
        Writer.join();
        WriterStop = 0;
    }
    for (const auto& [dir, writers] : WriterFolders) {
        FileCalls.close(writers);
    }
    WriterFolders.clear();
    return WriterFailed() ? FILEIO_FAILED : FILEIO_OK;
}

const char* FailedWritePath(void)
{
    return WriterFailedPath.c_str();
}

/* Hands the deferred temporary file of path, replacing an earlier one, to
   the writer. */
static int WriteDeferred(const char* path, const void* data, size_t size)
{
    if (WriterFailed()) {
        return FILEIO_FAILED;
    }
    const char* name;
    int folder = OpenWriteFolder(path, data, size, &name);
    char temp[PATH_BUFFER_SIZE];
    int writers = -1;
    if (folder >= 0 && DeferredTempName(name, temp, sizeof temp) == 0) {
        const std::string dir = FolderOfPath(path);
        auto known = WriterFolders.find(dir);
        // The writer keeps a descriptor of its own, which outlives an
        // access that opened the folder for this write alone.
        writers = known != WriterFolders.end() ? known->second : fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (writers >= 0 && known == WriterFolders.end()) {
            WriterFolders[dir] = writers;
            NoteDeferredFolder(dir);
        }
    }
    if (writers < 0) {
        std::lock_guard<std::mutex> lock(WriterLock);
        WriterErrno = errno != 0 ? errno : EIO;
        WriterFailedPath = path;
        return folder < 0 ? FILEIO_FAILED : CloseKeepingErrno(folder, FILEIO_FAILED);
    }
    const unsigned bit = TargetBit(path);
    WrittenTargets[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    // A temporary file written before in the batch keeps the mode it got.
    const mode_t mode = ModeFor(folder, name);
    CloseOpened(folder);
    std::unique_lock<std::mutex> lock(WriterLock);
    if (Slots.size() != WRITER_SLOTS) {
        Slots.resize(WRITER_SLOTS);
    }
    while (SlotsUsed == WRITER_SLOTS) {
        WriterRoom.wait(lock);
    }
    // The slot past the used ones is the command's alone until it is
    // counted in.
    WriteSlot& slot = Slots[(SlotsFirst + SlotsUsed) % WRITER_SLOTS];
    lock.unlock();
    slot.path.assign(path);
    slot.temp.assign(temp);
    slot.data.assign(static_cast<const char*>(data), size);
    slot.folder = writers;
    slot.mode = mode;
    lock.lock();
    SlotsUsed++;
    if (WriterIdle) {
        WriterWork.notify_one();
    }
    lock.unlock();
    if (!Writer.joinable()) {
        Writer = std::thread(WriterLoop);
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
   when the name is not one of them; the length of <target> goes to
   *targetLength. */
static pid_t TempFileOwner(const char* name, size_t* targetLength)
{
    size_t len = strlen(name);
    static const char suffix[] = TEMP_FILE_SUFFIX;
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
    *targetLength = at - 1;
    return static_cast<pid_t>(strtol(name + at, nullptr, 10));
}

void RemoveStaleTempFiles(const char* dir, int (*isOwnTarget)(const char* target))
{
    int fd = OpenFolder(dir);
    if (fd < 0) {
        return;
    }
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
        FileCalls.close(fd);
        return;
    }
    while (const struct dirent* entry = readdir(folder)) {
        size_t targetLength = 0;
        pid_t owner = TempFileOwner(entry->d_name, &targetLength);
        // A process that still runs, or one this process may not ask
        // about, may still be saving: its file stays.
        if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        std::string target(entry->d_name, targetLength);
        if (!isOwnTarget(target.c_str())) {
            continue;
        }
        FileCalls.unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

void DeferWrites(void)
{
    DeferredUmask = umask(077);
    umask(DeferredUmask);
    Deferring = 1;
    DeferringProcess = static_cast<long>(getpid());
    DeferredFolders.clear();
    memset(WrittenTargets, 0, sizeof WrittenTargets);
    WriterErrno = 0;
    WriterFailedPath.clear();
}

/* The target of a deferred temporary file's name of this process into
   target, or -1 when name is not one. */
static int DeferredTarget(const char* name, char* target, size_t size)
{
    char suffix[64];
    snprintf(suffix, sizeof suffix, ".%ld.%d" TEMP_FILE_SUFFIX, DeferringProcess, DEFERRED_NUMBER);
    size_t len = strlen(name), tail = strlen(suffix);
    if (len <= tail || strcmp(name + len - tail, suffix) != 0 || len - tail >= size) {
        return -1;
    }
    memcpy(target, name, len - tail);
    target[len - tail] = '\0';
    return 0;
}

/* Calls done(dir, temp, target) for every deferred temporary file of
   folder, dir being the open folder and the names inside it. Stops at the
   first call that fails and returns -1; 0 when all succeeded. */
static int EachDeferred(const std::string& folder,
                        int (*done)(int dir, const char* temp, const char* target))
{
    int fd = OpenFolder(folder.c_str());
    if (fd < 0) {
        return -1;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        return CloseKeepingErrno(fd, -1);
    }
    int result = 0;
    while (const struct dirent* entry = readdir(dir)) {
        char target[PATH_BUFFER_SIZE];
        if (DeferredTarget(entry->d_name, target, sizeof target) != 0) {
            continue;
        }
        if (done(dirfd(dir), entry->d_name, target) != 0) {
            result = -1;
            break;
        }
    }
    int saved = errno;
    closedir(dir);
    errno = saved;
    return result;
}

static int RemoveTemp(int dir, const char* temp, const char*)
{
    FileCalls.unlinkat(dir, temp, 0);
    return 0;
}

static int RenameTemp(int dir, const char* temp, const char* target)
{
    return FileCalls.renameat(dir, temp, dir, target);
}

void AbandonWrites(void)
{
    FinishWrites();
    for (const std::string& folder : DeferredFolders) {
        EachDeferred(folder, RemoveTemp);
    }
    DeferredFolders.clear();
    Deferring = 0;
}

int CommitWrites(void)
{
    if (FinishWrites() != FILEIO_OK) {
        const int saved = errno;
        AbandonWrites();
        errno = saved;
        return FILEIO_FAILED;
    }
    if (DeferredFolders.empty()) {
        Deferring = 0;
        return FILEIO_OK;
    }
    // One flush of the file system writes the data of every temporary file
    // before any of them takes the place of its target.
    int fd = OpenFolder(DeferredFolders[0].c_str());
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
        // The renames of a folder are flushed with the folder, once; a
        // folder of which not all were renamed loses its remaining ones.
        int dir = failed ? -1 : OpenFolder(folder.c_str());
        if (!failed && (dir < 0 || FileCalls.fsync(dir) != 0)) {
            failed = 1;
            saved = errno;
        }
        if (dir >= 0) {
            FileCalls.close(dir);
        }
    }
    if (failed) {
        AbandonWrites();
        errno = saved;
        return FILEIO_FAILED;
    }
    // The held folder's listing no longer tells the names renamed into it.
    HeldListed = 0;
    HeldNames.clear();
    DeferredFolders.clear();
    Deferring = 0;
    return FILEIO_OK;
}

int OpenInputStream(InputStream* stream, const char* path)
{
    stream->at = stream->end = 0;
    stream->fd = strcmp(path, "-") == 0 ? dup(STDIN_FILENO)
                                        : FileCalls.openat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0);
    if (stream->fd < 0) {
        return FILEIO_FAILED;
    }
    struct stat info;
    if (FileCalls.fstat(stream->fd, &info) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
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
