// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/memfiles.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/fileio.h"

std::map<std::string, MemBytes> MemFiles;

/* An open file: its path (empty for a folder) and the read position. */
struct MemOpen {
    std::string path;
    size_t at;
};
static std::map<int, MemOpen> MemOpenFiles;
static int MemNextFd = 1000;

static int MemOpenFile(const char* path, int flags, mode_t)
{
    std::string name = path;
    if (flags & O_DIRECTORY) {
        name.clear();
    } else if (flags & O_CREAT) {
        if ((flags & O_EXCL) && MemFiles.count(name)) {
            errno = EEXIST;
            return -1;
        }
        MemFiles[name];
    } else if (!MemFiles.count(name)) {
        errno = ENOENT;
        return -1;
    }
    MemOpenFiles[MemNextFd] = MemOpen{name, 0};
    return MemNextFd++;
}

static ssize_t MemRead(int fd, void* buf, size_t count)
{
    auto it = MemOpenFiles.find(fd);
    if (it == MemOpenFiles.end() || it->second.path.empty()) {
        errno = EBADF;
        return -1;
    }
    const MemBytes& file = MemFiles[it->second.path];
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
    if (it == MemOpenFiles.end() || it->second.path.empty()) {
        errno = EBADF;
        return -1;
    }
    MemBytes& file = MemFiles[it->second.path];
    const unsigned char* bytes = static_cast<const unsigned char*>(buf);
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

static int MemRename(const char* from, const char* to)
{
    auto it = MemFiles.find(from);
    if (it == MemFiles.end()) {
        errno = ENOENT;
        return -1;
    }
    MemBytes bytes = std::move(it->second);
    MemFiles.erase(it);
    MemFiles[to] = std::move(bytes);
    return 0;
}

static int MemLink(const char* from, const char* to)
{
    if (!MemFiles.count(from)) {
        errno = ENOENT;
        return -1;
    }
    if (MemFiles.count(to)) {
        errno = EEXIST;
        return -1;
    }
    MemFiles[to] = MemFiles[from];
    return 0;
}

static int MemUnlink(const char* path)
{
    return MemFiles.erase(path) ? 0 : (errno = ENOENT, -1);
}

/* Everything in memory is as durable as it gets. */
static int MemSyncfs(int)
{
    return 0;
}

void UseMemFiles(void)
{
    FileCalls = FileCallTable{MemOpenFile, MemRead, MemWrite,  MemFsync, MemClose,
                              MemRename,   MemLink, MemUnlink, MemSyncfs};
    MemFiles.clear();
    MemOpenFiles.clear();
}
