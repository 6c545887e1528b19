// SPDX-License-Identifier: GPL-3.0-or-later
// The writer thread of deferred writes and their commit.
#include "storage/pages/pagewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/pages/fileaccess.h"
#include "storage/pages/foldernames.h"

/* The one temporary file of a target is "<target>.<pid>.0.tmp", a name
   that the running number of the other writes, which starts at 1, never
   gives; so it is found again from the target alone, and the folders
   written to are all that has to be held, however many files. */
#define DEFERRED_NUMBER 0

/* One bit for each hash of a target handed on: a target whose bit is clear
   has no temporary file, so a read of it need not look for one. The table
   has a fixed size however many files are written. */
#define WRITTEN_BITS (1 << 20)

/* The files handed on wait in a ring of slots that the command fills and
   the writer empties in order; a slot keeps its buffers from one file to
   the next, so neither thread allocates memory for the other to free, and
   the writer takes all that waits at once, so the two seldom wake each
   other. */
#define WRITER_SLOTS 256

static unsigned TargetBit(const char* target)
{
    unsigned hash = 2166136261u; // FNV-1a
    for (const char* c = target; *c != '\0'; c++) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    }
    return hash % WRITTEN_BITS;
}

PageWriter::PageWriter() : written_(WRITTEN_BITS / 8)
{
    // A command that writes many files does not change the umask meanwhile.
    umask_ = umask(077);
    umask(umask_);
    process_ = static_cast<long>(getpid());
}

PageWriter::~PageWriter()
{
    if (active_) {
        Abandon();
    }
}

int PageWriter::TempName(const char* target, char* temp, size_t size) const
{
    int len = snprintf(temp, size, "%s.%ld.%d" TEMP_FILE_SUFFIX, target, process_, DEFERRED_NUMBER);
    if (len < 0 || static_cast<size_t>(len) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

int PageWriter::Wrote(const char* path) const
{
    const unsigned bit = TargetBit(path);
    return (written_[bit / 8] & (1u << (bit % 8))) != 0;
}

int PageWriter::WriteSlotFile(const Slot& slot) const
{
    int fd = FileCalls.openat(slot.folder, slot.temp.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, slot.mode);
    if (fd < 0) {
        return -1;
    }
    KeepMode(fd, slot.mode, umask_);
    if (FillTempFile(fd, slot.data.data(), slot.data.size(), 0) != 0) {
        int saved = errno;
        FileCalls.unlinkat(slot.folder, slot.temp.c_str(), 0);
        errno = saved;
        return -1;
    }
    return 0;
}

void PageWriter::Loop()
{
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        while (used_ == 0 && !stop_) {
            idle_ = 1;
            work_.wait(lock);
        }
        idle_ = 0;
        const size_t first = first_, count = used_;
        if (count == 0) {
            return;
        }
        const int failed = errno_ != 0;
        lock.unlock();
        int error = 0;
        size_t done = 0;
        const Slot* failedSlot = nullptr;
        // After a failure nothing more is written; what waits is dropped.
        for (; done < count && !failed && error == 0; done++) {
            const Slot& slot = slots_[(first + done) % WRITER_SLOTS];
            if (WriteSlotFile(slot) != 0) {
                error = errno != 0 ? errno : EIO;
                failedSlot = &slot;
            }
        }
        lock.lock();
        if (failedSlot != nullptr) {
            errno_ = error;
            failedPath_ = failedSlot->path;
            done = count;
        }
        if (failed) {
            done = count;
        }
        first_ = (first + done) % WRITER_SLOTS;
        used_ -= done;
        room_.notify_one();
    }
}

/* The slot of the newest write of path that is not in its temporary file
   yet, or nullptr; lock_ is held. */
const PageWriter::Slot* PageWriter::Pending(const char* path) const
{
    for (size_t i = used_; i > 0; i--) {
        const Slot& slot = slots_[(first_ + i - 1) % WRITER_SLOTS];
        if (slot.path == path) {
            return &slot;
        }
    }
    return nullptr;
}

int PageWriter::ReadBack(const char* path, unsigned char* data, size_t size, size_t* got,
                         Folder* via)
{
    if (!Wrote(path)) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        const Slot* slot = Pending(path);
        if (slot != nullptr) {
            *got = std::min(size, slot->data.size());
            memcpy(data, slot->data.data(), *got);
            return 1;
        }
    }
    const char* name;
    int folder = OpenFolderOf(path, &name, via);
    if (folder < 0) {
        return 0;
    }
    char temp[PATH_BUFFER_SIZE];
    int fd = TempName(name, temp, sizeof temp) == 0
                 ? FileCalls.openat(folder, temp, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0)
                 : -1;
    CloseOpened(folder, via);
    return fd >= 0 && ReadOpenFile(fd, data, size, got) == FILEIO_OK;
}

