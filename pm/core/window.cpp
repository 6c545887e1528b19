// SPDX-License-Identifier: GPL-3.0-or-later
// Window records and classes: creation of standard frame windows,
// destruction, visibility, texts and identifiers.
#include <algorithm>

#include "pm/core/core.h"

/* Where a frame created with FCF_SHELLPOSITION first appears, in eighths
   of the screen: the program usually places it itself right after. */
static const LONG SHELL_MARGIN_EIGHTHS = 1;
static const LONG SHELL_SIZE_EIGHTHS = 6;

// The records belong to pmWindows through unique_ptr, so the returned pointer stays good while
// other windows come and go, but dangles once this window is removed. Look the handle up again
// after sending a message.
PmWindowRec* PmFindWindow(HWND hwnd)
{
    auto found = pmWindows.find(hwnd);
    return found == pmWindows.end() ? nullptr : found->second.get();
}

const PmWindow* PmQueryWindow(HWND hwnd)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    return rec ? &rec->pub : nullptr;
}

// Enters the record in pmWindows and in its parent's child list, but tells the backend nothing;
// that is left to PmShowNewWindow, after the caller has filled in the record. When the parent
// handle has no record, the handle is stored and no child list is touched.
PmWindowRec* PmAddWindow(PmWindowKind kind, HWND parent)
{
    auto rec = std::make_unique<PmWindowRec>();
    rec->pub.hwnd = PmNewHandle();
    rec->pub.kind = kind;
    rec->pub.parent = parent;
    if (PmWindowRec* up = PmFindWindow(parent))
        up->pub.children.push_back(rec->pub.hwnd);
    // The raw pointer is taken before the move, which leaves rec empty.
    PmWindowRec* added = rec.get();
    pmWindows[added->pub.hwnd] = std::move(rec);
    return added;
}

// An object window has no counterpart in the backend, so it counts as a success without a driver
// call.
bool PmShowNewWindow(PmWindowRec* rec)
{
    if (rec->pub.kind == PMWK_OBJECT)
        return true;
    return PmDriverGet()->CreateWindow(rec->pub.hwnd) != FALSE;
}

// The window itself is tested first, so a frame or dialog returns its own record. The result is
// null when the parent chain ends without meeting either kind.
PmWindowRec* PmTopWindow(HWND hwnd)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    while (rec && rec->pub.kind != PMWK_FRAME && rec->pub.kind != PMWK_DIALOG)
        rec = PmFindWindow(rec->pub.parent);
    return rec;
}

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData)
{
    if (!pmHab || hab != pmHab)
        return PmFail(PMERR_INVALID_HAB, FALSE);
    if (!pszClassName || !*pszClassName || !pfnWndProc || cbWindowData != 0)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    // Registering a name again replaces its entry. Clients that already exist keep the old
    // procedure and style, because WinCreateStdWindow copies both into the window record.
    pmClasses[pszClassName] = PmWindowClass{pfnWndProc, flStyle};
    return TRUE;
}

/* The frame's own procedure: the close request goes to the client, which
   decides; everything else is default processing. */
