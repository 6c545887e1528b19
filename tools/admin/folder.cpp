// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/admin/folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "storage/userlist.h"
#include "tools/admin/admin.h"

// Picks the planner folder, makes it the current directory and keeps its path for messages.
// EnterPlannerFolder has to run first, since it sets the state that the other two functions read.
// A failed chdir is kept in EnterError and, except for init, still returns ADMIN_OK; the caller
// learns of it from EnteredPlannerFolder.
static std::string Folder;
/* Why the folder could not be entered, 0 when it was. */
static int EnterError;

/* The current directory's path, or "." when it has none to give. */
static std::string CurrentFolder(void)
{
    // Given nullptr and 0, getcwd allocates the buffer itself, so free releases it.
    std::unique_ptr<char, decltype(&free)> path(getcwd(nullptr, 0), free);
    return path != nullptr ? std::string(path.get()) : std::string(".");
}

/* $XDG_DATA_HOME/vorlix, as the launcher finds it; "" without a home. */
static std::string LauncherFolder(void)
{
    const char* data = getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/vorlix";
    }
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return "";
    }
    return std::string(home) + "/.local/share/vorlix";
}

int EnterPlannerFolder(const char* given, int isInit)
{
    const char* named = given != nullptr ? given : getenv(FOLDER_VARIABLE);
    if (named == nullptr && (isInit || access(MAINFILE_NAME, F_OK) == 0)) {
        Folder = CurrentFolder();
        return ADMIN_OK;
    }
    Folder = named != nullptr ? std::string(named) : LauncherFolder();
    // An empty --folder or variable counts as named and ends here too, like a missing home.
    if (Folder.empty()) {
        Folder = CurrentFolder();
        return ADMIN_OK;
    }
    if (chdir(Folder.c_str()) != 0) {
        // Kept at once, because later calls may overwrite errno.
        EnterError = errno;
        if (isInit) {
            AdminError("cannot enter the planner folder %s: %s", Folder.c_str(),
                       strerror(EnterError));
            return ADMIN_FAILED;
        }
    }
    return ADMIN_OK;
}

int EnteredPlannerFolder(void)
{
    errno = EnterError;
    return EnterError == 0;
}

const std::string& PlannerFolder(void)
{
    return Folder;
}
