// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/posix_floor.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

bool FloorWriteAtomic(const char* path, const void* data, size_t size)
{
    std::string temp = std::string(path) + ".tmp";
    // O_EXCL makes a leftover temporary file an error instead of overwriting it.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, data, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write or fsync.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path) != 0) {
        unlink(temp.c_str());
        return false;
    }
    // Syncing the directory makes the rename itself durable, so path must name a file directly in
    // the current directory.
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    ok = fsync(dir) == 0;
    return close(dir) == 0 && ok;
}

bool FloorRead(const char* path, void* data, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A short read counts as success.
    bool ok = read(fd, data, size) >= 0;
    return close(fd) == 0 && ok;
}