static MRESULT EXPENTRY PmFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (msg == WM_CLOSE && rec && rec->pub.client)
        return WinSendMsg(rec->pub.client, WM_CLOSE, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

/* Keeps a frame's client on the frame's client area. */
void PmPlaceClient(PmWindowRec* frame)
{
    PmWindowRec* client = PmFindWindow(frame->pub.client);
    if (client)
        PmQueryClientArea(frame->pub.hwnd, &client->pub.rect);
}

/* The frame's menu, accelerator table and icon from the module resources;
   false when one that the flags ask for is missing. */
static bool PmLoadFrameResources(PmWindowRec* frame, HMODULE hmod, USHORT id)
{
    // Each resource is looked up only if its flag is set. On false, pointers found earlier stay in
    // the record, which the caller then erases.
    ULONG fcf = frame->pub.fcf;
    if (fcf & FCF_MENU) {
        frame->pub.menu = static_cast<const MENUTEMPLATE*>(PmFindResource(hmod, RT_MENU, id));
        if (!frame->pub.menu)
            return false;
    }
    if (fcf & FCF_ACCELTABLE) {
        frame->pub.accel = static_cast<const ACCELTABLE*>(PmFindResource(hmod, RT_ACCELTABLE, id));
        if (!frame->pub.accel)
            return false;
    }
    if (fcf & FCF_ICON) {
        frame->pub.icon = static_cast<const ICONTEMPLATE*>(PmFindResource(hmod, RT_POINTER, id));
        if (!frame->pub.icon)
            return false;
    }
    return true;
}

// The record is built first, then the backend windows, then the frame is shown, and WM_CREATE goes
// to the client last. Failures reported through PmFail leave *phwndClient unwritten.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, ULONG* pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient)
{
    if (!pmHab)
        return PmFail(PMERR_NOT_IN_A_PM_SESSION, (HWND)NULLHANDLE);
    if (hwndParent != HWND_DESKTOP)
        return PmFail(PMERR_INVALID_HWND, (HWND)NULLHANDLE);
    if (!pflCreateFlags || idResources > 0xffff)
        return PmFail(PMERR_INVALID_PARAMETER, (HWND)NULLHANDLE);
    // The class is resolved before any record exists, so an unknown name leaves nothing to undo. A
    // null or empty name gives a frame without a client.
    const PmWindowClass* cls = nullptr;
    if (pszClientClass && *pszClientClass) {
        auto found = pmClasses.find(pszClientClass);
        if (found == pmClasses.end())
            return PmFail(PMERR_INVALID_PARAMETER, (HWND)NULLHANDLE);
        cls = &found->second;
    }

    PmWindowRec* frame = PmAddWindow(PMWK_FRAME, HWND_DESKTOP);
    HWND hwndFrame = frame->pub.hwnd;
    frame->pub.cls = WC_FRAME;
    frame->pub.proc = PmFrameProc;
    frame->pub.id = idResources;
    // WS_VISIBLE is held back here because WinShowWindow sets it together with the visible field
    // further down.
    frame->pub.style = flStyle & ~WS_VISIBLE;
    frame->pub.fcf = *pflCreateFlags;
    frame->pub.text = pszTitle ? pszTitle : "";
    if (!PmLoadFrameResources(frame, hmod, static_cast<USHORT>(idResources))) {
        pmWindows.erase(hwndFrame);
        return PmFail(PMERR_RESOURCE_NOT_FOUND, (HWND)NULLHANDLE);
    }
    if (frame->pub.fcf & FCF_SHELLPOSITION) {
        SIZEL screen;
        PmDriverGet()->GetScreenSize(&screen);
        // Multiplying before dividing keeps the eighths exact to the pel. A 1024 x 768 screen
        // gives left 128, bottom 96, right 896 and top 672.
        frame->pub.rect = {screen.cx * SHELL_MARGIN_EIGHTHS / 8,
                           screen.cy * SHELL_MARGIN_EIGHTHS / 8,
                           screen.cx * (SHELL_MARGIN_EIGHTHS + SHELL_SIZE_EIGHTHS) / 8,
                           screen.cy * (SHELL_MARGIN_EIGHTHS + SHELL_SIZE_EIGHTHS) / 8};
    }

    PmWindowRec* client = nullptr;
    if (cls) {
        client = PmAddWindow(PMWK_CLIENT, hwndFrame);
        client->pub.cls = pszClientClass;
        client->pub.proc = cls->proc;
        client->pub.classStyle = cls->style;
        client->pub.id = 0x8008; /* the identifier every frame gives its client */
        client->pub.style = flClientStyle;
        client->pub.frame = hwndFrame;
        client->pub.visible = (flClientStyle & WS_VISIBLE) != 0;
        frame->pub.client = client->pub.hwnd;
        // The frame's rectangle and its client handle must both be set by now, since the client's
        // rectangle is worked out from them.
        PmPlaceClient(frame);
    }
    // From here on the handle is used instead of the pointer, as a window procedure may destroy
    // the client while it handles a message.
    HWND hwndClient = client ? client->pub.hwnd : NULLHANDLE;

    if (!PmShowNewWindow(frame) || (client && !PmShowNewWindow(client))) {
        WinDestroyWindow(hwndFrame);
        return PmFail(PMERR_INVALID_PARAMETER, (HWND)NULLHANDLE);
    }
    /* The frame shows before its client is created, so that whatever the
       client opens while it is created (a dialog) comes up on top. */
    if (flStyle & WS_VISIBLE)
        WinShowWindow(hwndFrame, TRUE);
    // A nonzero answer to WM_CREATE refuses the creation, and the frame goes together with its
    // client.
    if (hwndClient && WinSendMsg(hwndClient, WM_CREATE, MPVOID, MPVOID)) {
        WinDestroyWindow(hwndFrame);
        return PmFail(PMERR_INVALID_PARAMETER, (HWND)NULLHANDLE);
    }
    // The client may have destroyed itself or the frame during WM_CREATE, so both handles are
    // looked up again before they are given out.
    if (phwndClient)
        *phwndClient = PmFindWindow(hwndClient) ? hwndClient : NULLHANDLE;
    return PmFindWindow(hwndFrame) ? hwndFrame : NULLHANDLE;
}

/* Sends WM_DESTROY to a window and then to its children, parents first. */
static void PmSendDestroy(HWND hwnd)
{
    // The handler may destroy its own window, so the record is fetched only after the call. The
    // child list is copied because handlers further down may change it.
    PmCallWindow(hwnd, WM_DESTROY, MPVOID, MPVOID);
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return;
    std::vector<HWND> children = rec->pub.children;
    for (HWND child : children)
        PmSendDestroy(child);
}

// Takes out the records without sending any message, children before their parent. An unknown
// handle is ignored, which covers windows that a WM_DESTROY handler has already removed.
void PmRemoveWindow(HWND hwnd)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return;
    // A copy is needed: each child's removal erases its handle from this very list.
    std::vector<HWND> children = rec->pub.children;
    for (HWND child : children)
        PmRemoveWindow(child);
    if (rec->pub.kind != PMWK_OBJECT)
        PmDriverGet()->DestroyWindow(hwnd);
    PmForgetHelpWindow(hwnd);
    // Device contexts of the window are dropped, while presentation spaces stay in their map and
    // only lose their window.
    for (auto dc = pmDeviceContexts.begin(); dc != pmDeviceContexts.end();)
        dc = dc->second == hwnd ? pmDeviceContexts.erase(dc) : std::next(dc);
    for (auto& [hps, ps] : pmPresSpaces)
        if (ps.hwnd == hwnd)
            ps.hwnd = NULLHANDLE;
    if (PmWindowRec* up = PmFindWindow(rec->pub.parent)) {
        auto& list = up->pub.children;
        list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    }
    // This comes last because rec, still read above for the parent, is freed here.
    pmWindows.erase(hwnd);
}

