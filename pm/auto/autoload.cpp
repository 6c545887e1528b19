// SPDX-License-Identifier: GPL-3.0-or-later
// The planner chooses its backend itself: real windows where a graphical
// display is available, the terminal where there is none and the program
// runs in one. Neither the planner nor its user has to say which.
//
// The Qt backend is a module of its own, opened only when the planner is
// to show windows: in a terminal the program never loads Qt, whose loading
// would cost more than the whole of its first screen. The module lies in
// the installed library folder of the program (or, in a build tree, beside
// it) and takes the window layer's functions from the program itself.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pm/core/core.h"
#include "pm/qt/qt.h"
#include "pm/tty/tty.h"

/* The module's folder, from the program's folder. */
#ifndef PM_QT_MODULE_DIR_FROM_BINDIR
#define PM_QT_MODULE_DIR_FROM_BINDIR "../lib/vorlix/backends"
#endif

typedef const PmDriver* (*QtDriverEntry)(void);

/* Opens the Qt module from the first place that has it and returns its
   backend table; ends the program with a message when there is none. */
static const PmDriver* LoadQtModule(void)
{
    const std::string folder = PmProgramFolder();
    const std::string places[] = {
        folder + "/" PM_QT_MODULE_DIR_FROM_BINDIR "/" PM_QT_MODULE_FILE,
        folder + "/" PM_QT_MODULE_FILE,
    };
    std::string why = "the program's folder is not known";
    for (const std::string& place : places) {
        if (folder.empty()) {
            break;
        }
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            why = dlerror();
            if (access(place.c_str(), F_OK) != 0) {
                continue;
            }
            break;
        }
        auto entry = reinterpret_cast<QtDriverEntry>(dlsym(module, PM_QT_MODULE_ENTRY));
        if (entry != nullptr) {
            return entry();
        }
        why = place + ": no " PM_QT_MODULE_ENTRY;
        break;
    }
    std::fprintf(stderr, "vorlix: the window backend %s cannot be loaded: %s\n", PM_QT_MODULE_FILE,
                 why.c_str());
    std::exit(1);
}

const PmDriver* PmLoadDriver(void)
{
    if (!QtDisplayAvailable() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        return PmTtyDriver();
    }
    // Without a display and without a terminal, the Qt backend says what
    // the planner needs.
    return LoadQtModule();
}
