// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary files that saves cut short left behind.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storage/pages/fileaccess.h"
#include "storage/pages/files.h"
#include "storage/pages/foldernames.h"

/* The process of a temporary file's name "<target>.<pid>.<n>.tmp", or 0
   when the name is not one of them; the length of <target> goes to
   *targetLength. */
static pid_t TempFileOwner(const char* name, size_t* targetLength)
{
    size_t len = strlen(name);
    static const char suffix[] = TEMP_FILE_SUFFIX;
    if (len < sizeof suffix || strcmp(name + len - (sizeof suffix - 1), suffix) != 0) {
        return 0;
    }
    size_t end = len - (sizeof suffix - 1);
    size_t at = end;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') {
        at--;
    }
    if (at == end || at < 2 || name[at - 1] != '.') {
        return 0;
    }
    size_t pidEnd = at - 1;
    at = pidEnd;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') {
        at--;
    }
    if (at == pidEnd || at < 2 || name[at - 1] != '.' || pidEnd - at > 9) {
        return 0;
    }
    *targetLength = at - 1;
    return static_cast<pid_t>(strtol(name + at, nullptr, 10));
}

void RemoveStaleTempFiles(const char* dir,
                          const std::function<int(const char* target)>& isOwnTarget)
{
    int fd = OpenFolderNamed(dir);
    if (fd < 0) {
        return;
    }
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
        FileCalls.close(fd);
        return;
    }
    while (const struct dirent* entry = readdir(folder)) {
        size_t targetLength = 0;
        pid_t owner = TempFileOwner(entry->d_name, &targetLength);
        // A process that still runs, or one this process may not ask
        // about, may still be saving: its file stays.
        if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        std::string target(entry->d_name, targetLength);
        if (!isOwnTarget(target.c_str())) {
            continue;
        }
        FileCalls.unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}
