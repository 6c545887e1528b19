// SPDX-License-Identifier: GPL-3.0-or-later
// The message queue: posted messages, the message loop's wait for input,
// dispatching and the direct call of WinSendMsg.
#include "pm/core/core.h"

HMQ WinCreateMsgQueue(HAB hab, LONG cmsg)
{
    if (!pmHab || hab != pmHab)
        return PmFail(PMERR_INVALID_HAB, (HMQ)NULLHANDLE);
    if (cmsg < 0)
        return PmFail(PMERR_INVALID_PARAMETER, (HMQ)NULLHANDLE);
    if (pmHmq)
        return PmFail(PMERR_INVALID_PARAMETER, (HMQ)NULLHANDLE);
    pmHmq = PmNewHandle();
    return pmHmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    if (!pmHmq || hmq != pmHmq)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    pmHmq = NULLHANDLE;
    pmQueue.clear();
    return TRUE;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (!pmHmq)
        return PmFail(PMERR_NOT_IN_A_PM_SESSION, FALSE);
    if (hwnd != NULLHANDLE && !PmFindWindow(hwnd))
        return PmFail(PMERR_INVALID_HWND, FALSE);
    QMSG qmsg = {};
    qmsg.hwnd = hwnd;
    qmsg.msg = msg;
    qmsg.mp1 = mp1;
    qmsg.mp2 = mp2;
    pmQueue.push_back(qmsg);
    return TRUE;
}

MRESULT PmCallWindow(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return 0;
    MRESULT result = rec->pub.proc ? rec->pub.proc(hwnd, msg, mp1, mp2) : 0;
    if (msg == WM_PAINT) {
        /* A paint ends what was due, whatever the procedure did, and the
           backend shows the new picture at once. The window may be gone. */
        if ((rec = PmFindWindow(hwnd)))
            rec->invalid = false;
        PmFlushDrawing();
    }
    return result;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (!PmFindWindow(hwnd))
        return PmFail(PMERR_INVALID_HWND, (MRESULT)0);
    return PmCallWindow(hwnd, msg, mp1, mp2);
}

/* Takes the next posted message, or a WM_PAINT for an invalid window,
   without waiting: painting waits until nothing else is due. */
static bool PmTakeMessage(QMSG* qmsg)
{
    if (!pmQueue.empty()) {
        *qmsg = pmQueue.front();
        pmQueue.pop_front();
        return true;
    }
    for (auto& [hwnd, rec] : pmWindows) {
        if (rec->invalid) {
            *qmsg = QMSG{};
            qmsg->hwnd = hwnd;
            qmsg->msg = WM_PAINT;
            return true;
        }
    }
    return false;
}

bool PmNextMessage(QMSG* qmsg)
{
    for (;;) {
        PmFlushDrawing();
        if (PmTakeMessage(qmsg))
            return true;
        if (!pmHmq)
            return false;
        if (!PmDriverGet()->WaitInput()) {
            /* No input can come again: the program saves what it holds. */
            PmEndSession();
            return false;
        }
    }
}

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND, ULONG, ULONG)
{
    /* The program has one queue and one loop at a time; every message is
       taken in turn, so the filter is not needed. */
    if (!pmHab || hab != pmHab)
        return PmFail(PMERR_INVALID_HAB, FALSE);
    if (!pqmsg)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    if (!pmHmq)
        return PmFail(PMERR_NOT_IN_A_PM_SESSION, FALSE);
    if (!PmNextMessage(pqmsg)) {
        /* No input can come any more: the loop ends as if the user quit. */
        *pqmsg = QMSG{};
        pqmsg->msg = WM_QUIT;
        return FALSE;
    }
    return pqmsg->msg != WM_QUIT;
}

MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg)
{
    if (!pmHab || hab != pmHab)
        return PmFail(PMERR_INVALID_HAB, (MRESULT)0);
    if (!pqmsg)
        return PmFail(PMERR_INVALID_PARAMETER, (MRESULT)0);
    return PmCallWindow(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

BOOL PmDispatchPending(void)
{
    if (!pmQueue.empty() && pmQueue.front().msg == WM_QUIT)
        return FALSE;
    QMSG qmsg;
    if (!PmTakeMessage(&qmsg))
        return FALSE;
    PmCallWindow(qmsg.hwnd, qmsg.msg, qmsg.mp1, qmsg.mp2);
    PmFlushDrawing();
    return TRUE;
}
