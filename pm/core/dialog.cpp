// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs built from templates: loading, the modal loop, dismissal and
// default processing.
#include <cstdlib>

#include "pm/core/core.h"

/* Dialog units: a quarter of the average character width across, an
   eighth of the character height up. */
static RECTL PmDialogUnitsToPels(SHORT x, SHORT y, SHORT cx, SHORT cy)
{
    // The character metrics come from the backend, so one template gives different pel sizes under
    // different backends.
    LONG cxChar, cyChar;
    PmDriverGet()->GetCharMetrics(&cxChar, &cyChar);
    // Multiplying before dividing keeps the fraction: x = 10 with a character width of 6 gives 60
    // / 4 = 15 pels, while dividing first would give 10. Position and size are rounded separately,
    // so equal cx values give equal widths wherever the controls stand.
    LONG left = x * cxChar / 4, bottom = y * cyChar / 8;
    return RECTL{left, bottom, left + cx * cxChar / 4, bottom + cy * cyChar / 8};
}

/* The record of one control from its template; null when the template is
   not one this layer can show. */
static PmWindowRec* PmAddControl(HWND dialog, HMODULE hmod, const DLGITEMTEMPLATE& item)
{
    if (!item.cls)
        return nullptr;
    std::string cls = item.cls;
    if (cls != WC_STATIC && cls != WC_BUTTON && cls != WC_ENTRYFIELD)
        return nullptr;
    // The class is checked before this call, so a rejected item leaves no record behind. Items are
    // added in template order, which becomes the Tab order.
    PmWindowRec* rec = PmAddWindow(PMWK_CONTROL, dialog);
    rec->pub.cls = cls;
    rec->pub.proc = PmControlProc;
    rec->pub.owner = dialog;
    rec->pub.id = static_cast<USHORT>(item.id);
    rec->pub.style = item.style;
    rec->pub.visible = (item.style & WS_VISIBLE) != 0;
    rec->pub.rect = PmDialogUnitsToPels(item.x, item.y, item.cx, item.cy);
    std::string text = item.text ? item.text : "";
    if (cls == WC_STATIC && (item.style & 0x000fu) == SS_ICON) {
        /* "#n" names pointer resource n, shown at its own size. */
        if (text.size() > 1 && text[0] == '#')
            rec->pub.icon = static_cast<const ICONTEMPLATE*>(
                PmFindResource(hmod, RT_POINTER, static_cast<USHORT>(atoi(text.c_str() + 1))));
        if (rec->pub.icon && item.cx == 0 && item.cy == 0) {
            rec->pub.rect.xRight = rec->pub.rect.xLeft + rec->pub.icon->cx;
            rec->pub.rect.yTop = rec->pub.rect.yBottom + rec->pub.icon->cy;
        }
        // The text of an icon static names a resource and is not a label, so it is dropped even
        // when no icon was found.
        text.clear();
    }
    if (cls == WC_ENTRYFIELD)
        text = PmCutUtf8(text, rec->pub.textLimit);
    rec->pub.text = text;
    return rec;
}

// Builds all records first, then tells the backend, then lets the dialog procedure initialize, and
// shows the dialog last. A failure on the way destroys what was built and returns NULLHANDLE.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams)
{
    if (hwndParent != HWND_DESKTOP && !PmFindWindow(hwndParent))
        return PmFail(PMERR_INVALID_HWND, (HWND)NULLHANDLE);
    if (hwndOwner != NULLHANDLE && hwndOwner != HWND_DESKTOP && !PmFindWindow(hwndOwner))
        return PmFail(PMERR_INVALID_HWND, (HWND)NULLHANDLE);
    if (!pfnDlgProc || idDlg > 0xffff)
        return PmFail(PMERR_INVALID_PARAMETER, (HWND)NULLHANDLE);
    const DLGTEMPLATE* tpl = static_cast<const DLGTEMPLATE*>(
        PmFindResource(hmod, RT_DIALOG, static_cast<USHORT>(idDlg)));
    if (!tpl || (tpl->count > 0 && !tpl->items))
        return PmFail(PMERR_RESOURCE_NOT_FOUND, (HWND)NULLHANDLE);

    PmWindowRec* dlg = PmAddWindow(PMWK_DIALOG, hwndParent);
    HWND hwndDlg = dlg->pub.hwnd;
    dlg->pub.cls = WC_FRAME;
    dlg->pub.proc = pfnDlgProc;
    dlg->pub.owner = hwndOwner;
    dlg->pub.id = tpl->id;
    // The dialog starts hidden so that WM_INITDLG can fill its controls first; the template's own
    // WS_VISIBLE is consulted again at the end.
    dlg->pub.style = tpl->style & ~WS_VISIBLE;
    dlg->pub.fcf = tpl->fcf;
    dlg->pub.fs = tpl->fs;
    dlg->pub.text = tpl->title ? tpl->title : "";
    dlg->pub.rect = PmDialogUnitsToPels(tpl->x, tpl->y, tpl->cx, tpl->cy);
    for (USHORT i = 0; i < tpl->count; ++i) {
        if (!PmAddControl(hwndDlg, hmod, tpl->items[i])) {
            // One unusable item fails the whole dialog. The error is recorded after the
            // destruction, so it is the one left for WinGetLastError.
            WinDestroyWindow(hwndDlg);
            return PmFail(PMERR_INVALID_PARAMETER, (HWND)NULLHANDLE);
        }
    }

    /* The backend gets the dialog first, then its controls in Tab order. */
    bool shown = PmShowNewWindow(dlg);
    for (size_t i = 0; shown && i < dlg->pub.children.size(); ++i)
        shown = PmShowNewWindow(PmFindWindow(dlg->pub.children[i]));
    if (!shown) {
        WinDestroyWindow(hwndDlg);
        return PmFail(PMERR_INVALID_PARAMETER, (HWND)NULLHANDLE);
    }
    HWND firstControl = dlg->pub.children.empty() ? NULLHANDLE : dlg->pub.children.front();
    WinSendMsg(hwndDlg, WM_INITDLG, MPFROMP(firstControl), MPFROMP(pCreateParams));
    // The dialog procedure may have destroyed the dialog during WM_INITDLG, which leaves dlg
    // dangling. From here on only the handle and the template are used.
    if (!PmFindWindow(hwndDlg))
        return NULLHANDLE;
    if (tpl->style & WS_VISIBLE)
        WinShowWindow(hwndDlg, TRUE);
    return hwndDlg;
}

