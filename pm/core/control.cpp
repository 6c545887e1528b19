// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of dialogs: their procedure and the calls that reach them
// through their dialog.
#include <algorithm>

#include "pm/core/core.h"

// Answers the text limit and selection messages of entry fields by changing the window record
// first and then telling the backend, which is handed only the window handle; anything else
// returns 0. The dialog calls further down turn an identifier into a window through PmDialogItem
// and pass the work to the matching window call.
MRESULT EXPENTRY PmControlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM)
{
    PmWindowRec* rec = PmFindWindow(hwnd);
    if (!rec)
        return 0;
    if (msg == EM_SETTEXTLIMIT && rec->pub.cls == WC_ENTRYFIELD) {
        rec->pub.textLimit = SHORT1FROMMP(mp1);
        std::string kept = PmCutUtf8(rec->pub.text, rec->pub.textLimit);
        PmDriverGet()->SetTextLimit(hwnd);
        // The text is sent to the backend again only if the new limit shortened it.
        if (kept != rec->pub.text) {
            rec->pub.text = kept;
            PmDriverGet()->SetWindowText(hwnd);
        }
        return MRFROMLONG(TRUE);
    }
    if (msg == EM_SETSEL && rec->pub.cls == WC_ENTRYFIELD) {
        const std::string& text = rec->pub.text;
        ULONG first = PmCutUtf8(text, SHORT1FROMMP(mp1)).size();
        ULONG last = PmCutUtf8(text, SHORT2FROMMP(mp1)).size();
        // Both ends are byte counts, and ordering them keeps selFirst at or below selLast: sizes 5
        // and 2 are stored as 2 and 5.
        rec->pub.selFirst = std::min(first, last);
        rec->pub.selLast = std::max(first, last);
        PmDriverGet()->SetSelection(hwnd);
        return MRFROMLONG(TRUE);
    }
    return 0;
}

/* The control of a dialog with that identifier, or null. */
static HWND PmDialogItem(HWND hwndDlg, ULONG idItem)
{
    PmWindowRec* dlg = PmFindWindow(hwndDlg);
    if (!dlg || dlg->pub.kind != PMWK_DIALOG)
        return PmFail(PMERR_INVALID_HWND, (HWND)NULLHANDLE);
    HWND item = WinWindowFromID(hwndDlg, idItem);
    return item ? item : PmFail(PMERR_INVALID_PARAMETER, (HWND)NULLHANDLE);
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND item = PmDialogItem(hwndDlg, idItem);
    // Zero can also be the control's own answer, so it does not prove that the item was missing.
    return item ? WinSendMsg(item, msg, mp1, mp2) : (MRESULT)0;
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText)
{
    HWND item = PmDialogItem(hwndDlg, idItem);
    return item ? static_cast<ULONG>(WinQueryWindowText(item, lMaxText, pszText)) : 0;
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText)
{
    HWND item = PmDialogItem(hwndDlg, idItem);
    return item ? WinSetWindowText(item, pszText) : FALSE;
}
