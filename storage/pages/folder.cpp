// SPDX-License-Identifier: GPL-3.0-or-later
// A folder kept open, and the opening of a file's folder for one access.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/pages/fileaccess.h"
#include "storage/pages/files.h"

/* openat is variadic in the C library, so the table holds this fixed form. */
static int SysOpenAt(int dir, const char* path, int flags, mode_t mode)
{
    return openat(dir, path, flags, mode);
}

/* The real system calls; see files.h. */
FileCallTable FileCalls = {SysOpenAt, read,   write,    fsync, close,
                           renameat,  linkat, unlinkat, fstat, fdatasync};

/* A link planted instead of a user folder cannot lead a read or a write
   outside the planner folder. */
int OpenFolderNamed(const char* dir)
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

int FolderOfPath(const char* path, char* dir, size_t size)
{
    const char* slash = strrchr(path, '/');
    int len = slash == nullptr ? 1 : slash == path ? 1 : static_cast<int>(slash - path);
    if (snprintf(dir, size, "%.*s", len, slash == nullptr ? "." : path) >= static_cast<int>(size)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

int OpenFolderOf(const char* path, const char** name, const Folder* via)
{
    const char* slash = strrchr(path, '/');
    *name = slash == nullptr ? path : slash + 1;
    char dir[PATH_BUFFER_SIZE];
    if (FolderOfPath(path, dir, sizeof dir) != 0) {
        return -1;
    }
    const int held = via != nullptr ? via->FdFor(dir) : -1;
    return held >= 0 ? held : OpenFolderNamed(dir);
}

int CloseOpened(int fd, const Folder* via)
{
    return via != nullptr && fd == via->Fd() ? 0 : FileCalls.close(fd);
}

int CloseKeepingErrno(int fd, int result, const Folder* via)
{
    int saved = errno;
    CloseOpened(fd, via);
    errno = saved;
    return result;
}

int Folder::Hold(const char* dir)
{
    Release();
    int fd = OpenFolderNamed(dir);
    if (fd < 0) {
        return FILEIO_FAILED;
    }
    name_ = dir;
    fd_ = fd;
    return FILEIO_OK;
}

int Folder::StillNamed() const
{
    struct stat held, named;
    return fd_ >= 0 && FileCalls.fstat(fd_, &held) == 0 &&
           fstatat(AT_FDCWD, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void Folder::Release()
{
    if (fd_ >= 0) {
        FileCalls.close(fd_);
    }
    fd_ = -1;
    name_.clear();
    ForgetListing();
}

void Folder::ForgetListing()
{
    listed_ = 0;
    names_.clear();
}

int Folder::KnownAbsent(int fd, const char* name) const
{
    return listed_ && fd == fd_ && names_.find(name) == names_.end();
}

void Folder::NoteWritten(int fd, const char* name)
{
    if (listed_ && fd == fd_) {
        names_.insert(name);
    }
}

int Folder::List()
{
    if (fd_ < 0) {
        errno = EBADF;
        return FILEIO_FAILED;
    }
    int fd = FileCalls.openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        return fd < 0 ? FILEIO_FAILED : CloseKeepingErrno(fd, FILEIO_FAILED, nullptr);
    }
    names_.clear();
    errno = 0;
    while (const struct dirent* entry = readdir(dir)) {
        names_.insert(entry->d_name);
    }
    const int failed = errno != 0;
    const int saved = errno;
    closedir(dir);
    listed_ = !failed;
    if (failed) {
        names_.clear();
        errno = saved;
        return FILEIO_FAILED;
    }
    return FILEIO_OK;
}
