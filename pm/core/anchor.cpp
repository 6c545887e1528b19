// SPDX-License-Identifier: GPL-3.0-or-later
// The anchor block, the last error and the loading of the backend.
#include "pm/core/core.h"

void PmFillDriver(PmDriver* driver)
{
#define PM_FILL(entry)  \
    if (!driver->entry) \
    driver->entry = pmNullDriver.entry
    PM_FILL(name);
    PM_FILL(GetScreenSize);
    PM_FILL(GetFrameBorders);
    PM_FILL(GetCharMetrics);
    PM_FILL(CreateWindow);
    PM_FILL(DestroyWindow);
    PM_FILL(ShowWindow);
    PM_FILL(SetWindowPos);
    PM_FILL(SetWindowText);
    PM_FILL(SetTextLimit);
    PM_FILL(SetSelection);
    PM_FILL(SetFocus);
    PM_FILL(UpdateWindow);
    PM_FILL(MessageBox);
    PM_FILL(ShowHelp);
    PM_FILL(HideHelp);
    PM_FILL(WaitInput);
#undef PM_FILL
}

/* The table of the backend in use, completed once per session. */
static PmDriver pmLoadedDriver;

const PmDriver* PmDriverGet(void)
{
    if (!pmDriver) {
        const PmDriver* backend = PmLoadDriver();
        pmLoadedDriver = backend ? *backend : PmDriver{};
        PmFillDriver(&pmLoadedDriver);
        pmDriver = &pmLoadedDriver;
    }
    return pmDriver;
}

HAB WinInitialize(ULONG flOptions)
{
    if (flOptions != 0)
        return PmFail(PMERR_INVALID_PARAMETER, (HAB)NULLHANDLE);
    if (pmHab)
        return pmHab;
    /* Before the backend starts, so that no toolkit takes these signals
       for itself. */
    PmWatchSignals(true);
    PmDriverGet();
    pmHab = PmNewHandle();
    return pmHab;
}

BOOL WinTerminate(HAB hab)
{
    if (!pmHab || hab != pmHab)
        return PmFail(PMERR_INVALID_HAB, FALSE);
    /* The backend forgets every window and help window before the records
       go; the program's procedures are not called any more. */
    for (auto& [help, instance] : pmHelpInstances)
        PmDriverGet()->HideHelp(help);
    while (!pmWindows.empty()) {
        HWND top = pmWindows.begin()->first;
        while (PmWindowRec* up = PmFindWindow(PmFindWindow(top)->pub.parent))
            top = up->pub.hwnd;
        PmRemoveWindow(top);
    }
    PmResetCore();
    PmWatchSignals(false);
    return TRUE;
}

ERRORID WinGetLastError(HAB)
{
    /* Reading the error clears it, so each failure is reported once. */
    ERRORID error = pmLastError;
    pmLastError = PMERR_OK;
    return error;
}
