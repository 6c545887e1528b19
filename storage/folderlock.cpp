// SPDX-License-Identifier: GPL-3.0-or-later
// The lock on the planner folder.
#include "storage/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pm/pm.h"
#include "state/state.h"
#include "storage/pages/foldernames.h"

/* The open folder (or lock file) that carries the lock, and which folder
   it is; -1 while no lock is held. flock belongs to the open file, so the
   descriptor stays open for the whole run and goes only when the program
   ends or when a later start in the same process moves to another folder. */
static int FolderLockFd = -1;
static dev_t FolderLockDev;
static ino_t FolderLockIno;

/* A folder the planner may write but not read (mode 0300) cannot be opened
   to be locked, and a descriptor opened with O_PATH takes no lock; the
   lock is then taken on FOLDER_LOCK_FILE in it, made for the purpose. */

/* Opens the lock file of the current folder, made where it is missing. */
static int OpenLockFile(void)
{
    return open(FOLDER_LOCK_FILE, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

/* Takes the lock on an open file; 1 when taken, 0 when another process
   holds it or no lock can be had. */
static int LockFd(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
        return 0;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return 0;
        }
    }
    return 1;
}

int TryLockPlannerFolder(void)
{
    // The folder itself is locked where it can be: nothing is created,
    // and a folder the planner may only read is locked all the same.
    struct stat here;
    if (stat(".", &here) != 0) {
        return 0;
    }
    if (FolderLockFd >= 0 && here.st_dev == FolderLockDev && here.st_ino == FolderLockIno) {
        return 1;
    }
    if (FolderLockFd >= 0) {
        close(FolderLockFd);
        FolderLockFd = -1;
    }
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = OpenLockFile();
    }
    // Without a lock, a second planner could not be told from none: the
    // planner does not run unlocked.
    if (fd < 0 || !LockFd(fd)) {
        if (fd >= 0) {
            close(fd);
        }
        return 0;
    }
    FolderLockFd = fd;
    FolderLockDev = here.st_dev;
    FolderLockIno = here.st_ino;
    return 1;
}

/* The process that holds a flock on the file dev:ino, from the kernel's
   list of locks; 0 when none is found. */
static int LockHolderOf(dev_t dev, ino_t ino)
{
    FILE* locks = fopen("/proc/locks", "re");
    if (locks == nullptr) {
        return 0;
    }
    char line[256];
    int found = 0;
    while (found == 0 && fgets(line, sizeof line, locks) != nullptr) {
        int pid;
        unsigned int major_, minor_;
        unsigned long inode;
        if (sscanf(line, "%*d: FLOCK %*s %*s %d %x:%x:%lu", &pid, &major_, &minor_, &inode) == 4 &&
            major_ == major(dev) && minor_ == minor(dev) && inode == ino && pid != getpid()) {
            found = pid;
        }
    }
    fclose(locks);
    return found;
}

void PlannerFolderHolder(char* holder, int size)
{
    holder[0] = '\0';
    struct stat st;
    int pid = stat(".", &st) == 0 ? LockHolderOf(st.st_dev, st.st_ino) : 0;
    if (pid == 0 && stat(FOLDER_LOCK_FILE, &st) == 0) {
        pid = LockHolderOf(st.st_dev, st.st_ino);
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/cmdline", pid);
    FILE* file = pid != 0 ? fopen(path, "re") : nullptr;
    if (file == nullptr) {
        return;
    }
    // The arguments, each ending in a NUL: the program, then its command.
    char args[256];
    const size_t n = fread(args, 1, sizeof args - 1, file);
    fclose(file);
    args[n] = '\0';
    const char* program = strrchr(args, '/') != nullptr ? strrchr(args, '/') + 1 : args;
    const size_t first = strlen(args) + 1;
    const char* command = first < n ? args + first : "";
    if (strcmp(program, "vorlix-admin") != 0 || command[0] == '\0' ||
        strspn(command, "abcdefghijklmnopqrstuvwxyz") != strlen(command)) {
        return;
    }
    snprintf(holder, static_cast<size_t>(size), "vorlix-admin %s", command);
}

void LockPlannerFolder(void)
{
    if (TryLockPlannerFolder() == 0) {
        char holder[64];
        char text[160];
        PlannerFolderHolder(holder, sizeof holder);
        if (holder[0] != '\0') {
            snprintf(text, sizeof text,
                     "%s is working in this folder. Start Vorlix to Do when it has finished.",
                     holder);
        } else {
            snprintf(text, sizeof text, "Vorlix to Do is already running in this folder!");
        }
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "", 0, MB_OK);
        exit(1);
    }
}

int TryLockUserSync(const char* id)
{
    char path[USERFIELD_SIZE + sizeof "/" SYNC_LOCK_NAME];
    snprintf(path, sizeof path, "%s/" SYNC_LOCK_NAME, id);
    int fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    if (!LockFd(fd)) {
        const int busy = errno == EWOULDBLOCK;
        const int saved = busy ? EWOULDBLOCK : errno != 0 ? errno : EINVAL;
        close(fd);
        errno = saved;
        return busy ? 0 : -1;
    }
    return 1;
}
