// SPDX-License-Identifier: GPL-3.0-or-later
// The planner folder a command of vorlix-admin works in.
#pragma once

#include <string>

/* The environment variable that names the planner folder. */
#define FOLDER_VARIABLE "VORLIX_FOLDER"

/* Makes the planner folder the current directory: given (--folder DIR)
   when not nullptr, else $VORLIX_FOLDER when set, else the current
   directory when it holds the startup file or the command is init, else
   the folder the launcher starts the planner in, $XDG_DATA_HOME/vorlix
   (~/.local/share/vorlix when XDG_DATA_HOME is not an absolute path;
   the current directory without a home). A folder that cannot be entered
   is told by EnteredPlannerFolder, so that a command reports its argument
   errors first; for init it is reported here. ADMIN_OK, or the error has
   been reported and ADMIN_FAILED. */
int EnterPlannerFolder(const char* given, int isInit);

/* 1 when the planner folder is the current directory; else 0 and errno
   says why it could not be entered. */
int EnteredPlannerFolder(void);

/* The planner folder's path as it was found, for messages. */
const std::string& PlannerFolder(void);