// Runs a nested message loop until the dialog is dismissed, dispatching messages for other windows
// too. It does not destroy the dialog; that is left to the caller, as WinDlgBox does.
ULONG WinProcessDlg(HWND hwndDlg)
{
    PmWindowRec* dlg = PmFindWindow(hwndDlg);
    if (!dlg || dlg->pub.kind != PMWK_DIALOG)
        return PmFail(PMERR_INVALID_HWND, (ULONG)DID_ERROR);
    dlg->pub.modal = true;
    WinShowWindow(hwndDlg, TRUE);
    // The record is looked up again on each turn because a dispatched message may have destroyed
    // the window.
    while ((dlg = PmFindWindow(hwndDlg)) && !dlg->pub.dismissed) {
        QMSG qmsg;
        if (!PmNextMessage(&qmsg))
            return DID_ERROR;
        if (qmsg.msg == WM_QUIT) {
            /* The program is ending: the loop that owns it sees the quit. */
            pmQueue.push_front(qmsg);
            // With nested dialogs each loop takes the quit, puts it back at the front and returns,
            // so they unwind one after another.
            return DID_ERROR;
        }
        PmCallWindow(qmsg.hwnd, qmsg.msg, qmsg.mp1, qmsg.mp2);
    }
    // A dialog destroyed without being dismissed has no record left to hold a result, hence
    // DID_ERROR.
    return dlg ? dlg->pub.result : (ULONG)DID_ERROR;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams)
{
    HWND hwndDlg = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
    if (!hwndDlg)
        return DID_ERROR;
    ULONG result = WinProcessDlg(hwndDlg);
    // The dialog may already have been destroyed while its loop ran. The result was copied out
    // before this, since it lives in the record.
    if (PmFindWindow(hwndDlg))
        WinDestroyWindow(hwndDlg);
    return result;
}

// Only marks and hides the dialog. The record stays, so WinProcessDlg can still read the result
// and the caller can still query the ordinary fields.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult)
{
    PmWindowRec* dlg = PmFindWindow(hwndDlg);
    if (!dlg || dlg->pub.kind != PMWK_DIALOG)
        return PmFail(PMERR_INVALID_HWND, FALSE);
    dlg->pub.dismissed = true;
    dlg->pub.result = usResult;
    WinShowWindow(hwndDlg, FALSE);
    /* What was typed into a field that shows nothing (a password) is not
       kept after the dialog, neither here nor in the backend's widget. */
    for (HWND child : dlg->pub.children) {
        PmWindowRec* field = PmFindWindow(child);
        if (field && field->pub.cls == WC_ENTRYFIELD && (field->pub.style & ES_UNREADABLE)) {
            // The wipe must come before the backend call: SetWindowText passes only the handle, so
            // the backend reads the text from the record, which is empty by then.
            PmWipeText(&field->pub.text);
            PmDriverGet()->SetWindowText(child);
        }
    }
    return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM)
{
    PmWindowRec* dlg = PmFindWindow(hwndDlg);
    if (!dlg || dlg->pub.kind != PMWK_DIALOG)
        return PmFail(PMERR_INVALID_HWND, (MRESULT)0);
    switch (msg) {
    case WM_COMMAND: {
        USHORT id = SHORT1FROMMP(mp1);
        // The button's identifier becomes the dialog's result. Any other command leaves the dialog
        // open.
        if (id == DID_OK || id == DID_CANCEL)
            WinDismissDlg(hwndDlg, id);
        return 0;
    }
    // The command is posted to the dialog, not handled here, so it passes through the dialog's own
    // procedure, which can treat it like a pressed Cancel button.
    case WM_CLOSE:
        /* Closing a dialog is its Cancel. */
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    default:
        return 0;
    }
}
