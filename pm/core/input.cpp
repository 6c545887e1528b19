// SPDX-License-Identifier: GPL-3.0-or-later
// What the user did, as the backend reports it: modality decides which
// window may take it, then it becomes the messages the program expects.
#include "pm/core/core.h"

// True means the key was used as an accelerator, and PmInputKey then looks no further.
bool PmTranslateAccel(PmWindowRec* frame, USHORT fs, USHORT key);

// With two modal dialogs open, the newer one wins; once it is dismissed or hidden the search falls
// through to the older. FS_SYSMODAL counts as modal even when the modal flag is not set.
HWND PmQueryModalWindow(void)
{
    /* Handles grow with creation, so the last open one is on top. */
    for (auto it = pmWindows.rbegin(); it != pmWindows.rend(); ++it) {
        const PmWindow& w = it->second->pub;
        if (w.kind == PMWK_DIALOG && w.visible && !w.dismissed && (w.modal || (w.fs & FS_SYSMODAL)))
            return w.hwnd;
    }
    return NULLHANDLE;
}

bool PmTakesInput(HWND hwnd)
{
    /* A hidden window, such as a dismissed dialog, takes nothing. */
    if (pmMessageBoxDepth > 0 || !WinIsWindowVisible(hwnd))
        return false;
    HWND modal = PmQueryModalWindow();
    if (!modal)
        return true;
    // Climbs the parents, so the modal dialog and the controls inside it pass while windows
    // outside it are refused.
    for (PmWindowRec* rec = PmFindWindow(hwnd); rec; rec = PmFindWindow(rec->pub.parent))
        if (rec->pub.hwnd == modal)
            return true;
    return false;
}

BOOL PmQueryInputAllowed(HWND hwnd)
{
    return PmTakesInput(hwnd) ? TRUE : FALSE;
}

// Only client windows take this click. The client is remembered in pmCursorClient before the
// message is posted, so the value is already set when the program handles it.
BOOL PmInputButton2Click(HWND client, LONG x, LONG y)
{
    PmWindowRec* rec = PmFindWindow(client);
    if (!rec || rec->pub.kind != PMWK_CLIENT || !PmTakesInput(client))
        return FALSE;
    pmCursorClient = client;
    return WinPostMsg(client, WM_BUTTON2CLICK, MPFROM2SHORT(x, y), MPVOID);
}

/* Enter in a dialog: its default push button, else OK. */
static USHORT PmDefaultButton(const PmWindowRec* dlg)
{
    // The first child with BS_DEFAULT wins, in the order of the children list.
    for (HWND child : dlg->pub.children) {
        const PmWindow& w = PmFindWindow(child)->pub;
        if (w.cls == WC_BUTTON && (w.style & BS_DEFAULT))
            return static_cast<USHORT>(w.id);
    }
    return DID_OK;
}

// The order of the tests matters: a dialog turns Esc and Enter into commands first, a frame tries
// its accelerators next, and F1 asks for help last, so a frame's accelerator may claim F1. Other
// keys return FALSE as not used.
BOOL PmInputKey(HWND hwnd, USHORT fs, USHORT key)
{
    if (!PmTakesInput(hwnd))
        return FALSE;
    PmWindowRec* top = PmTopWindow(hwnd);
    bool virtualKey = (fs & AF_VIRTUALKEY) != 0;
    if (top && top->pub.kind == PMWK_DIALOG && virtualKey) {
        if (key == VK_ESC)
            return WinPostMsg(top->pub.hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL),
                              MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        // Enter reports CMDSRC_PUSHBUTTON, so the dialog sees the same command as from
        // PmInputPushButton on that button.
        if (key == VK_ENTER || key == VK_NEWLINE)
            return WinPostMsg(top->pub.hwnd, WM_COMMAND, MPFROMSHORT(PmDefaultButton(top)),
                              MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    }
    if (top && top->pub.kind == PMWK_FRAME) {
        pmCursorClient = top->pub.client;
        if (PmTranslateAccel(top, fs, key))
            return TRUE;
    }
    if (virtualKey && key == VK_F1)
        return PmHelpRequest(hwnd) ? TRUE : FALSE;
    return FALSE;
}

BOOL PmInputPushButton(HWND button)
{
    PmWindowRec* rec = PmFindWindow(button);
    if (!rec || rec->pub.kind != PMWK_CONTROL || rec->pub.cls != WC_BUTTON || !PmTakesInput(button))
        return FALSE;
    return WinPostMsg(rec->pub.parent, WM_COMMAND, MPFROMSHORT(rec->pub.id),
                      MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

// Returns the text the field holds afterwards, which is the old text when input is refused, so the
// caller can bring its own display back in line. The pointer refers to the window's string and
// must be copied if it is to outlast a change of text.
const char* PmInputText(HWND field, const char* utf8)
{
    PmWindowRec* rec = PmFindWindow(field);
    if (!rec)
        return "";
    if (rec->pub.cls == WC_ENTRYFIELD && PmTakesInput(field)) {
        rec->pub.text = PmCutUtf8(utf8 ? utf8 : "", rec->pub.textLimit);
        // The old selection could lie past the end of the new text, so it is reset to the start.
        rec->pub.selFirst = rec->pub.selLast = 0;
    }
    return rec->pub.text.c_str();
}

// Only posts WM_CLOSE and closes nothing itself; a frame's client gets the message in place of the
// frame when there is one.
BOOL PmInputClose(HWND hwnd)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec || !PmTakesInput(hwnd))
        return FALSE;
    if (rec->pub.kind == PMWK_FRAME)
        return WinPostMsg(rec->pub.client ? rec->pub.client : hwnd, WM_CLOSE, MPVOID, MPVOID);
    if (rec->pub.kind == PMWK_DIALOG)
        return WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    return FALSE;
}