int PageWriter::Failed()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (errno_ != 0) {
        errno = errno_;
        return 1;
    }
    return 0;
}

int PageWriter::Finish()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            stop_ = 1;
            work_.notify_one();
        }
        thread_.join();
        stop_ = 0;
    }
    for (const auto& [dir, writers] : writerFolders_) {
        FileCalls.close(writers);
    }
    writerFolders_.clear();
    return Failed() ? FILEIO_FAILED : FILEIO_OK;
}

int PageWriter::Write(const char* path, const void* data, size_t size, Folder* via)
{
    if (Failed()) {
        return FILEIO_FAILED;
    }
    if (path == nullptr || (data == nullptr && size > 0)) {
        errno = EINVAL;
        return FILEIO_FAILED;
    }
    const char* name;
    int folder = OpenFolderOf(path, &name, via);
    char temp[PATH_BUFFER_SIZE];
    char dir[PATH_BUFFER_SIZE];
    int writers = -1;
    if (folder >= 0 && TempName(name, temp, sizeof temp) == 0 &&
        FolderOfPath(path, dir, sizeof dir) == 0) {
        auto known = writerFolders_.find(dir);
        // The writer keeps a descriptor of its own, which outlives an
        // access that opened the folder for this write alone.
        writers = known != writerFolders_.end() ? known->second : fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (writers >= 0 && known == writerFolders_.end()) {
            writerFolders_[dir] = writers;
            if (std::find(folders_.begin(), folders_.end(), dir) == folders_.end()) {
                folders_.push_back(dir);
            }
        }
    }
    if (writers < 0) {
        std::lock_guard<std::mutex> lock(lock_);
        errno_ = errno != 0 ? errno : EIO;
        failedPath_ = path;
        return folder < 0 ? FILEIO_FAILED : CloseKeepingErrno(folder, FILEIO_FAILED, via);
    }
    if (via != nullptr && std::find(listed_.begin(), listed_.end(), via) == listed_.end()) {
        listed_.push_back(via);
    }
    const unsigned bit = TargetBit(path);
    written_[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    // A temporary file written before in the batch keeps the mode it got.
    const mode_t mode = ModeFor(folder, name, via);
    CloseOpened(folder, via);
    std::unique_lock<std::mutex> lock(lock_);
    if (slots_.size() != WRITER_SLOTS) {
        slots_.resize(WRITER_SLOTS);
    }
    while (used_ == WRITER_SLOTS) {
        room_.wait(lock);
    }
    // The slot past the used ones is the command's alone until it is
    // counted in.
    Slot& slot = slots_[(first_ + used_) % WRITER_SLOTS];
    lock.unlock();
    slot.path.assign(path);
    slot.temp.assign(temp);
    slot.data.assign(static_cast<const char*>(data), size);
    slot.folder = writers;
    slot.mode = mode;
    lock.lock();
    used_++;
    if (idle_) {
        work_.notify_one();
    }
    lock.unlock();
    if (!thread_.joinable()) {
        thread_ = std::thread(&PageWriter::Loop, this);
    }
    return FILEIO_OK;
}

/* The target of a deferred temporary file's name of this writer into
   target, or -1 when name is not one. */
int PageWriter::TargetOf(const char* name, char* target, size_t size) const
{
    char suffix[64];
    snprintf(suffix, sizeof suffix, ".%ld.%d" TEMP_FILE_SUFFIX, process_, DEFERRED_NUMBER);
    size_t len = strlen(name), tail = strlen(suffix);
    if (len <= tail || strcmp(name + len - tail, suffix) != 0 || len - tail >= size) {
        return -1;
    }
    memcpy(target, name, len - tail);
    target[len - tail] = '\0';
    return 0;
}

/* Opens folder and lists the names of this writer's temporary files in it
   into temps: the open folder, or -1. */
int PageWriter::ListTemps(const std::string& folder, std::vector<std::string>* temps) const
{
    int fd = OpenFolderNamed(folder.c_str());
    if (fd < 0) {
        return -1;
    }
    // The listing reads through a descriptor of its own, so that fd stays
    // the caller's.
    int listed = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) {
            FileCalls.close(listed);
        }
        return CloseKeepingErrno(fd, -1, nullptr);
    }
    char target[PATH_BUFFER_SIZE];
    while (const struct dirent* entry = readdir(dir)) {
        if (TargetOf(entry->d_name, target, sizeof target) == 0) {
            temps->push_back(entry->d_name);
        }
    }
    closedir(dir);
    return fd;
}

