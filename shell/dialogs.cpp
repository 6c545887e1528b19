// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog procedures. Each handles its two buttons and leaves every
// other message to the default dialog procedure; every dialog is closed
// with a dismissal, whichever button ended it.
#include "shell/dialogs.h"

#include <sodium.h>

#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "daypage/slots.h"
#include "shell/commands.h"
#include "shell/recoveryoffer.h"
#include "state/ids.h"
#include "state/state.h"
#include "storage/userfile.h"
#include "storage/userlist.h"

/* The logon and date fields are read with room for twelve bytes, more than
   either holds. */
#define FIELD_READ_SIZE 13

/* Selects the whole text of a field: what is typed next replaces it. */
static void SelectFieldText(HWND dialog, ULONG field)
{
    WinSendDlgItemMsg(dialog, field, EM_SETSEL, MPFROM2SHORT(0, 0xffff), MPVOID);
}

static bool IsButton(ULONG msg, MPARAM mp1, USHORT* button)
{
    if (msg != WM_COMMAND) {
        return false;
    }
    *button = SHORT1FROMMP(mp1);
    return *button == DID_OK || *button == DID_CANCEL;
}

MRESULT EXPENTRY AboutDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    USHORT button;
    if (!IsButton(msg, mp1, &button)) {
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    }
    WinDismissDlg(dialog, TRUE);
    return MRFROMLONG(0);
}

MRESULT EXPENTRY DateEntryDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    USHORT button;
    if (!IsButton(msg, mp1, &button)) {
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    }
    char buffer[NOTE_SIZE] = {0};
    if (button == DID_OK) {
        WinQueryDlgItemText(dialog, IDC_NOTETEXT, NOTE_SIZE, buffer);
    }
    // Another writer may have changed the row while the dialog was open:
    // the dialog's close says so, and an accepted note is kept over the
    // other one as a conflict.
    const std::string changed =
        NoteDlgRowChanged() ? NoteRowChangedNotice(NoteDlgSlot, button == DID_OK ? buffer : nullptr)
                            : "";
    NoteDlgSlot = -1;
    if (button == DID_OK) {
        FindLocofData(buffer);
        Repaint(hwndClient);
        WinDismissDlg(dialog, TRUE);
        Changed = 1;
    } else {
        WinDismissDlg(dialog, TRUE);
    }
    if (!changed.empty()) {
        ShowNotice(changed.c_str());
    }
    return MRFROMLONG(0);
}

/* Reads a logon field into a freshly allocated user field. The read
   buffer is wiped because it may hold the password. */
static char* ReadUserField(HWND dialog, ULONG field)
{
    char buffer[FIELD_READ_SIZE] = {0};
    WinQueryDlgItemText(dialog, field, FIELD_READ_SIZE, buffer);
    char* value = AllocUserField(buffer);
    sodium_memzero(buffer, sizeof buffer);
    return value;
}

/* A refused logon opens the dialog again with the typed ID, so that the
   password can be typed again (or, for a new user, a second time) or
   Cancel chosen; the planner is never left looking logged on while it is
   not. */
MRESULT EXPENTRY LogonDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    USHORT button;
    if (!IsButton(msg, mp1, &button)) {
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    }
    if (button != DID_OK) {
        ForgetNewId();
        WinDismissDlg(dialog, TRUE);
        ShowLogonState();
        return MRFROMLONG(0);
    }
    UserID = ReadUserField(dialog, IDC_USERID);
    Password = ReadUserField(dialog, IDC_PASSWORD);
    WinDismissDlg(dialog, TRUE);
    // Without memory for both fields there is nothing to check; the planner
    // stays logged out, as after a refusal.
    const int result = UserID != nullptr && Password != nullptr ? CheckValidUserId()
                                                                : LOGON_REFUSED;
    if (result == LOGON_ACCEPTED) {
        LoadPage(hwndClient);
        Repaint(hwndClient);
        ShowLogonState();
        OfferRecoveryCopy(hwndClient);
        return MRFROMLONG(0);
    }
    char typedId[USERFIELD_SIZE + 1] = {0};
    if (UserID != nullptr) {
        memcpy(typedId, UserID, USERFIELD_SIZE);
    }
    FreeUserField(&UserID);
    FreeUserField(&Password);
    OpenLogonDialog(hwndClient, typedId,
                    result == LOGON_PASSWORD_AGAIN ? IDC_PASSWORD : IDC_USERID);
    return MRFROMLONG(0);
}

MRESULT EXPENTRY DateChgDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    USHORT button;
    if (!IsButton(msg, mp1, &button)) {
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    }
    if (button == DID_OK) {
        char buffer[FIELD_READ_SIZE] = {0};
        WinQueryDlgItemText(dialog, IDC_DATETEXT, FIELD_READ_SIZE, buffer);
        // A rejected date stays in the dialog after its notice, selected,
        // to be mended or typed over.
        if (ChangeDate(buffer, 0) == 0) {
            SelectFieldText(dialog, IDC_DATETEXT);
            return MRFROMLONG(0);
        }
        WinDismissDlg(dialog, TRUE);
        Repaint(hwndClient);
    } else {
        WinDismissDlg(dialog, TRUE);
    }
    return MRFROMLONG(0);
}
