// SPDX-License-Identifier: GPL-3.0-or-later
// The core's program-wide state (described in core.h) and its reset.
#include "pm/core/core.h"

const PmDriver* pmDriver = nullptr;
HAB pmHab = NULLHANDLE;
ERRORID pmLastError = PMERR_OK;
HMQ pmHmq = NULLHANDLE;
std::deque<QMSG> pmQueue;
std::map<HWND, std::unique_ptr<PmWindowRec>> pmWindows;
std::map<std::string, PmWindowClass> pmClasses;
std::map<HDC, HWND> pmDeviceContexts;
std::map<HPS, PmPresSpace> pmPresSpaces;
std::map<HWND, PmHelpInstance> pmHelpInstances;
int pmMessageBoxDepth = 0;
HWND pmCursorClient = NULLHANDLE;
LHANDLE pmLastHandle = 0x100; /* below are the special windows such as HWND_DESKTOP */
std::map<HMODULE, PmModule> pmModules;

void PmResetCore(void)
{
    pmDriver = nullptr;
    pmHab = NULLHANDLE;
    pmLastError = PMERR_OK;
    pmHmq = NULLHANDLE;
    pmQueue.clear();
    pmWindows.clear();
    pmClasses.clear();
    pmDeviceContexts.clear();
    pmPresSpaces.clear();
    pmHelpInstances.clear();
    pmMessageBoxDepth = 0;
    pmCursorClient = NULLHANDLE;
    pmSessionEnded = false;
}

LHANDLE PmNewHandle(void)
{
    return ++pmLastHandle;
}
