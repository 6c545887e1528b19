// SPDX-License-Identifier: GPL-3.0-or-later
// The planner's commands. Each calls the calendar, the page slots and the
// storage in a fixed order and ends with a repaint, so the page on display
// always matches the state.
#include "shell/commands.h"

#include <cstdlib>

#include "calendar/calendar.h"
#include "daypage/slots.h"
#include "shell/dialogs.h"
#include "state/ids.h"
#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/recovery.h"
#include "storage/userevents.h"
#include "storage/userfile.h"
#include "storage/userlist.h"

#define LOGON_FIELD_LIMIT 8

/* The window's title, and what it says while the planner is used with
   nobody logged on. */
#define TITLE_LOGGED_ON "Vorlix to Do"
#define TITLE_LOGGED_OUT "Vorlix to Do \xe2\x80\x93 not logged on"

void Repaint(HWND hwnd)
{
    WinSendMsg(hwnd, WM_PAINT, MPVOID, MPVOID);
}

HWND LoadModelessDlg(HWND* previous, HWND hwnd, PFNWP proc, ULONG id)
{
    if (*previous != NULLHANDLE && !WinIsWindowVisible(*previous)) {
        WinDestroyWindow(*previous);
    }
    *previous = WinLoadDlg(HWND_DESKTOP, hwnd, proc, NULLHANDLE, id, nullptr);
    return *previous;
}

void PlannerStartup(HWND hwnd)
{
    lt = time(nullptr);
    SetToday();
    ClearData();
    LoadMainFile();
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_NEW), MPVOID);
}

/* The Save command: what SaveUserFile did, USERFILE_LEFT with nobody
   logged on. A page that could not be saved stays changed, so that Quit
   and New still ask about it. */
static int Save(void)
{
    if (FileName == nullptr) {
        ShowNotice("Not logged in! Information NOT saved!");
        return USERFILE_LEFT;
    }
    const int saved = SaveUserFile();
    if (saved == USERFILE_SAVED) {
        Changed = 0;
    }
    return saved;
}

/* Asks whether to save a changed page of a logged-on user; Yes saves it
   as the Save command does before the asking command goes on. 0 when that
   save failed: the asking command stops, and the page stays on screen,
   changed, with the notice of why. */
static int AskToSave(HWND hwnd)
{
    if (FileName == nullptr || Changed != 1) {
        return 1;
    }
    ULONG answer = WinMessageBox(
        HWND_DESKTOP, hwnd, "Do you want to save the current planner to file?", "", 0, MB_YESNO);
    return answer != MBID_YES || Save() != USERFILE_NOT_SAVED;
}

/* The watch of the logged-on user's folder, 0 while none. */
static ULONG FolderWatch = 0;

static void EndFolderWatch(void)
{
    if (FolderWatch != 0) {
        WinEndWatch(FolderWatch);
        FolderWatch = 0;
    }
}

void ShowLogonState(void)
{
    if (hwndFrame == NULLHANDLE) {
        return;
    }
    const bool loggedOut = UserID == nullptr && !WinIsWindowVisible(hwndLogonDlg);
    WinSetWindowText(hwndFrame, loggedOut ? TITLE_LOGGED_OUT : TITLE_LOGGED_ON);
}

void OpenLogonDialog(HWND hwnd, const char* userId, ULONG focusField)
{
    HWND dialog = LoadModelessDlg(&hwndLogonDlg, hwnd, LogonDlgProc, IDD_LOGON);
    WinSendDlgItemMsg(dialog, IDC_USERID, EM_SETTEXTLIMIT, MPFROMSHORT(LOGON_FIELD_LIMIT), MPVOID);
    WinSendDlgItemMsg(dialog, IDC_PASSWORD, EM_SETTEXTLIMIT, MPFROMSHORT(LOGON_FIELD_LIMIT),
                      MPVOID);
    if (userId[0] != '\0') {
        WinSetDlgItemText(dialog, IDC_USERID, userId);
        // Selected, so that another ID typed replaces it; after a refused
        // password the password field takes the keyboard instead.
        if (focusField == IDC_USERID) {
            WinSendDlgItemMsg(dialog, IDC_USERID, EM_SETSEL, MPFROM2SHORT(0, LOGON_FIELD_LIMIT),
                              MPVOID);
        }
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(dialog, focusField));
    }
    ShowLogonState();
}