BOOL WinDestroyWindow(HWND hwnd)
{
    if (!PmFindWindow(hwnd))
        return PmFail(PMERR_INVALID_HWND, FALSE);
    // Two passes: the whole tree hears WM_DESTROY before the first record is removed here, so a
    // child's handler can still query its parent.
    PmSendDestroy(hwnd);
    PmRemoveWindow(hwnd);
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd)
{
    return PmFindWindow(hwnd) != nullptr;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return PmFail(PMERR_INVALID_HWND, FALSE);
    bool show = fShow != FALSE;
    // Asking for the present state does nothing: no repaint and no driver call.
    if (rec->pub.visible == show)
        return TRUE;
    rec->pub.visible = show;
    if (show) {
        rec->pub.style |= WS_VISIBLE;
        // A frame with a client has the client repainted in its place.
        PmInvalidate(rec->pub.client ? rec->pub.client : hwnd);
    } else {
        rec->pub.style &= ~WS_VISIBLE;
    }
    if (rec->pub.kind != PMWK_OBJECT)
        PmDriverGet()->ShowWindow(hwnd, fShow ? TRUE : FALSE);
    return TRUE;
}

BOOL WinIsWindowVisible(HWND hwnd)
{
    for (PmWindowRec* rec = PmFindWindow(hwnd); rec; rec = PmFindWindow(rec->pub.parent))
        if (!rec->pub.visible)
            return FALSE;
    // The loop also ends without a hidden window when hwnd has no record at all, so existence is
    // checked separately.
    return PmFindWindow(hwnd) != nullptr;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return PmFail(PMERR_INVALID_HWND, FALSE);
    std::string text = pszText ? pszText : "";
    // Only entry fields have their text cut to textLimit; other windows take it whole.
    if (rec->pub.cls == WC_ENTRYFIELD)
        text = PmCutUtf8(text, rec->pub.textLimit);
    rec->pub.text = text;
    // The old selection referred to the previous text, so it is reset to the start.
    rec->pub.selFirst = rec->pub.selLast = 0;
    if (rec->pub.kind != PMWK_OBJECT)
        PmDriverGet()->SetWindowText(hwnd);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return PmFail(PMERR_INVALID_HWND, 0);
    if (cchBufferMax <= 0 || !pchBuffer)
        return PmFail(PMERR_INVALID_PARAMETER, 0);
    return PmCopyText(rec->pub.text, cchBufferMax, pchBuffer);
}

BOOL WinSetFocus(HWND, HWND hwndSetFocus)
{
    // The target must be a direct child of a dialog. Frames, clients and deeper descendants are
    // refused, and the first parameter is ignored.
    PmWindowRec* rec = PmFindWindow(hwndSetFocus);
    PmWindowRec* dialog = rec ? PmFindWindow(rec->pub.parent) : nullptr;
    if (!dialog || dialog->pub.kind != PMWK_DIALOG)
        return PmFail(PMERR_INVALID_HWND, FALSE);
    dialog->pub.focus = hwndSetFocus;
    PmDriverGet()->SetFocus(hwndSetFocus);
    return TRUE;
}

HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    PmWindowRec* rec = PmFindWindow(hwndParent);
    if (!rec)
        return PmFail(PMERR_INVALID_HWND, (HWND)NULLHANDLE);
    // Only direct children are searched, and the first created wins when identifiers repeat. The
    // lookup result is used unchecked because PmRemoveWindow takes a window out of its parent's
    // list before erasing its record.
    for (HWND child : rec->pub.children)
        if (PmFindWindow(child)->pub.id == id)
            return child;
    // No match is an ordinary result and records no error, unlike an unknown parent.
    return NULLHANDLE;
}
