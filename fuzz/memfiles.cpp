// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/memfiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/pages/files.h"

// Answers the storage layer's file calls from two maps: this one from path to bytes, and a second
// from descriptor to path and read position. UseMemFiles installs the functions in FileCalls and
// clears both maps, so a target calls it before placing its input. An open turns a folder
// descriptor and a name into one path, and later calls look the bytes up by that path each time.
// Failures come back as -1 with errno set.
std::map<std::string, MemBytes> MemFiles;

/* An open file, or an open folder, by its path and the read position. */
struct MemOpen {
    std::string path;
    bool folder;
    size_t at;
};
static std::map<int, MemOpen> MemOpenFiles;
// Not reset by UseMemFiles, so a descriptor kept from an earlier run matches no newly opened file
// and gets EBADF.
static int MemNextFd = 1000;

/* The path of name inside the open folder dir (or the current one). */
static bool MemPathAt(int dir, const char* name, std::string* path)
{
    if (dir == AT_FDCWD) {
        *path = name;
        return true;
    }
    // A folder opened as "anna" and the name "a000596.dat" give the key "anna/a000596.dat"; a
    // folder opened as "." adds no prefix, so both ways of naming a file reach one entry.
    auto it = MemOpenFiles.find(dir);
    if (it == MemOpenFiles.end() || !it->second.folder) {
        errno = EBADF;
        return false;
    }
    *path = it->second.path == "." ? std::string(name) : it->second.path + "/" + name;
    return true;
}

static int MemOpenFile(int dir, const char* path, int flags, mode_t)
{
    std::string name;
    if (!MemPathAt(dir, path, &name)) {
        return -1;
    }
    bool folder = (flags & O_DIRECTORY) != 0;
    if (folder) {
        // Every folder exists.
    } else if (flags & O_CREAT) {
        if ((flags & O_EXCL) && MemFiles.count(name)) {
            errno = EEXIST;
            return -1;
        }
        // Indexing alone creates an empty file, and keeps the bytes of one that already exists.
        MemFiles[name];
    } else if (!MemFiles.count(name)) {
        errno = ENOENT;
        return -1;
    }
    MemOpenFiles[MemNextFd] = MemOpen{name, folder, 0};
    return MemNextFd++;
}

static ssize_t MemRead(int fd, void* buf, size_t count)
{
    auto it = MemOpenFiles.find(fd);
    if (it == MemOpenFiles.end() || it->second.folder) {
        errno = EBADF;
        return -1;
    }
    const MemBytes& file = MemFiles[it->second.path];
    // The inner min keeps the unsigned subtraction from wrapping if the position lies past the
    // end. With 10 bytes, position 8 and count 4, n is 2; the next read gives 0, the end of the
    // file.
    size_t n = std::min(count, file.size() - std::min(file.size(), it->second.at));
    if (n > 0) {
        memcpy(buf, file.data() + it->second.at, n);
    }
    it->second.at += n;
    return static_cast<ssize_t>(n);
}

static ssize_t MemWrite(int fd, const void* buf, size_t count)
{
    auto it = MemOpenFiles.find(fd);
    if (it == MemOpenFiles.end() || it->second.folder) {
        errno = EBADF;
        return -1;
    }
    MemBytes& file = MemFiles[it->second.path];
    const unsigned char* bytes = static_cast<const unsigned char*>(buf);
    // Bytes go to the end whatever the read position, and the full count is taken, so callers see
    // no short write.
    file.insert(file.end(), bytes, bytes + count);
    return static_cast<ssize_t>(count);
}

static int MemFsync(int fd)
{
    return MemOpenFiles.count(fd) ? 0 : (errno = EBADF, -1);
}

static int MemClose(int fd)
{
    return MemOpenFiles.erase(fd) ? 0 : (errno = EBADF, -1);
}

static int MemRename(int fromDir, const char* fromName, int toDir, const char* toName)
{
    std::string from, to;
    if (!MemPathAt(fromDir, fromName, &from) || !MemPathAt(toDir, toName, &to)) {
        return -1;
    }
    auto it = MemFiles.find(from);
    if (it == MemFiles.end()) {
        errno = ENOENT;
        return -1;
    }
    // Taking the bytes out and erasing first lets a file renamed to itself survive; an existing
    // target is replaced.
    MemBytes bytes = std::move(it->second);
    MemFiles.erase(it);
    MemFiles[to] = std::move(bytes);
    return 0;
}

static int MemLink(int fromDir, const char* fromName, int toDir, const char* toName, int)
{
    std::string from, to;
    if (!MemPathAt(fromDir, fromName, &from) || !MemPathAt(toDir, toName, &to)) {
        return -1;
    }
    if (!MemFiles.count(from)) {
        errno = ENOENT;
        return -1;
    }
    if (MemFiles.count(to)) {
        errno = EEXIST;
        return -1;
    }
    // The bytes are copied, so a later write under one name does not show under the other.
    MemFiles[to] = MemFiles[from];
    return 0;
}

static int MemUnlink(int dir, const char* name, int)
{
    std::string path;
    if (!MemPathAt(dir, name, &path)) {
        return -1;
    }
    return MemFiles.erase(path) ? 0 : (errno = ENOENT, -1);
}

/* Every open memory file is a regular file of its bytes, and a folder a
   folder. */
static int MemFstat(int fd, struct stat* info)
{
    auto it = MemOpenFiles.find(fd);
    if (it == MemOpenFiles.end()) {
        errno = EBADF;
        return -1;
    }
    *info = {};
    info->st_mode = it->second.folder ? (S_IFDIR | 0700) : (S_IFREG | 0600);
    if (!it->second.folder) {
        info->st_size = static_cast<off_t>(MemFiles[it->second.path].size());
    }
    return 0;
}

/* Everything in memory is as durable as it gets. */
static int MemSyncfs(int)
{
    return 0;
}

void UseMemFiles(void)
{
    // The entries go by position: MemFsync, MemClose and MemSyncfs share a signature, so swapping
    // them would still compile.
    FileCalls = FileCallTable{MemOpenFile, MemRead, MemWrite,  MemFsync, MemClose,
                              MemRename,   MemLink, MemUnlink, MemFstat, MemSyncfs};
    MemFiles.clear();
    MemOpenFiles.clear();
}
