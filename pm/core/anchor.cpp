// The anchor block, the last error and the loading of the backend.
#include "pm/core/core.h"

const PmDriver* PmDriverGet(void)
{
    if (!pmDriver) {
        pmDriver = PmLoadDriver();
        if (!pmDriver)
            pmDriver = &pmNullDriver;
    }
    return pmDriver;
}

HAB WinInitialize(ULONG flOptions)
{
    if (flOptions != 0)
        return PmFail(PMERR_INVALID_PARAMETER, (HAB)NULLHANDLE);
    if (pmHab)
        return pmHab;
    PmDriverGet();
    pmHab = PmNewHandle();
    return pmHab;
}

BOOL WinTerminate(HAB hab)
{
    if (!pmHab || hab != pmHab)
        return PmFail(PMERR_INVALID_HAB, FALSE);
    const PmDriver* driver = pmDriver;
    /* The backend forgets its windows before the records go. */
    if (driver) {
        for (auto& [hwnd, rec] : pmWindows)
            if (rec->pub.kind != PMWK_OBJECT && rec->pub.parent == HWND_DESKTOP)
                driver->DestroyWindow(hwnd);
        for (auto& [help, instance] : pmHelpInstances)
            driver->HideHelp(help);
    }
    PmResetCore();
    return TRUE;
}

ERRORID WinGetLastError(HAB)
{
    /* Reading the error clears it, so each failure is reported once. */
    ERRORID error = pmLastError;
    pmLastError = PMERR_OK;
    return error;
}