/* New and Load: log off, then offer the logon dialog over an empty page of
   the same day. */
static void NewLogon(HWND hwnd)
{
    if (!AskToSave(hwnd)) {
        return;
    }
    EndFolderWatch();
    ForgetUndo();
    free(FileName);
    FileName = nullptr;
    FreeUserField(&UserID);
    FreeUserField(&Password);
    ClearData();
    Repaint(hwnd);
    OpenLogonDialog(hwnd, "", IDC_USERID);
}

/* Quit writes the user list while the window still exists, so that a
   failure can still be reported, then releases the window system in the
   order main does: the help instance before the frame. The handles are
   cleared so that main does not release them again. */
static void Quit(HWND hwnd)
{
    if (!AskToSave(hwnd)) {
        return;
    }
    SaveMainFile();
    GpiDestroyPS(hpsScreen);
    hpsScreen = NULLHANDLE;
    if (hwndHelpInstance != NULLHANDLE) {
        WinDestroyHelpInstance(hwndHelpInstance);
        hwndHelpInstance = NULLHANDLE;
    }
    WinDestroyWindow(hwndFrame);
    hwndFrame = NULLHANDLE;
    hwndClient = NULLHANDLE;
    WinDestroyMsgQueue(hmq);
    hmq = NULLHANDLE;
    WinTerminate(hab);
    hab = NULLHANDLE;
}

/* The day on display before a command changed the date. */
typedef struct ShownDay {
    struct tm date;
    int is2000;
} ShownDay;

static ShownDay DayShown(void)
{
    return ShownDay{*ltime, Is2000};
}

/* Saves a changed page to the file of the day it came from (FileName
   still names it), then shows the page of the current date. A page that
   cannot be saved is not turned: the date goes back to shown, the day of
   the page, which stays as it is. */
static void TurnPage(HWND hwnd, const ShownDay* shown)
{
    if (Changed == 1 && FileName != nullptr && SaveUserFile() == USERFILE_NOT_SAVED) {
        *ltime = shown->date;
        Is2000 = shown->is2000;
        Repaint(hwnd);
        return;
    }
    ClearData();
    if (UserID != nullptr) {
        LoadPage(hwnd);
    }
    Repaint(hwnd);
}

void LoadPage(HWND hwnd)
{
    LoadUserFile();
    LoadUserEvents();
    // The logon check made the folder; one watch serves the whole logon.
    if (FolderWatch == 0 && UserID != nullptr) {
        FolderWatch = WinWatchFolder(hwnd, UserID, WM_USERFOLDERCHANGED);
    }
}

void UserFolderChanged(HWND hwnd)
{
    const int events = RefreshUserEvents();
    if (RefreshUserFile() == 1) {
        Repaint(hwnd);
        TellConflicts();
    } else if (events) {
        Repaint(hwnd);
    }
}

/* A date step saves a changed page to the file of the day it came from
   (FileName still names it), then loads the new day. The steps run also
   when the calendar refused the step: the same day is saved and reloaded. */
static void DateStep(HWND hwnd, USHORT command)
{
    const ShownDay shown = DayShown();
    // Today is the day it is now, also in a planner left open over
    // midnight.
    if (command == IDM_TODAY) {
        lt = time(nullptr);
    }
    ChangeDate(nullptr, command);
    if (command != IDM_TODAY) {
        FindDayofWeek();
    }
    TurnPage(hwnd, &shown);
}

/* Go to date saves a changed page to the file of the day it came from
   before the page is cleared, as the date steps do, whether the dialog
   changed the date or not. */
