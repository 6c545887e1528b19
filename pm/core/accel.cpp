// SPDX-License-Identifier: GPL-3.0-or-later
// Accelerator tables of frames.
#include <cctype>

#include "pm/core/core.h"

static const USHORT AF_MODIFIERS = AF_SHIFT | AF_CONTROL | AF_ALT;

/* Whether a key with its held modifiers matches one accelerator. */
static bool PmAccelMatches(const ACCEL& accel, USHORT fs, USHORT key)
{
    if ((accel.fs & AF_MODIFIERS) != (fs & AF_MODIFIERS))
        return false;
    if ((accel.fs & AF_VIRTUALKEY) && (fs & AF_VIRTUALKEY))
        return accel.key == key;
    if ((accel.fs & AF_CHAR) && (fs & AF_CHAR)) {
        /* Letters match in either case. */
        if (accel.key < 0x80 && key < 0x80)
            return toupper(accel.key) == toupper(key);
        return accel.key == key;
    }
    return false;
}

/* Carries out the accelerator of the frame that matches the key; false
   when none does. */
bool PmTranslateAccel(PmWindowRec* frame, USHORT fs, USHORT key)
{
    const ACCELTABLE* table = frame->pub.accel;
    if (!table || !table->aaccel)
        return false;
    for (USHORT i = 0; i < table->count; ++i) {
        const ACCEL& accel = table->aaccel[i];
        if (!PmAccelMatches(accel, fs, key))
            continue;
        if (accel.fs & AF_HELP)
            return PmHelpRequest(frame->pub.hwnd);
        HWND target = frame->pub.client ? frame->pub.client : frame->pub.hwnd;
        return WinPostMsg(target, WM_COMMAND, MPFROMSHORT(accel.cmd),
                          MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE)) != FALSE;
    }
    return false;
}
