// SPDX-License-Identifier: GPL-3.0-or-later
// The lock on the planner folder.
#include "storage/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "pm/pm.h"

/* The open folder that carries the lock, and which folder it is; -1 while
   no lock is held. flock belongs to the open folder, so the descriptor
   stays open for the whole run and goes only when the program ends or
   when a later start in the same process moves to another folder. */
static int FolderLockFd = -1;
static dev_t FolderLockDev;
static ino_t FolderLockIno;

int TryLockPlannerFolder(void)
{
    // The folder itself is locked, not a file in it: nothing is created,
    // and a folder the planner may only read is locked all the same.
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat here;
    if (fd < 0 || fstat(fd, &here) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return 1; // the startup file cannot be read either, and says so
    }
    if (FolderLockFd >= 0 && here.st_dev == FolderLockDev && here.st_ino == FolderLockIno) {
        close(fd);
        return 1;
    }
    if (FolderLockFd >= 0) {
        close(FolderLockFd);
        FolderLockFd = -1;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        int busy = errno == EWOULDBLOCK;
        close(fd);
        // A file system without locks cannot tell of a second planner;
        // the planner still runs there rather than shut its user out.
        return busy ? 0 : 1;
    }
    FolderLockFd = fd;
    FolderLockDev = here.st_dev;
    FolderLockIno = here.st_ino;
    return 1;
}

void LockPlannerFolder(void)
{
    if (TryLockPlannerFolder() == 0) {
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Vorlix to Do is already running in this folder!",
                      "", 0, MB_OK);
        exit(1);
    }
}
