// SPDX-License-Identifier: GPL-3.0-or-later
// The lock on a user's folder.
#include "storage/userlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "state/state.h"
#include "state/text.h"

/* The open folder that carries the lock, and how many takings hold it. */
static int UserLockFd = -1;
static int UserLockDepth = 0;

/* The folder NoteUserFolder found for the user NotedUser; none noted
   while NotedUser is empty. */
static char NotedUser[USERFIELD_SIZE + 1];
static dev_t NotedDev;
static ino_t NotedIno;

void NoteUserFolder(void)
{
    struct stat info;
    NotedUser[0] = '\0';
    if (UserID != nullptr && stat(UserID, &info) == 0) {
        snprintf(NotedUser, sizeof NotedUser, "%s", UserID);
        NotedDev = info.st_dev;
        NotedIno = info.st_ino;
    }
}

/* 1 when the open folder fd, and the folder the user's name leads to now,
   are the folder noted for the user, or nothing was noted. */
static int IsNotedFolder(int fd)
{
    if (NotedUser[0] == '\0' || strcmp(NotedUser, UserID) != 0) {
        return 1;
    }
    struct stat held, now;
    return fstat(fd, &held) == 0 && stat(UserID, &now) == 0 && held.st_dev == NotedDev &&
           held.st_ino == NotedIno && now.st_dev == NotedDev && now.st_ino == NotedIno;
}

/* Between two tries while another writer holds the lock. */
#define USERLOCK_RETRY_NS 2000000L

int LockUserFolder(void)
{
    if (UserLockDepth > 0) {
        UserLockDepth++;
        return 1;
    }
    if (UserID == nullptr) {
        errno = EINVAL;
        return 0;
    }
    int fd = open(UserID, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    // flock has no time limit of its own; another writer holds the lock
    // only for one read, merge and rename, so a few tries are enough.
    const long tries = USERLOCK_WAIT_MS * 1000000L / USERLOCK_RETRY_NS;
    for (long n = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; n++) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || n >= tries) {
            int why = errno == EWOULDBLOCK ? EBUSY : errno;
            close(fd);
            errno = why;
            return 0;
        }
        struct timespec pause = {0, USERLOCK_RETRY_NS};
        nanosleep(&pause, nullptr);
    }
    if (!IsNotedFolder(fd)) {
        close(fd);
        errno = ESTALE;
        return 0;
    }
    UserLockFd = fd;
    UserLockDepth = 1;
    return 1;
}

void UnlockUserFolder(void)
{
    if (UserLockDepth == 0 || --UserLockDepth > 0) {
        return;
    }
    close(UserLockFd);
    UserLockFd = -1;
}
