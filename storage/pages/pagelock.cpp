// SPDX-License-Identifier: GPL-3.0-or-later
// The lock on a user's folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "storage/pages/pagestore.h"

/* Between two tries while another writer holds the lock. */
#define PAGELOCK_RETRY_NS 2000000L

void MarkPages(PageStore* store)
{
    struct stat info;
    store->marked = !store->id.empty() && stat(store->id.c_str(), &info) == 0;
    if (store->marked) {
        store->markedDev = info.st_dev;
        store->markedIno = info.st_ino;
    }
}

/* 1 when the open folder fd, and the folder the user's name leads to now,
   are the folder marked, or nothing was marked. */
static int IsMarkedFolder(const PageStore* store, int fd)
{
    if (!store->marked) {
        return 1;
    }
    struct stat held, now;
    return fstat(fd, &held) == 0 && stat(store->id.c_str(), &now) == 0 &&
           held.st_dev == store->markedDev && held.st_ino == store->markedIno &&
           now.st_dev == store->markedDev && now.st_ino == store->markedIno;
}

int LockPages(PageStore* store)
{
    if (store->lockDepth > 0) {
        store->lockDepth++;
        return 1;
    }
    if (store->id.empty()) {
        errno = EINVAL;
        return 0;
    }
    int fd = open(store->id.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    // flock has no time limit of its own; another writer holds the lock
    // only for one read, merge and rename, so a few tries are enough.
    const long tries = PAGELOCK_WAIT_MS * 1000000L / PAGELOCK_RETRY_NS;
    for (long n = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; n++) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || n >= tries) {
            int why = errno == EWOULDBLOCK ? EBUSY : errno;
            close(fd);
            errno = why;
            return 0;
        }
        struct timespec pause = {0, PAGELOCK_RETRY_NS};
        nanosleep(&pause, nullptr);
    }
    if (!IsMarkedFolder(store, fd)) {
        close(fd);
        errno = ESTALE;
        return 0;
    }
    store->lockFd = fd;
    store->lockDepth = 1;
    return 1;
}

void UnlockPages(PageStore* store)
{
    if (store->lockDepth == 0 || --store->lockDepth > 0) {
        return;
    }
    close(store->lockFd);
    store->lockFd = -1;
}