void PageWriter::Abandon()
{
    Finish();
    for (const std::string& folder : folders_) {
        std::vector<std::string> temps;
        int fd = ListTemps(folder, &temps);
        for (const std::string& temp : temps) {
            FileCalls.unlinkat(fd, temp.c_str(), 0);
        }
        if (fd >= 0) {
            FileCalls.close(fd);
        }
    }
    folders_.clear();
    active_ = 0;
}

/* Renames each of temps in the open folder fd over its target, then
   flushes the folder once: 0, or -1. */
int PageWriter::PutInPlace(int fd, const std::vector<std::string>& temps) const
{
    char target[PATH_BUFFER_SIZE];
    for (const std::string& temp : temps) {
        if (TargetOf(temp.c_str(), target, sizeof target) != 0 ||
            FileCalls.renameat(fd, temp.c_str(), fd, target) != 0) {
            return -1;
        }
    }
    return FileCalls.fsync(fd);
}

int PageWriter::Commit()
{
    if (Finish() != FILEIO_OK) {
        const int saved = errno;
        Abandon();
        errno = saved;
        return FILEIO_FAILED;
    }
    // Every temporary file is on the disk before any of them takes the
    // place of its target; a failure before the last rename leaves the
    // files not yet renamed out.
    std::vector<std::vector<std::string>> temps(folders_.size());
    std::vector<int> fds(folders_.size(), -1);
    int failed = 0, saved = 0;
    for (size_t i = 0; i < folders_.size() && !failed; i++) {
        fds[i] = ListTemps(folders_[i], &temps[i]);
        failed = fds[i] < 0 || FlushFiles(fds[i], temps[i]) != FILEIO_OK;
        saved = errno;
    }
    for (size_t i = 0; i < folders_.size() && !failed; i++) {
        failed = PutInPlace(fds[i], temps[i]) != 0;
        saved = errno;
    }
    for (int fd : fds) {
        if (fd >= 0) {
            FileCalls.close(fd);
        }
    }
    if (failed) {
        Abandon();
        errno = saved;
        return FILEIO_FAILED;
    }
    // The held folders' listings no longer tell the names renamed into them.
    for (Folder* folder : listed_) {
        folder->ForgetListing();
    }
    folders_.clear();
    active_ = 0;
    return FILEIO_OK;
}