static void GotoDate(HWND hwnd)
{
    const ShownDay shown = DayShown();
    WinDlgBox(HWND_DESKTOP, hwnd, DateChgDlgProc, NULLHANDLE, IDD_CHANGEDATE, nullptr);
    FindDayofWeek();
    TurnPage(hwnd, &shown);
}

/* Delete clears the note of the row the keyboard is on, as an empty
   Accept would, except that the row is left empty. */
static void ClearFocusNote(HWND hwnd)
{
    CURSORINFO cursor;
    if (!WinQueryCursorInfo(HWND_DESKTOP, &cursor) || cursor.hwnd != hwnd) {
        return;
    }
    pos.x = cursor.x;
    pos.y = cursor.y + cursor.cy / 2;
    if (InBoundry() == 1 && ClearNote() == 1) {
        Changed = 1;
        Repaint(hwnd);
    }
}

/* Undo reaches back over page turns: the page of the last Delete or note
   change is turned to first, as a date step turns (a changed page is saved
   on the way), then its slot is put back, unless another writer changed
   it since. */
static void Undo(HWND hwnd)
{
    if (UndoSlot < 0) {
        return;
    }
    if (!UndoOnShownPage()) {
        const ShownDay shown = DayShown();
        *ltime = UndoDate;
        Is2000 = UndoIs2000;
        FindDayofWeek();
        TurnPage(hwnd, &shown);
        if (!UndoOnShownPage()) {
            return; // the page shown could not be saved: it stays
        }
    }
    const int undone = UndoNote();
    if (undone == 1) {
        Changed = 1;
        Repaint(hwnd);
    } else if (undone < 0) {
        ShowNotice("This note was changed elsewhere since: it stays as it is.");
    }
}

static void Help(ULONG msg, USHORT panel)
{
    if (hwndHelpInstance == NULLHANDLE) {
        return;
    }
    WinSendMsg(hwndHelpInstance, msg, MPFROMSHORT(panel), MPFROMSHORT(HM_RESOURCEID));
}

void PlannerSessionEnd(void)
{
    if (Changed == 1 && FileName != nullptr) {
        const int saved = SaveUserFile();
        if (saved == USERFILE_SAVED) {
            Changed = 0;
        } else if (saved == USERFILE_NOT_SAVED && WriteRecoveryCopy() == 0) {
            ShowNotice("The page is kept aside: the next logon offers to take it onto its page.");
        }
    }
    if (WriteMainFile() != FILEIO_OK) {
        ShowNotice("Error in Saving Startup File");
    }
}

MRESULT PlannerCommand(HWND hwnd, USHORT command)
{
    switch (command) {
    case IDM_NEW:
    case IDM_LOAD:
        NewLogon(hwnd);
        break;
    case IDM_SAVE:
        Save();
        break;
    case IDM_QUIT:
        Quit(hwnd);
        break;
    case IDM_ABOUT:
        WinDlgBox(HWND_DESKTOP, hwnd, AboutDlgProc, NULLHANDLE, IDD_ABOUT, nullptr);
        break;
    case IDM_PREVDAY:
    case IDM_TODAY:
    case IDM_NEXTDAY:
    case IDM_NEXTMONTH:
    case IDM_PREVMONTH:
    case IDM_NEXTYEAR:
    case IDM_PREVYEAR:
        DateStep(hwnd, command);
        break;
    case IDM_GOTODATE:
        GotoDate(hwnd);
        break;
    case IDM_CLEARNOTE:
        ClearFocusNote(hwnd);
        break;
    case IDM_UNDO:
        Undo(hwnd);
        break;
    case IDM_USINGHELP:
        Help(HM_DISPLAY_HELP, 0);
        break;
    case IDM_HELPINDEX:
        Help(HM_HELP_CONTENTS, 0);
        break;
    case IDM_GENERALHELP:
        Help(HM_DISPLAY_HELP, IDM_GENERALHELP);
        break;
    default:
        break;
    }
    return MRFROMLONG(0);
}
