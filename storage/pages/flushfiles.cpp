// SPDX-License-Identifier: GPL-3.0-or-later
// The flush of many files of a folder, on several threads.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "storage/pages/files.h"

/* A flush mostly waits for the disk, which takes the flushes that wait
   together in one commit of its journal. The import of 36,525 pages (ext4
   on a virtual disk, at load 15) took 5.6-7.7 s flushing on one thread,
   4.5-6.5 s on 4, 2.6-5.6 s on 16 and 2.5-3.6 s on 64, beside 1.9-3.5 s
   with the one syncfs of the file system before; more than 16 gained
   nothing certain. */
#define FLUSH_THREADS 16

/* Files below this many are flushed on the calling thread alone. */
#define FLUSH_PER_THREAD 64

static int FlushOne(int dir, const std::string& name)
{
    int fd = FileCalls.openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int result = FileCalls.fdatasync(fd);
    int saved = errno;
    FileCalls.close(fd);
    errno = saved;
    return result;
}

int FlushFiles(int dir, const std::vector<std::string>& names)
{
    std::atomic<size_t> next{0};
    std::mutex lock;
    int error = 0;
    auto flush = [&] {
        for (size_t i; (i = next++) < names.size();) {
            if (FlushOne(dir, names[i]) != 0) {
                std::lock_guard<std::mutex> guard(lock);
                error = error != 0 ? error : errno != 0 ? errno : EIO;
                next = names.size();
            }
        }
    };
    const size_t wanted = names.size() / FLUSH_PER_THREAD;
    std::vector<std::thread> threads;
    try {
        for (size_t n = 1; n < wanted && n < FLUSH_THREADS; n++) {
            threads.emplace_back(flush);
        }
    } catch (const std::system_error&) {
        // Fewer threads only take longer.
    }
    flush();
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (error != 0) {
        errno = error;
        return FILEIO_FAILED;
    }
    return FILEIO_OK;
}
