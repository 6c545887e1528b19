// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the program's start, the client window procedure with
// its painting and clicks, and the release of the window system at the end.
#include "shell/mainwnd.h"

#include <cstdio>
#include <cstdlib>

#include "daypage/drawing.h"
#include "daypage/slots.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "state/ids.h"
#include "shell/resources/resources.h"
#include "state/state.h"
#include "storage/folderlock.h"

/* The window class and the title are the same text. */
static const char ClassName[] = "Vorlix to Do";
static const char MainModule[] = "VORLIX";

/* The window can be resized and maximised; the page is drawn to its size. */
#define FRAME_FLAGS                                                                           \
    (FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SIZEBORDER | \
     FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON | FCF_ACCELTABLE)

/* The message record of the loop and the help manager's initialization
   record, program-wide as the window system expects them to outlive the
   calls that use them. */
QMSG qmsg;
HELPINIT hmiHelpData;

void AssertBox(int line, const char* expression)
{
    char text[256];
    ERRORID error = WinGetLastError(0);
    snprintf(text, sizeof text, "Line %d\nFile %s\nLast Error %p\nExpression %s\n", line,
             MainModule, reinterpret_cast<void*>(static_cast<uintptr_t>(error)), expression);
    if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Assertion failed. Continue?", 0,
                      MB_YESNO) == MBID_NO) {
        exit(1);
    }
}

/* Paints the page whole through the window's own presentation space,
   whatever part of the window asked to be repainted. */
static void PaintPage(HWND hwnd)
{
    RECTL rect;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    WinQueryWindowRect(hwnd, &rect);
    WinFillRect(hps, &rect, CLR_WHITE);
    WinEndPaint(hps);
    GpiErase(hpsScreen);
    DrawNoteBook(hpsScreen, rect);
}

/* A button-2 click inside the ruled area opens the note entry dialog,
   preset with the note of the row under the click. With nobody logged on
   a note could never be kept, so none is taken. */
static void Button2Click(HWND hwnd, MPARAM mp1)
{
    pos.x = SHORT1FROMMP(mp1);
    pos.y = SHORT2FROMMP(mp1);
    if (InBoundry() == 0) {
        return;
    }
    if (UserID == nullptr) {
        ShowNotice("Not logged in! Information NOT saved!");
        return;
    }
    HWND dialog = LoadModelessDlg(&hwndNoteDlg, hwnd, DateEntryDlgProc, IDD_DATAENTRY);
    WinSendDlgItemMsg(dialog, IDC_NOTETEXT, EM_SETTEXTLIMIT, MPFROMSHORT(NOTE_SIZE), MPVOID);
    ShowNoteHour(dialog);
    GetData(dialog);
    KeepNoteDlgRow();
}

static void CreateClient(HWND hwnd)
{
    hdcScreen = WinOpenWindowDC(hwnd);
    if (hdcScreen == NULLHANDLE) {
        AssertBox(160, "hdcScreen");
    }
    // At the program's start these are none already; releasing them keeps a
    // second start in the same process (as in tests) from leaking.
    free(FileName);
    FileName = nullptr;
    FreeUserField(&UserID);
    FreeUserField(&Password);
    hwndLogonDlg = NULLHANDLE;
    hwndNoteDlg = NULLHANDLE;
    SIZEL page = {0, 0};
    hpsScreen =
        GpiCreatePS(hab, hdcScreen, &page, PU_PELS | GPIF_DEFAULT | GPIT_NORMAL | GPIA_ASSOC);
    if (hpsScreen == GPI_ERROR) {
        AssertBox(168, "hpsScreen!=GPI_ERROR");
    }
    PlannerStartup(hwnd);
}

MRESULT EXPENTRY CLIENTWNDPROC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        CreateClient(hwnd);
        return MRFROMLONG(0);
    case WM_COMMAND:
        return PlannerCommand(hwnd, SHORT1FROMMP(mp1));
    case WM_PAINT:
        PaintPage(hwnd);
        return MRFROMLONG(0);
    case WM_BUTTON2CLICK:
        Button2Click(hwnd, mp1);
        return MRFROMLONG(0);
    case WM_CLOSE:
        // Closing the window is quitting: the save question, the user list,
        // the release of the window system and exit code 0.
        return PlannerCommand(hwnd, IDM_QUIT);
    case WM_USERFOLDERCHANGED:
        UserFolderChanged(hwnd);
        return MRFROMLONG(0);
    case WM_SAVEAPPLICATION:
        PlannerSessionEnd();
        return MRFROMLONG(0);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT EXPENTRY ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    __attribute__((alias("CLIENTWNDPROC")));

