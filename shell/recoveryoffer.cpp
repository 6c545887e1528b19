// SPDX-License-Identifier: GPL-3.0-or-later
// The offer of a recovery copy at a logon.
#include "shell/recoveryoffer.h"

#include <string>

#include "calendar/calendar.h"
#include "daypage/slots.h"
#include "shell/commands.h"
#include "state/state.h"
#include "storage/recovery.h"
#include "storage/userfile.h"

void OfferRecoveryCopy(HWND hwnd)
{
    char date[16];
    if (FindRecoveryCopy(date, sizeof date) != 1) {
        return;
    }
    const std::string question =
        std::string("The planner ended without saving your notes of ") + date +
        ", and kept them aside. Take them onto their page now? No drops them.";
    if (WinMessageBox(HWND_DESKTOP, hwnd, question.c_str(), "", 0, MB_YESNO) != MBID_YES) {
        DropRecoveryCopy();
        return;
    }
    // The page of the logon is unchanged: its day is left without a save.
    ChangeDate(date, 0);
    FindDayofWeek();
    ClearData();
    LoadPage(hwnd);
    if (UserFileState == USERFILE_READ || UserFileState == USERFILE_MISSING) {
        if (TakeRecoveryCopy() > 0) {
            Changed = 1;
        }
        if (Changed == 0 || SaveUserFile() == USERFILE_SAVED) {
            Changed = 0;
            DropRecoveryCopy();
        }
    }
    Repaint(hwnd);
}