/* The help manager is optional: without a help library the planner runs
   all the same and its help commands do nothing. */
static void CreateHelp(void)
{
    hmiHelpData = HELPINIT{};
    hmiHelpData.cb = sizeof(HELPINIT);
    hmiHelpData.ulReturnCode = 0;
    hmiHelpData.pszTutorialName = nullptr;
    hmiHelpData.phtHelpTable = PMHELPTABLE_FROM_ID(ID_HELPTABLE);
    hmiHelpData.hmodHelpTableModule = NULLHANDLE;
    hmiHelpData.hmodAccelActionBarModule = NULLHANDLE;
    hmiHelpData.idAccelTable = 0;
    hmiHelpData.idActionBar = 0;
    hmiHelpData.pszHelpWindowTitle = const_cast<PSZ>("'Vorlix to Do' Help");
    hmiHelpData.fShowPanelId = CMIC_HIDE_PANEL_ID;
    hmiHelpData.pszHelpLibraryName = const_cast<PSZ>("VORLIX.HLP");
    hwndHelpInstance = WinCreateHelpInstance(hab, &hmiHelpData);
    if (hmiHelpData.ulReturnCode != 0) {
        WinDestroyHelpInstance(hwndHelpInstance);
        hwndHelpInstance = NULLHANDLE;
    }
    if (hwndHelpInstance != NULLHANDLE) {
        WinAssociateHelpInstance(hwndHelpInstance, hwndFrame);
    }
}

/* The main window takes half the width and about two thirds of the height
   of the screen's free area, centred on it, so that it fits the screen. */
static void PlaceWindow(void)
{
    RECTL r;
    WinQueryWindowRect(HWND_DESKTOP, &r);
    SHORT cx = static_cast<SHORT>(static_cast<LONG>(r.xRight * 0.5));
    SHORT cy = static_cast<SHORT>(static_cast<LONG>(r.yTop * 0.65));
    LONG x = (r.xRight - cx) / 2;
    LONG y = (r.yTop - cy) / 2;
    WinSetWindowPos(hwndFrame, NULLHANDLE, x, y, cx, cy, SWP_SIZE | SWP_MOVE);
}

int VorlixMain(void)
{
    LockPlannerFolder();
    WinSetModuleResources(NULLHANDLE, VorlixResources, VorlixResourceCount);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, ClassName, ClientWndProc, CS_SIZEREDRAW | CS_HITTEST, 0);

    ULONG flags = FRAME_FLAGS;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, ClassName, ClassName,
                                   WS_VISIBLE, NULLHANDLE, ID_RESOURCE, &hwndClient);
    if (hwndFrame == NULLHANDLE) {
        AssertBox(84, "hwndFrame!=GPI_ERROR");
    }

    CreateHelp();
    PlaceWindow();
    WinSendMsg(hwndClient, WM_SETICON,
               MPFROMLONG(WinQuerySysPointer(HWND_DESKTOP, SPTR_APPICON, FALSE)), MPVOID);

    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
    }

    // Quit, also by a close request, has already released what it could
    // and cleared those handles; a loop that ended because no input can
    // come any more leaves everything for this point.
    if (hab != NULLHANDLE && hwndHelpInstance != NULLHANDLE) {
        WinDestroyHelpInstance(hwndHelpInstance);
        hwndHelpInstance = NULLHANDLE;
    }
    if (hwndFrame != NULLHANDLE) {
        WinDestroyWindow(hwndFrame);
        hwndFrame = NULLHANDLE;
        hwndClient = NULLHANDLE;
    }
    if (hmq != NULLHANDLE) {
        WinDestroyMsgQueue(hmq);
        hmq = NULLHANDLE;
    }
    if (hab != NULLHANDLE) {
        WinTerminate(hab);
        hab = NULLHANDLE;
    }
    return 0;
}
