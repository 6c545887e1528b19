// SPDX-License-Identifier: GPL-3.0-or-later
// The window layer driven through its own calls and the headless backend.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pm/core/core.h"
#include "pm/core/driver.h"
#include "pm/core/helplib.h"
#include "pm/headless/headless.h"
#include "pm/pm.h"

namespace {

/* ---- resources of the test program ------------------------------------- */

const USHORT ID_MAIN = 255;
// These identifiers are the keys under which the tests load things from the resource table. A
// dialog number is passed to WinLoadDlg or WinDlgBox, a control number to the WinDlgItem calls,
// and a menu number comes back as the low half of mp1 in WM_COMMAND.
const USHORT IDD_MODAL = 100;   // system-modal, an entry field and OK/Cancel
const USHORT IDD_DEFAULT = 101; // a default push button that is not OK
const USHORT IDC_FIELD = 10;
const USHORT IDB_APPLY = 20;
const USHORT IDM_FILE = 600, IDM_NEW = 599, IDM_QUIT = 604, IDM_GREY = 603;
const USHORT IDM_HELP = 200, IDM_GENERAL = 503;
const USHORT ID_HELPTABLE = 501, ID_HELPSUBTABLE = 502;

// The disabled item is here so that a test can show that choosing it posts nothing. The separator
// has no text and the filler identifier 0xffff, so it names no command.
const MENUITEMTEMPLATE fileItems[] = {
    {MIS_TEXT, 0, IDM_NEW, "~New", nullptr},
    {MIS_TEXT, MIA_DISABLED, IDM_GREY, "~Grey", nullptr},
    {MIS_SEPARATOR, MIA_DISABLED, 0xffff, nullptr, nullptr},
    {MIS_TEXT, 0, IDM_QUIT, "~Quit", nullptr},
};
// The second member is the number of entries and is written by hand, so it has to change together
// with the array it describes. The same holds for the other menu and accelerator templates below.
const MENUTEMPLATE fileMenu = {437, 4, fileItems};
const MENUITEMTEMPLATE helpItems[] = {{MIS_TEXT, 0, IDM_GENERAL, "~General Help", nullptr}};
const MENUTEMPLATE helpMenu = {437, 1, helpItems};
// Both bar entries carry MIS_SUBMENU and point at a template of their own. Their identifiers, 600
// and 200, name the submenus: choosing 600 is refused as a command, while 200 also has its own row
// in the help subtable.
const MENUITEMTEMPLATE barItems[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_FILE, "File", &fileMenu},
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_HELP, "~Help", &helpMenu},
};
const MENUTEMPLATE mainMenu = {437, 2, barItems};

// The F1 entry carries AF_HELP and command 0, so it leads to help and the client receives no
// WM_COMMAND. The other entry wants Ctrl held and turns Q in either case into IDM_QUIT. With Shift
// held as well it does not match.
const ACCEL accels[] = {
    {AF_VIRTUALKEY | AF_HELP, VK_F1, 0},
    {AF_CHAR | AF_CONTROL, 'Q', IDM_QUIT},
};
const ACCELTABLE mainAccel = {437, 2, accels};

// The sizes follow from 32 x 32 = 1024 pels: half a byte for each pel gives 512 bytes here, and
// one bit for each pel gives 128 bytes in the mask.
const BYTE iconPels[32 * 32 / 2] = {};
const BYTE iconMask[32 * 32 / 8] = {};
const ICONTEMPLATE mainIcon = {32, 32, 16, 16, {}, iconPels, iconMask};

// FS_SYSMODAL is what makes a dialog from these templates shut out input to the main window.
// SystemModalDialogTakesAllInput depends on it.
const ULONG DLG_FS = FS_DLGBORDER | FS_SYSMODAL;
const ULONG DLG_STYLE = WS_CLIPSIBLINGS | WS_SAVEBITS | WS_VISIBLE;
// The order matters, because the dialog's children are created in it and a test compares them by
// index. The identifier -1 of the static items reads back as 0xffff. The last item names its icon
// as "#255", the pointer resource ID_MAIN, and gives no size, so it takes the icon's 32 x 32 pels.
const DLGITEMTEMPLATE modalItems[] = {
    {WC_ENTRYFIELD, "", IDC_FIELD, ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP | WS_VISIBLE, 2, 22, 193,
     12},
    {WC_STATIC, "Label", -1, SS_TEXT | WS_GROUP | WS_VISIBLE, 0, 35, 37, 8},
    {WC_BUTTON, "OK", DID_OK, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 113, 2, 40, 14},
    {WC_BUTTON, "Cancel", DID_CANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 156, 2, 40, 14},
    {WC_STATIC, "#255", -1, SS_ICON | WS_VISIBLE, 8, 56, 0, 0},
};
// Position and size are in dialog units, which the layer doubles into pels under the null metrics:
// 48, 6, 197, 36 becomes an origin of 96, 12 and a size of 394 x 72.
const DLGTEMPLATE modalDialog = {IDD_MODAL, "",  0,  DLG_FS, DLG_STYLE, 48,
                                 6,         197, 36, 437,    5,         modalItems};
// OK comes first and has DID_OK, yet Apply has BS_DEFAULT. A search that took the first button, or
// DID_OK, would therefore give a wrong answer to Enter.
const DLGITEMTEMPLATE defaultItems[] = {
    {WC_BUTTON, "OK", DID_OK, BS_PUSHBUTTON | WS_VISIBLE, 0, 0, 40, 14},
    {WC_BUTTON, "Apply", IDB_APPLY, BS_PUSHBUTTON | BS_DEFAULT | WS_VISIBLE, 50, 0, 40, 14},
};
const DLGTEMPLATE defaultDialog = {IDD_DEFAULT, "Title", FCF_TITLEBAR, DLG_FS, DLG_STYLE,   0, 0,
                                   100,         20,      437,          2,      defaultItems};

// A row ties a window identifier to a subtable and to the panel for the window as a whole: window
// 255 has subtable 502 and panel 255. The row of zeros ends the table, as it carries no count.
const HELPTABLE helpTable[] = {{ID_MAIN, ID_HELPSUBTABLE, 255}, {0, 0, 0}};
// A row ties a menu identifier to a panel, so a highlighted IDM_GENERAL gives panel 503. Items
// without a row, such as IDM_NEW, fall back to the window's panel. Zeros end this table too.
const HELPSUBTABLE helpSubTable[] = {{IDM_HELP, 200}, {IDM_GENERAL, 503}, {0, 0}};

// A resource is found by its type and identifier together, which is why ID_MAIN can stand for a
// menu, an accelerator table and a pointer at once. The two help tables are arrays and become
// pointers without an address operator.
const RESOURCE resources[] = {
    {RT_MENU, ID_MAIN, &mainMenu},
    {RT_ACCELTABLE, ID_MAIN, &mainAccel},
    {RT_POINTER, ID_MAIN, &mainIcon},
    {RT_DIALOG, IDD_MODAL, &modalDialog},
    {RT_DIALOG, IDD_DEFAULT, &defaultDialog},
    {RT_HELPTABLE, ID_HELPTABLE, helpTable},
    {RT_HELPSUBTABLE, ID_HELPSUBTABLE, helpSubTable},
};

// The menu, icon and accelerator flags make WinCreateStdWindow look for resources under the
// frame's identifier. A window with this set must therefore be created with ID_MAIN, or the
// creation fails for want of a resource.
const ULONG FCF_MAIN = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_MINBUTTON | FCF_BORDER |
                       FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON | FCF_ACCELTABLE;

/* Messages of the test's own, beyond the layer's. */
const ULONG MSG_A = 0x1001, MSG_B = 0x1002, MSG_C = 0x1003;

/* ---- the message log: what each procedure received -------------------- */

struct Logged {
    // The whole message number is kept, while the parameters below are cut to their low 16 bits.
    // That is enough for commands and panels and keeps the expected lists short.
    ULONG msg;
    USHORT mp1Low; /* the command or panel identifier, where it matters */
    USHORT mp2Low; /* the command source */
    int depth;     /* how many sends were open around it */
    // Comparing member by member lets a test check a whole log against a list with one EXPECT_EQ,
    // so an extra, missing or misplaced message fails as surely as a wrong one.
    bool operator==(const Logged&) const = default;
};

// GoogleTest uses this operator to print entries when a comparison fails. The number base set on a
// stream stays set, so std::dec has to follow the message number. Without it the later members,
// and whatever the caller prints next, would come out in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Logged& m)
{
    return out << "{0x" << std::hex << m.msg << std::dec << ", " << m.mp1Low << ", " << m.mp2Low
               << ", depth " << m.depth << "}";
}

// The log is global because a window procedure is a plain function with no access to the fixture.
// SetUp empties it for each test, and CreateMain empties it again after the first paint.
std::vector<Logged> messageLog;
// Only the MSG_A branch of ClientProc changes this count. Messages that the layer itself sends are
// logged with depth 0 unless they arrive during that one send.
int sendDepth = 0;
HWND clientSeen = NULLHANDLE;

// The message is recorded on entry, before it is handled, so a nested send appears after the
// message that caused it. Callers must replace parameters that vary from run to run, such as
// handles, or no fixed list could match.
void Log(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    messageLog.push_back({msg, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), sendDepth});
}

/* The main window's procedure: posts and sends among its own messages,
   and paints a fixed picture. */
MRESULT EXPENTRY ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // WM_PAINT is left out here because its own case below logs it. Each message is thus recorded
    // exactly once.
    if (msg != WM_PAINT)
        Log(msg, mp1, mp2);
    switch (msg) {
    case WM_CREATE:
        // The handle is noted while WinCreateStdWindow is still running. CreateMain clears the log
        // afterwards, so this variable is what remains to show that WM_CREATE arrived.
        clientSeen = hwnd;
        return 0;
    case MSG_A:
        // The count is raised only around the send. WinSendMsg calls the procedure again before it
        // returns, so MSG_B is logged with depth 1, and by the time the posted MSG_C is dispatched
        // the count is back at 0.
        ++sendDepth;
        WinSendMsg(hwnd, MSG_B, MPVOID, MPVOID);
        --sendDepth;
        // A posted message waits in the queue until MSG_A has returned and the loop fetches it.
        // Sending it here instead would log it inside MSG_A and spoil the order the loop test
        // expects.
        WinPostMsg(hwnd, MSG_C, MPVOID, MPVOID);
        return 0;
    case MSG_C:
        // This begins the end of the loop: WM_CLOSE goes through the default branch, whose
        // processing posts WM_QUIT, and WinGetMsg then returns FALSE.
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        return 0;
    case WM_PAINT:
        Log(msg, mp1, mp2);
        WinDefWindowProc(hwnd, msg, mp1, mp2);
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT EXPENTRY DialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    /* WM_INITDLG carries a window handle, which is no fixed value. */
    Log(msg, msg == WM_INITDLG ? MPVOID : mp1, mp2);
    // The default procedure does the real work in these tests: it turns WM_CLOSE into a cancel
    // command, and a WM_COMMAND from a button dismisses the dialog with that button's identifier
    // as the result.
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class PmCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend keeps its script, queued answers and records between calls, so it is reset
        // before anything else. Otherwise one test's input could reach the next.
        HeadlessReset();
        messageLog.clear();
        sendDepth = 0;
        clientSeen = NULLHANDLE;
        // The table goes in under module NULLHANDLE, the same module that the window and dialog
        // calls in these tests pass. It is set before the session starts and outlives
        // WinTerminate, as one of the tests shows.
        ASSERT_TRUE(
            WinSetModuleResources(NULLHANDLE, resources, sizeof(resources) / sizeof(resources[0])));
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(hab, "Test", ClientProc, CS_SIZEREDRAW, 0));
    }
    void TearDown() override
    {
        // A test may already have destroyed its frame, or never made one, so the handle is checked
        // first. The frame goes before the queue and the session it belongs to.
        if (WinIsWindow(hab, frame))
            WinDestroyWindow(frame);
        // The results of these two calls are not checked, because a test may have ended its
        // session itself, as SessionEndedInsideADispatchEndsTheLoop does.
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        HeadlessReset();
    }

    // The flags are taken by value because WinCreateStdWindow wants the address of a variable. The
    // function has to return void, since a failing ASSERT macro returns from it without a value.
    void CreateMain(ULONG fcf = FCF_MAIN)
    {
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "Test", "Test", WS_VISIBLE,
                                   NULLHANDLE, ID_MAIN, &client);
        ASSERT_NE(frame, NULLHANDLE);
        ASSERT_NE(client, NULLHANDLE);
        // Pumping handles the messages and painting that creation leaves behind. With the log
        // emptied afterwards, a test sees just what its own actions cause.
        HeadlessPump(); // the first paint
        messageLog.clear();
    }

    /* Runs the program's loop until it ends; returns the messages that ended it. */
    void RunLoop()
    {
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
        // WinGetMsg fills the structure with the message that made it return FALSE, which is how a
        // test tells that WM_QUIT ended the loop. The value is kept in lastMsg and not returned.
        lastMsg = qmsg.msg;
    }

    // The client is the owner, so CreateMain has to run first. The call returns at once with the
    // dialog open and WM_INITDLG already logged. The tests then drive it through the headless
    // calls.
    HWND LoadModal(PFNWP proc = DialogProc)
    {
        return WinLoadDlg(HWND_DESKTOP, client, proc, NULLHANDLE, IDD_MODAL, nullptr);
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    ULONG lastMsg = 0;
};

/* ---- messages and the loop ---------------------------------------------- */

TEST_F(PmCore, LoopRunsPostsAndNestedSendsInOrderUntilTheQuit)
{
    CreateMain();
    EXPECT_EQ(clientSeen, client) << "WM_CREATE reaches the client inside WinCreateStdWindow";
    // One post sets off the whole chain. MSG_A sends MSG_B and posts MSG_C, MSG_C posts WM_CLOSE,
    // and its default handling posts the quit, so the loop ends without any input from the
    // backend.
    ASSERT_TRUE(WinPostMsg(client, MSG_A, MPVOID, MPVOID));
    RunLoop();
    const std::vector<Logged> expected = {
        {MSG_A, 0, 0, 0},
        {MSG_B, 0, 0, 1},    // sent: handled inside MSG_A
        {MSG_C, 0, 0, 0},    // posted by MSG_A, after it
        {WM_CLOSE, 0, 0, 0}, // default processing posts the quit
    };
    EXPECT_EQ(messageLog, expected);
    EXPECT_EQ(lastMsg, (ULONG)WM_QUIT);

    // With the queue empty an invalid window paints, then the loop ends
    // because the backend has no more input; the client is told to save
    // what it holds first, once.
    messageLog.clear();
    ASSERT_TRUE(WinInvalidateRect(client, nullptr, FALSE));
    RunLoop();
    // The second run finds no message, no invalid window and no input. It must add nothing to the
    // log, which proves that WM_SAVEAPPLICATION comes once and not at every end of the loop.
    RunLoop();
    EXPECT_EQ(messageLog,
              (std::vector<Logged>{{WM_PAINT, 0, 0, 0}, {WM_SAVEAPPLICATION, 0, 0, 0}}));
}

/* A folder watch wakes the wait and posts its message, once for the
   changes noticed together, and nothing after it ended. */
TEST_F(PmCore, FolderWatchPostsItsMessageAtTheWakeUpAndNotAfterItsEnd)
{
    CreateMain();
    // The process number in the name keeps test programs that run side by side from seeing changes
    // in each other's folders.
    const std::string folder = testing::TempDir() + "pm-watch-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const ULONG WM_CHANGED = WM_USER + 7;
    // A folder that does not exist gives 0, which is therefore no valid watch number. The real
    // watch below is checked against it.
    EXPECT_EQ(WinWatchFolder(client, (folder + "/missing").c_str(), WM_CHANGED), 0u);
    const ULONG watch = WinWatchFolder(client, folder.c_str(), WM_CHANGED);
    ASSERT_NE(watch, 0u);
    struct pollfd wake = {PmQueryWakeFd(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 0), 0) << "nothing changed yet";
    // Creating, writing and renaming a file are several changes to the folder. All of them happen
    // before the wake-up is taken, so they must end up as a single message.
    std::ofstream(folder + "/a.dat") << "one";
    std::filesystem::rename(folder + "/a.dat", folder + "/b.dat");
    ASSERT_EQ(poll(&wake, 1, 1000), 1) << "the change wakes the wait";
    // This call takes the wake-up and puts the message in the queue. It has to come before the
    // dispatching, and the poll after it must find the descriptor quiet, or a waiting loop would
    // spin.
    EXPECT_TRUE(PmInputWake());
    EXPECT_EQ(poll(&wake, 1, 0), 0) << "the wake-up was taken";
    while (PmDispatchPending()) {
    }
    ASSERT_EQ(messageLog.size(), 1u);
    EXPECT_EQ(messageLog[0].msg, WM_CHANGED);
    // The low half of mp1 carries the number WinWatchFolder returned, so a window with several
    // watches can tell which one fired.
    EXPECT_EQ(messageLog[0].mp1Low, watch);
    messageLog.clear();
    EXPECT_TRUE(WinEndWatch(watch));
    // Ending the same watch twice is refused and does no harm. The change made after it must
    // neither wake the wait nor post a message.
    EXPECT_FALSE(WinEndWatch(watch));
    std::ofstream(folder + "/c.dat") << "two";
    EXPECT_FALSE(PmInputWake());
    while (PmDispatchPending()) {
    }
    EXPECT_TRUE(messageLog.empty());
    std::filesystem::remove_all(folder);
}

/* What a quit command does inside the loop: destroy the frame, the queue
   and the anchor block; the loop ends at its next WinGetMsg. */
HAB endingHab;
HMQ endingHmq;
// The procedure gets no handles for the queue and the anchor block, so the test leaves them in the
// two globals above before it posts the command.
MRESULT EXPENTRY EndingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        // The window's record is read for its frame before the destruction begins, since hwnd is
        // itself destroyed along with that frame. The order of the three calls runs from the
        // window to the queue to the session.
        EXPECT_TRUE(WinDestroyWindow(PmQueryWindow(hwnd)->frame));
        EXPECT_TRUE(WinDestroyMsgQueue(endingHmq));
        EXPECT_TRUE(WinTerminate(endingHab));
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(PmCore, SessionEndedInsideADispatchEndsTheLoop)
{
    ASSERT_TRUE(WinRegisterClass(hab, "Ending", EndingProc, 0, 0));
    ULONG fcf = 0;
    HWND cl;
    ASSERT_NE(WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "Ending", "", WS_VISIBLE,
                                 NULLHANDLE, 1, &cl),
              NULLHANDLE);
    endingHab = hab;
    endingHmq = hmq;
    // The command is posted so that it is handled inside WinDispatchMsg. When that returns, the
    // loop calls WinGetMsg with an anchor block that no longer exists, and this call has to return
    // FALSE for the loop to end.
    ASSERT_TRUE(WinPostMsg(cl, WM_COMMAND, MPFROMSHORT(1), MPVOID));
    RunLoop();
    EXPECT_FALSE(WinIsWindow(hab, cl));
    // The error is read with 0 for the anchor block because hab is no longer valid at this point.
    EXPECT_EQ(WinGetLastError(0), (ERRORID)PMERR_INVALID_HAB)
        << "WinGetMsg found the session ended";
}

TEST_F(PmCore, CreationOrderAndDestroy)
{
    ULONG fcf = FCF_TITLEBAR;
    HWND clientArg = NULLHANDLE;
    HWND f = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Test", "T", 0, NULLHANDLE, 7, &clientArg);
    ASSERT_NE(f, NULLHANDLE);
    // The frame is created without WS_VISIBLE, so no paint joins the log. WM_CREATE is then the
    // only message that reaches the client's procedure during creation.
    EXPECT_EQ(messageLog, (std::vector<Logged>{{WM_CREATE, 0, 0, 0}}));
    const PmWindow* w = PmQueryWindow(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind, PMWK_FRAME);
    EXPECT_EQ(w->id, 7u);
    EXPECT_EQ(PmQueryWindow(clientArg)->kind, PMWK_CLIENT);
    EXPECT_EQ(PmQueryWindow(clientArg)->frame, f);
    messageLog.clear();
    ASSERT_TRUE(WinDestroyWindow(f));
    // Destroying the frame takes the client with it. The client hears of it through one
    // WM_DESTROY, and afterwards both handles are invalid.
    EXPECT_EQ(messageLog, (std::vector<Logged>{{WM_DESTROY, 0, 0, 0}}));
    EXPECT_FALSE(WinIsWindow(hab, f));
    EXPECT_FALSE(WinIsWindow(hab, clientArg));
}

TEST_F(PmCore, MissingResourcesOrClassFailTheFrame)
{
    // No menu is registered under 77, so asking for one makes the whole creation fail. With the
    // flags set to 0 in the second attempt no resource is needed, and the unknown class is the
    // only thing left to fail.
    ULONG fcf = FCF_MENU;
    HWND c = NULLHANDLE;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Test", "", 0, NULLHANDLE, 77, &c),
              NULLHANDLE);
    EXPECT_EQ(WinGetLastError(hab), (ERRORID)PMERR_RESOURCE_NOT_FOUND);
    fcf = 0;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "NoSuchClass", "", 0, NULLHANDLE, 1, &c),
              NULLHANDLE);
    EXPECT_EQ(WinGetLastError(hab), (ERRORID)PMERR_INVALID_PARAMETER);
    EXPECT_EQ(WinGetLastError(hab), (ERRORID)PMERR_OK) << "reading the error clears it";
}

TEST_F(PmCore, TerminateForgetsEverythingButTheResources)
{
    CreateMain();
    HWND oldFrame = frame;
    // A dialog is left open on purpose, so that WinTerminate has to close more than the frame, and
    // the backend must forget its active dialog as well.
    ASSERT_NE(LoadModal(), NULLHANDLE);
    ASSERT_TRUE(WinTerminate(hab));
    EXPECT_FALSE(WinIsWindow(hab, oldFrame));
    EXPECT_EQ(HeadlessActiveDialog(), NULLHANDLE) << "the backend was told of every window";
    QMSG qmsg;
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));

    // The new handles go into the fixture's own members, so that TearDown ends this second
    // session. The class is registered again but the resources are not: the menu found at the end
    // comes from the table set in SetUp.
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
    ASSERT_TRUE(WinRegisterClass(hab, "Test", ClientProc, 0, 0));
    CreateMain();
    // A handle from the ended session must not come back as the handle of a new window. If it did,
    // a stale handle would seem valid.
    EXPECT_NE(frame, oldFrame);
    EXPECT_NE(PmQueryWindow(frame)->menu, nullptr);
}

/* ---- dialogs --------------------------------------------------------- */

TEST_F(PmCore, ModalDialogRunsItsLoopUntilDismissed)
{
    CreateMain();
    int steps = 0;
    // The backend runs this script when the dialog's loop has to wait for input, and the return
    // value says whether any was supplied. The script is needed because WinDlgBox does not return
    // until the dialog is dismissed, so the test cannot press the button after the call.
    HeadlessSetScript([&] {
        ++steps;
        HWND dlg = HeadlessActiveDialog();
        return dlg && HeadlessPress(dlg, DID_OK);
    });
    ULONG result = WinDlgBox(HWND_DESKTOP, client, DialogProc, NULLHANDLE, IDD_MODAL, nullptr);
    EXPECT_EQ(result, (ULONG)DID_OK);
    EXPECT_EQ(steps, 1) << "one wait for input inside the dialog's own loop";
    const std::vector<Logged> expected = {
        {WM_INITDLG, 0, 0, 0},
        {WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON, 0},
        {WM_DESTROY, 0, 0, 0},
    };
    EXPECT_EQ(messageLog, expected);
    EXPECT_EQ(HeadlessActiveDialog(), NULLHANDLE) << "WinDlgBox destroys its dialog";
}

TEST_F(PmCore, ModalDialogEndsWhenNoInputCanCome)
{
    CreateMain();
    // No script is set here, so the dialog's first wait for input has nothing to offer. WinDlgBox
    // then has to return DID_ERROR, or the test would hang.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, DialogProc, NULLHANDLE, IDD_MODAL, nullptr),
              (ULONG)DID_ERROR);
}

TEST_F(PmCore, ModelessDialogReturnsAtOnceAndHidesWhenDismissed)
{
    CreateMain();
    HWND dlg = LoadModal();
    ASSERT_NE(dlg, NULLHANDLE);
    EXPECT_EQ(messageLog.size(), 1u);
    EXPECT_EQ(HeadlessActiveDialog(), dlg);
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    // The press queues the command, and the pump that follows has it handled. Dismissing hides the
    // dialog but keeps its window, so its result can still be read below. WinDlgBox, in contrast,
    // destroys its dialog.
    ASSERT_TRUE(HeadlessPress(dlg, DID_CANCEL));
    HeadlessPump();
    EXPECT_EQ(messageLog.back(), (Logged{WM_COMMAND, DID_CANCEL, CMDSRC_PUSHBUTTON, 0}));
    EXPECT_TRUE(PmQueryWindow(dlg)->dismissed);
    EXPECT_EQ(PmQueryWindow(dlg)->result, (ULONG)DID_CANCEL);
    EXPECT_FALSE(WinIsWindowVisible(dlg));
    EXPECT_EQ(HeadlessActiveDialog(), NULLHANDLE);
}

TEST_F(PmCore, ControlsInTemplateOrderWithRectanglesInPels)
{
    CreateMain();
    HWND dlg = LoadModal();
    const PmWindow* d = PmQueryWindow(dlg);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, PMWK_DIALOG);
    // The null metrics are 8 x 16 pels: a dialog unit is 2 pels each way.
    EXPECT_EQ(d->rect.xLeft, 96);
    EXPECT_EQ(d->rect.yBottom, 12);
    EXPECT_EQ(d->rect.xRight, 96 + 394);
    EXPECT_EQ(d->rect.yTop, 12 + 72);
    struct Expect {
        ULONG id;
        const char* cls;
        RECTL rect;
    };
    // The rectangles are relative to the dialog and list left, bottom, right and top. For the
    // field, the units 2, 22, 193, 12 double to 4, 44, 386, 24, so its right edge is 4 + 386 = 390
    // and its top 44 + 24 = 68.
    const Expect expected[] = {
        {IDC_FIELD, WC_ENTRYFIELD, {4, 44, 390, 68}}, {0xffff, WC_STATIC, {0, 70, 74, 86}},
        {DID_OK, WC_BUTTON, {226, 4, 306, 32}},       {DID_CANCEL, WC_BUTTON, {312, 4, 392, 32}},
        {0xffff, WC_STATIC, {16, 112, 48, 144}}, // the icon at its own size
    };
    ASSERT_EQ(d->children.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const PmWindow* c = PmQueryWindow(d->children[i]);
        SCOPED_TRACE(i);
        EXPECT_EQ(c->kind, PMWK_CONTROL);
        EXPECT_EQ(c->id, expected[i].id);
        EXPECT_EQ(c->cls, expected[i].cls);
        EXPECT_EQ(c->rect.xLeft, expected[i].rect.xLeft);
        EXPECT_EQ(c->rect.yBottom, expected[i].rect.yBottom);
        EXPECT_EQ(c->rect.xRight, expected[i].rect.xRight);
        EXPECT_EQ(c->rect.yTop, expected[i].rect.yTop);
    }
    // Comparing addresses shows that "#255" led to the registered template itself and that the
    // window refers to it without a copy.
    EXPECT_EQ(PmQueryWindow(d->children[4])->icon, &mainIcon);
}

TEST_F(PmCore, EscapeCancelsAndEnterPressesTheDefaultButton)
{
    CreateMain();
    struct Case {
        USHORT dialog;
        USHORT key;
        USHORT expectedId;
    };
    const Case cases[] = {
        {IDD_MODAL, VK_ESC, DID_CANCEL},
        {IDD_MODAL, VK_ENTER, DID_OK},      // no default button: OK
        {IDD_DEFAULT, VK_ENTER, IDB_APPLY}, // the BS_DEFAULT button
        {IDD_DEFAULT, VK_NEWLINE, IDB_APPLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        HWND dlg = WinLoadDlg(HWND_DESKTOP, client, DialogProc, NULLHANDLE, c.dialog, nullptr);
        // Clearing the log drops this dialog's WM_INITDLG and, from the second case on, the
        // WM_DESTROY of the dialog before. The key's command must then be the only entry.
        messageLog.clear();
        EXPECT_TRUE(HeadlessKey(dlg, AF_VIRTUALKEY, c.key));
        HeadlessPump();
        ASSERT_EQ(messageLog.size(), 1u);
        EXPECT_EQ(messageLog[0].msg, (ULONG)WM_COMMAND);
        EXPECT_EQ(messageLog[0].mp1Low, c.expectedId);
        // Both templates are system-modal, so a dialog left open would stay in the way of the next
        // case.
        WinDestroyWindow(dlg);
    }
}

TEST_F(PmCore, ClosingADialogIsItsCancel)
{
    CreateMain();
    HWND dlg = LoadModal();
    messageLog.clear();
    ASSERT_TRUE(HeadlessClose(dlg));
    HeadlessPump();
    // The default procedure answers WM_CLOSE with a cancel command. Its source is CMDSRC_OTHER
    // because no button was pressed, and that is how a procedure can tell the two apart.
    const std::vector<Logged> expected = {{WM_CLOSE, 0, 0, 0},
                                          {WM_COMMAND, DID_CANCEL, CMDSRC_OTHER, 0}};
    EXPECT_EQ(messageLog, expected);
    EXPECT_TRUE(PmQueryWindow(dlg)->dismissed);
}

TEST_F(PmCore, EntryFieldKeepsWholeCharactersWithinItsLimitInBytes)
{
    CreateMain();
    HWND dlg = LoadModal();
    ASSERT_TRUE(WinSendDlgItemMsg(dlg, IDC_FIELD, EM_SETTEXTLIMIT, MPFROMSHORT(8), MPVOID));
    struct Case {
        const char* typed;
        const char* kept;
    };
    // The limit counts bytes, but a character is kept whole or not at all. Three euro signs are 9
    // bytes, so two stay and use 6. In the emoji case 1 + 4 + 4 = 9 bytes are typed and 5 stay,
    // although 3 more would be free.
    const Case cases[] = {
        {"abcdefgh", "abcdefgh"},
        {"abcdefghi", "abcdefgh"},      // a ninth byte is refused
        {"abcdefg\xc3\xa9", "abcdefg"}, // é would be bytes 8 and 9
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", "\xe2\x82\xac\xe2\x82\xac"}, // 3-byte €
        {"a\xf0\x9f\x99\x82\xf0\x9f\x99\x82", "a\xf0\x9f\x99\x82"},           // 4-byte emoji
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(HeadlessType(dlg, IDC_FIELD, c.typed));
        // The filler text makes the empty case meaningful: the buffer compares equal to "" only if
        // the query really wrote a terminating zero.
        char buffer[64] = "(not copied)";
        WinQueryDlgItemText(dlg, IDC_FIELD, sizeof(buffer), buffer);
        EXPECT_STREQ(buffer, c.kept);
    }
    // A preset text obeys the limit too, and a lower limit cuts the text.
    ASSERT_TRUE(WinSetDlgItemText(dlg, IDC_FIELD, "0123456789"));
    EXPECT_EQ(PmQueryWindow(WinWindowFromID(dlg, IDC_FIELD))->text, "01234567");
    // The new limit takes effect at once on text already in the field: eight characters are cut to
    // "012" without another change of the text.
    WinSendDlgItemMsg(dlg, IDC_FIELD, EM_SETTEXTLIMIT, MPFROMSHORT(3), MPVOID);
    EXPECT_EQ(PmQueryWindow(WinWindowFromID(dlg, IDC_FIELD))->text, "012");
}

/* A selection covers whole characters within the text, either way round,
   and ends when the text changes, by typing or by a program. */
TEST_F(PmCore, SelectionCoversWholeCharactersUntilTheTextChanges)
{
    CreateMain();
    HWND dlg = LoadModal();
    HWND field = WinWindowFromID(dlg, IDC_FIELD);
    struct Case {
        USHORT first, last;
        ULONG selFirst, selLast;
    };
    // "a", "é" (2 bytes), "b": 4 bytes.
    const Case cases[] = {
        {0, 0xffff, 0, 4}, {1, 3, 1, 3}, {2, 4, 1, 4}, {3, 0, 0, 3}, {4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        // The literal is split because a hexadecimal escape takes every hex digit that follows it,
        // and "b" is one. Setting the text again also ends the selection of the case before.
        ASSERT_TRUE(WinSetDlgItemText(dlg, IDC_FIELD,
                                      "a\xc3\xa9"
                                      "b"));
        ASSERT_TRUE(
            WinSendDlgItemMsg(dlg, IDC_FIELD, EM_SETSEL, MPFROM2SHORT(c.first, c.last), MPVOID));
        EXPECT_EQ(PmQueryWindow(field)->selFirst, c.selFirst);
        EXPECT_EQ(PmQueryWindow(field)->selLast, c.selLast);
    }
    // The last case left both ends at 4, so finding 0 shows that typing reset the selection. The
    // selection of bytes 0 to 5 that follows does the same for a change made by a program.
    ASSERT_TRUE(HeadlessType(dlg, IDC_FIELD, "typed"));
    EXPECT_EQ(PmQueryWindow(field)->selLast, 0u);
    WinSendDlgItemMsg(dlg, IDC_FIELD, EM_SETSEL, MPFROM2SHORT(0, 5), MPVOID);
    ASSERT_TRUE(WinSetDlgItemText(dlg, IDC_FIELD, "set"));
    EXPECT_EQ(PmQueryWindow(field)->selLast, 0u);
}

TEST_F(PmCore, DefaultLimitIsThirtyTwoBytes)
{
    CreateMain();
    HWND dlg = LoadModal();
    ASSERT_TRUE(HeadlessType(dlg, IDC_FIELD, std::string(40, 'x').c_str()));
    EXPECT_EQ(PmQueryWindow(WinWindowFromID(dlg, IDC_FIELD))->text, std::string(32, 'x'));
}

TEST_F(PmCore, QueryDlgItemTextCopiesAtMostTheSizeWithItsZero)
{
    CreateMain();
    HWND dlg = LoadModal();
    struct Case {
        const char* text;
        LONG size;
        const char* copied;
        ULONG length;
    };
    // The size includes the terminating zero, so a size of 5 leaves room for "hell" only. The
    // returned length leaves the zero out. A character that does not fit whole is dropped: with
    // size 3 the two-byte character after "a" would need a fourth byte.
    const Case cases[] = {
        {"hello", 6, "hello", 5},         {"hello", 5, "hell", 4}, {"hello", 1, "", 0},
        {"a\xc3\xa9", 3, "a", 1}, // é needs two bytes and the zero one
        {"a\xc3\xa9", 4, "a\xc3\xa9", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WinSetDlgItemText(dlg, IDC_FIELD, c.text);
        char buffer[16];
        // The buffer is larger than any size in the table and is filled with a mark, so the byte
        // at index size shows whether the query wrote beyond what it was allowed.
        memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(WinQueryDlgItemText(dlg, IDC_FIELD, c.size, buffer), c.length);
        EXPECT_STREQ(buffer, c.copied);
        EXPECT_EQ(buffer[c.size], '#') << "nothing is written past the size";
    }
    char untouched = '#';
    // With size 0 there is no room even for the terminating zero, so nothing at all may be
    // written.
    EXPECT_EQ(WinQueryDlgItemText(dlg, IDC_FIELD, 0, &untouched), 0u);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(WinQueryDlgItemText(dlg, 999, 8, &untouched), 0u);
}

/* ---- message boxes ----------------------------------------------------- */

TEST_F(PmCore, QuestionAnsweredYesAndNoAndNoticeRecorded)
{
    CreateMain();
    // One answer is queued for three boxes. The first box uses it up. The others get the backend's
    // own answers, which are No for a question and OK for a notice.
    HeadlessQueueAnswer(MBID_YES);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, "Save?", "", 0, MB_YESNO), (ULONG)MBID_YES);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, "Save?", "", 0, MB_YESNO), (ULONG)MBID_NO);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, "Done", "", 0, MB_OK), (ULONG)MBID_OK);
    const auto& boxes = HeadlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, client);
    EXPECT_EQ(boxes[0].style, (ULONG)MB_YESNO);
    EXPECT_EQ(boxes[0].answer, (ULONG)MBID_YES);
    EXPECT_EQ(boxes[1].answer, (ULONG)MBID_NO);
    EXPECT_EQ(HeadlessMessageTexts(), (std::vector<std::string>{"Save?", "Save?", "Done"}));
    // An owner that is no window and a missing text are both refused with MBID_ERROR before the
    // backend sees the box, so the recorded count stays at 3.
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 12345, "x", "", 0, MB_OK), (ULONG)MBID_ERROR);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, nullptr, "", 0, MB_OK), (ULONG)MBID_ERROR);
    EXPECT_EQ(HeadlessMessageBoxes().size(), 3u);
}

TEST(PmCoreNoSession, MessageBoxWorksWithoutInitialize)
{
    // This test does not use the fixture, since it needs a state without WinInitialize. It
    // therefore has to reset the backend itself, before and after.
    HeadlessReset();
    HeadlessQueueAnswer(MBID_NO);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Line 84", "Assertion failed. Continue?", 0,
                            MB_YESNO),
              (ULONG)MBID_NO);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].title, "Assertion failed. Continue?");
    EXPECT_EQ(HeadlessMessageBoxes()[0].owner, HWND_DESKTOP);
    HeadlessReset();
}

/* ---- painting ----------------------------------------------------------- */

MRESULT EXPENTRY PaintingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The presentation space is made at WM_CREATE and used until WM_DESTROY, so it must outlive a
    // single call. Being static, it serves one window of this class at a time.
    static HPS hps = NULLHANDLE;
    switch (msg) {
    case WM_CREATE: {
        SIZEL size = {0, 0};
        hps = GpiCreatePS(NULLHANDLE, WinOpenWindowDC(hwnd), &size, PU_PELS | GPIA_ASSOC);
        return 0;
    }
    case WM_PAINT: {
        RECTL r;
        HPS temp = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinQueryWindowRect(hwnd, &r);
        WinFillRect(temp, &r, CLR_WHITE);
        WinEndPaint(temp);
        // Erasing starts the window's display list afresh with one background fill. That is why
        // the white fill drawn through the temporary space does not appear in the list, and why
        // painting again does not make it longer.
        GpiErase(hps);
        POINTL from = {10, 20}, to = {100, 20};
        GpiSetColor(hps, CLR_BLACK);
        GpiMove(hps, &from);
        // The line leaves the current position at its end, 100, 20. The text below starts there
        // without a move of its own.
        GpiLine(hps, &to);
        SIZEF box = {MAKEFIXED(12, 0), MAKEFIXED(20, 0)};
        GpiSetCharBox(hps, &box);
        GpiSetColor(hps, CLR_GREEN);
        // Only the 3 bytes counted are drawn, although the string holds 6. Each advances the
        // position by the box width, so the query below gives x = 100 + 3 x 12 = 136, and the last
        // line rises from there to y = 50.
        GpiCharString(hps, 3, "abcdef");
        POINTL here;
        GpiQueryCurrentPosition(hps, &here);
        POINTL up = {here.x, 50};
        GpiSetColor(hps, CLR_BLUE);
        GpiLine(hps, &up);
        return 0;
    }
    case WM_DESTROY:
        GpiDestroyPS(hps);
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

TEST_F(PmCore, PaintRecordsTheDisplayListInPels)
{
    ASSERT_TRUE(WinRegisterClass(hab, "Paint", PaintingProc, CS_SIZEREDRAW, 0));
    ULONG fcf = FCF_TITLEBAR;
    frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "Paint", "", WS_VISIBLE, NULLHANDLE,
                               1, &client);
    ASSERT_TRUE(WinSetWindowPos(frame, NULLHANDLE, 10, 10, 200, 100, SWP_SIZE | SWP_MOVE));
    // Sending the message paints at once, at the size just set, without a message loop. The list
    // read below is therefore complete.
    WinSendMsg(client, WM_PAINT, MPVOID, MPVOID);

    // Border 1 all round and a 20-pel title bar: the client is 198 x 78.
    const std::vector<PmDisplayItem>& list = HeadlessDisplayList(client);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].op, PmDisplayItem::FILL);
    EXPECT_EQ(list[0].color, CLR_BACKGROUND);
    EXPECT_EQ(list[0].rect.xRight, 198);
    EXPECT_EQ(list[0].rect.yTop, 78);
    EXPECT_EQ(list[1].op, PmDisplayItem::LINE);
    EXPECT_EQ(list[1].color, CLR_BLACK);
    EXPECT_EQ(list[1].from.x, 10);
    EXPECT_EQ(list[1].from.y, 20);
    EXPECT_EQ(list[1].to.x, 100);
    EXPECT_EQ(list[1].to.y, 20);
    EXPECT_EQ(list[2].op, PmDisplayItem::TEXT);
    EXPECT_EQ(list[2].color, CLR_GREEN);
    EXPECT_EQ(list[2].text, "abc") << "exactly the bytes counted";
    EXPECT_EQ(list[2].from.x, 100);
    EXPECT_EQ(list[2].from.y, 20) << "the baseline at the current position";
    EXPECT_EQ(list[2].box.cx, MAKEFIXED(12, 0));
    EXPECT_EQ(list[2].box.cy, MAKEFIXED(20, 0));
    EXPECT_EQ(list[3].color, CLR_BLUE);
    EXPECT_EQ(list[3].from.x, 136) << "the text advanced the position by 3 x 12";
    EXPECT_EQ(list[3].to.y, 50);
}

TEST_F(PmCore, DefaultCharBoxAndColours)
{
    CreateMain();
    SIZEL size = {0, 0};
    HPS hps = GpiCreatePS(hab, WinOpenWindowDC(client), &size, PU_PELS | GPIA_ASSOC);
    SIZEF box;
    ASSERT_TRUE(GpiQueryCharBox(hps, &box));
    EXPECT_EQ(box.cx, MAKEFIXED(8, 0));
    EXPECT_EQ(box.cy, MAKEFIXED(16, 0));
    // An index outside the colour table is refused, and the call reports it by returning FALSE.
    EXPECT_FALSE(GpiSetColor(hps, 16));
    EXPECT_EQ(GpiQueryRGBColorOfIndex(CLR_WHITE), 0xffffffu);
    EXPECT_EQ(GpiQueryRGBColorOfIndex(CLR_BACKGROUND), 0xffffffu);
    EXPECT_EQ(GpiQueryRGBColorOfIndex(CLR_BLACK), 0u);
    EXPECT_EQ(GpiQueryRGBColorOfIndex(CLR_NEUTRAL), 0u);
    EXPECT_EQ(GpiQueryRGBColorOfIndex(CLR_GREEN), 0x00ff00u);
    EXPECT_EQ(GpiQueryRGBColorOfIndex(CLR_BLUE), 0x0000ffu);
    EXPECT_TRUE(GpiDestroyPS(hps));
    EXPECT_FALSE(GpiDestroyPS(hps));
}

/* ---- geometry ------------------------------------------------------- */

TEST_F(PmCore, CalcFrameRectGrowsAndShrinksByTheDecorations)
{
    struct Case {
        ULONG fcf;
        RECTL frame; /* of the client rectangle (0, 0, 1024, 768) */
    };
    // A border of 1 lies on every side, and the title bar and the menu bar add 20 each at the top.
    // For the full set the top is 768 + 1 + 20 + 20 = 809. The y axis points up, so the bottom
    // edge stays at -1.
    const Case cases[] = {
        {0, {-1, -1, 1025, 769}},
        {FCF_TITLEBAR, {-1, -1, 1025, 789}},
        {FCF_MAIN, {-1, -1, 1025, 809}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fcf);
        ULONG fcf = c.fcf;
        HWND cl;
        HWND f = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Test", "", 0, NULLHANDLE, ID_MAIN, &cl);
        ASSERT_NE(f, NULLHANDLE);
        RECTL r;
        // The desktop's rectangle, 1024 x 768 by default, merely serves as a client rectangle to
        // calculate with. FALSE grows it to the frame's rectangle, and TRUE takes the result back,
        // so the two directions are tested against each other.
        ASSERT_TRUE(WinQueryWindowRect(HWND_DESKTOP, &r));
        ASSERT_TRUE(WinCalcFrameRect(f, &r, FALSE));
        EXPECT_EQ(r.xLeft, c.frame.xLeft);
        EXPECT_EQ(r.yBottom, c.frame.yBottom);
        EXPECT_EQ(r.xRight, c.frame.xRight);
        EXPECT_EQ(r.yTop, c.frame.yTop);
        ASSERT_TRUE(WinCalcFrameRect(f, &r, TRUE));
        EXPECT_EQ(r.xRight, 1024);
        EXPECT_EQ(r.yTop, 768);
        WinDestroyWindow(f);
    }
}

TEST(PmDriverTable, EntriesABackendLeavesOutAreTheNullDriversAndTheOthersItsOwn)
{
    // The null driver itself leaves no entry out.
    std::uintptr_t entries[sizeof(PmDriver) / sizeof(std::uintptr_t)];
    static_assert(sizeof entries == sizeof(PmDriver), "the table holds pointers only");
    // Copying the table into integers allows a look at every entry in a loop, whatever type of
    // pointer it is. An entry added later is then covered without a change here, as long as the
    // assertion above holds.
    memcpy(entries, &pmNullDriver, sizeof entries);
    for (size_t i = 0; i < std::size(entries); i++) {
        EXPECT_NE(entries[i], 0u) << "entry " << i;
    }

    PmDriver empty = {};
    PmFillDriver(&empty);
    // Entry by entry, so that an entry the filling forgets shows here.
    EXPECT_EQ(memcmp(&empty, &pmNullDriver, sizeof(PmDriver)), 0);

    // The entries not named are null, which marks them as left out. Lambdas without captures turn
    // into plain function pointers, so they fit the table and can be compared after the filling.
    const PmDriver own = {
        .name = "own",
        .ShowWindow = [](HWND, BOOL) {},
        .WaitInput = []() -> BOOL { return TRUE; },
    };
    PmDriver filled = own;
    PmFillDriver(&filled);
    EXPECT_STREQ(filled.name, "own");
    EXPECT_EQ(filled.ShowWindow, own.ShowWindow);
    EXPECT_EQ(filled.WaitInput, own.WaitInput);
    EXPECT_EQ(filled.CreateWindow, pmNullDriver.CreateWindow);
    EXPECT_EQ(filled.MessageBox, pmNullDriver.MessageBox);
}

TEST_F(PmCore, ScreenSizeAndPlacementFollowTheBackend)
{
    HeadlessSetScreenSize(800, 600);
    CreateMain();
    RECTL r;
    ASSERT_TRUE(WinQueryWindowRect(HWND_DESKTOP, &r));
    EXPECT_EQ(r.xRight, 800);
    EXPECT_EQ(r.yTop, 600);
    // The width loses the two borders, 513 - 2 = 511. The height loses the borders, the title bar
    // and the menu bar, 2 + 20 + 20 = 42.
    ASSERT_TRUE(WinSetWindowPos(frame, NULLHANDLE, 10, 8, 513, 526, SWP_SIZE | SWP_MOVE));
    ASSERT_TRUE(WinQueryWindowRect(frame, &r));
    EXPECT_EQ(r.xRight, 513);
    EXPECT_EQ(r.yTop, 526);
    ASSERT_TRUE(WinQueryWindowRect(client, &r));
    EXPECT_EQ(r.xRight, 511);
    EXPECT_EQ(r.yTop, 526 - 42);
    // WinQueryWindowRect gives a window's rectangle from its own corner, so the position has to be
    // read from the window's record. The frame's is on the desktop, the client's within the frame,
    // just inside the border.
    EXPECT_EQ(PmQueryWindow(frame)->rect.xLeft, 10);
    EXPECT_EQ(PmQueryWindow(client)->rect.xLeft, 1);
}

/* ---- menus, accelerators, modality ---------------------------------------- */

TEST_F(PmCore, MenuAndAcceleratorCommandsReachTheClient)
{
    CreateMain();
    struct Case {
        const char* what;
        std::function<BOOL()> act;
        BOOL taken;
        Logged expected;
    };
    // The actions are stored as functions so that each runs inside the loop, after the log is
    // emptied. Where an action must be refused the expected entry is left empty and is not
    // compared. The click's y of 65535 fills the high half of mp1, which the log does not keep,
    // and must not disturb the 300 in the low half.
    const Case cases[] = {
        {"menu item",
         [&] { return HeadlessMenu(frame, IDM_NEW); },
         TRUE,
         {WM_COMMAND, IDM_NEW, CMDSRC_MENU, 0}},
        {"disabled item", [&] { return HeadlessMenu(frame, IDM_GREY); }, FALSE, {}},
        {"submenu", [&] { return HeadlessMenu(frame, IDM_FILE); }, FALSE, {}},
        {"unknown item", [&] { return HeadlessMenu(frame, 4242); }, FALSE, {}},
        {"Ctrl+Q",
         [&] { return HeadlessKey(frame, AF_CHAR | AF_CONTROL, 'Q'); },
         TRUE,
         {WM_COMMAND, IDM_QUIT, CMDSRC_ACCELERATOR, 0}},
        {"Ctrl+q in the client",
         [&] { return HeadlessKey(client, AF_CHAR | AF_CONTROL, 'q'); },
         TRUE,
         {WM_COMMAND, IDM_QUIT, CMDSRC_ACCELERATOR, 0}},
        {"Q alone", [&] { return HeadlessKey(frame, AF_CHAR, 'Q'); }, FALSE, {}},
        {"Ctrl+Shift+Q",
         [&] { return HeadlessKey(frame, AF_CHAR | AF_CONTROL | AF_SHIFT, 'Q'); },
         FALSE,
         {}},
        {"click",
         [&] { return HeadlessClick2(client, 300, 65535); },
         TRUE,
         {WM_BUTTON2CLICK, 300, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messageLog.clear();
        EXPECT_EQ(c.act(), c.taken);
        HeadlessPump();
        if (c.taken)
            EXPECT_EQ(messageLog, (std::vector<Logged>{c.expected}));
        else
            EXPECT_TRUE(messageLog.empty());
    }
}

TEST_F(PmCore, ClickCarriesBothCoordinates)
{
    CreateMain();
    // The variable is static so that the procedure below can reach it without a capture. A lambda
    // with a capture could not be passed as a window procedure.
    static MPARAM seen;
    ASSERT_TRUE(WinRegisterClass(
        hab, "Click",
        [](HWND h, ULONG m, MPARAM p1, MPARAM p2) -> MRESULT {
            if (m == WM_BUTTON2CLICK)
                seen = p1;
            return WinDefWindowProc(h, m, p1, p2);
        },
        0, 0));
    ULONG fcf = 0;
    HWND cl;
    HWND f = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "Click", "", WS_VISIBLE, NULLHANDLE,
                                1, &cl);
    ASSERT_TRUE(HeadlessClick2(cl, 17, 230));
    HeadlessPump();
    EXPECT_EQ(SHORT1FROMMP(seen), 17);
    EXPECT_EQ(SHORT2FROMMP(seen), 230);
    WinDestroyWindow(f);
}

TEST_F(PmCore, SystemModalDialogTakesAllInput)
{
    CreateMain();
    HWND dlg = LoadModal();
    EXPECT_EQ(PmQueryModalWindow(), dlg);
    // All four ways of reaching the main window are refused while the dialog is open, by the
    // return value as well as by the log, which gets nothing beyond WM_INITDLG. Text for the
    // dialog's own field still passes.
    EXPECT_FALSE(HeadlessClick2(client, 10, 10));
    EXPECT_FALSE(HeadlessMenu(frame, IDM_NEW));
    EXPECT_FALSE(HeadlessKey(frame, AF_CHAR | AF_CONTROL, 'Q'));
    EXPECT_FALSE(HeadlessClose(frame));
    EXPECT_TRUE(HeadlessType(dlg, IDC_FIELD, "ok"));
    HeadlessPump();
    EXPECT_TRUE(messageLog.size() == 1 && messageLog[0].msg == WM_INITDLG);

    // Dismissing is enough to give input back to the main window. The dialog still exists as a
    // window but takes no more typing.
    ASSERT_TRUE(WinDismissDlg(dlg, DID_OK));
    EXPECT_EQ(PmQueryModalWindow(), NULLHANDLE);
    EXPECT_TRUE(HeadlessClick2(client, 10, 10));
    EXPECT_FALSE(HeadlessType(dlg, IDC_FIELD, "late")) << "a dismissed dialog";
}

TEST_F(PmCore, CloseRequestEndsTheLoop)
{
    CreateMain();
    ASSERT_TRUE(HeadlessClose(frame));
    RunLoop();
    EXPECT_EQ(messageLog, (std::vector<Logged>{{WM_CLOSE, 0, 0, 0}}));
    EXPECT_EQ(lastMsg, (ULONG)WM_QUIT);
}

/* ---- help ----------------------------------------------------------- */

const char* const LIBRARY = "% a test library\n"
                            ":usinghelp 1\n"
                            ":contents\n"
                            "255\n"
                            "503\n"
                            ":panel 1 Using help\n"
                            "Read the panels.\n"
                            ":panel 200 The Help menu\n"
                            "Opens help.\n"
                            ":panel 255 The planner window\n"
                            "One page\n"
                            "a day.\n"
                            "\n"
                            "See [503|General help] or the [0|contents].\n"
                            ":panel 503 General help\n"
                            "All about [it.\n";

class PmHelp : public PmCore {
protected:
    /* The libraries are written in a folder of the test's own. */
    void SetUp() override
    {
        PmCore::SetUp();
        // The name has to be a writable array, because mkdtemp replaces the X characters in place
        // with those that make the folder unique.
        char scratch[] = "/tmp/vorlix-help.XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        folder = scratch;
        // If an assertion above fails, this path stays empty, and TearDown then knows that the
        // working directory was never changed. It must be read before the change on the next line.
        before = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        PmCore::TearDown();
        if (!before.empty()) {
            // The test steps back out of the folder before deleting it, so that the process is not
            // left in a working directory that no longer exists.
            std::filesystem::current_path(before);
            std::filesystem::remove_all(folder);
        }
    }

    void WriteLibrary(const std::string& name, const std::string& text)
    {
        // Binary mode writes the bytes as given, which matters for the libraries with carriage
        // returns or a zero byte.
        std::ofstream(name, std::ios::binary) << text;
    }

    HWND CreateHelp(const char* library)
    {
        // The structure is a member because the result of reading the library comes back in
        // ulReturnCode, which the tests check after this function has returned. It is cleared so
        // that no code from an earlier call remains.
        init = HELPINIT{};
        init.cb = sizeof(init);
        init.phtHelpTable = PMHELPTABLE_FROM_ID(ID_HELPTABLE);
        init.pszHelpWindowTitle = const_cast<PSZ>("Test Help");
        init.pszHelpLibraryName = const_cast<PSZ>(library);
        return WinCreateHelpInstance(hab, &init);
    }

    // A panel becomes one string: the title, then " |" before each paragraph, and links in the
    // library's own notation. Link number 0 could mean plain text or the contents, so contentsLink
    // is tested too, and such a link appears as "[0|contents]".
    std::string Flatten(const PmHelpView& view)
    {
        std::string out = view.title + ":";
        for (const auto& paragraph : view.paragraphs) {
            out += " |";
            for (const PmHelpRun& run : paragraph)
                out += run.link || run.contentsLink
                           ? "[" + std::to_string(run.link) + "|" + run.text + "]"
                           : run.text;
        }
        return out;
    }

    HELPINIT init;
    std::filesystem::path folder, before;
};

TEST_F(PmHelp, CommandsShowPanelsOfTheLibrary)
{
    WriteLibrary("good.hlp", LIBRARY);
    CreateMain();
    HWND help = CreateHelp("good.hlp");
    ASSERT_NE(help, NULLHANDLE);
    ASSERT_EQ(init.ulReturnCode, (ULONG)HMERR_NO_ERROR);
    EXPECT_EQ(
        LONGFROMMR(WinSendMsg(help, HM_DISPLAY_HELP, MPFROMSHORT(255), MPFROMSHORT(HM_RESOURCEID))),
        0u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(help, HM_DISPLAY_HELP, MPVOID, MPVOID)), 0u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(help, HM_HELP_CONTENTS, MPVOID, MPVOID)), 0u);
    // A panel that is not in the library gives an error and shows nothing, which is why the list
    // below holds three panels after four commands.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(help, HM_DISPLAY_HELP, MPFROMSHORT(77), MPVOID)),
              (ULONG)HMERR_PANEL_NOT_FOUND);
    const auto& shown = HeadlessHelpShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].windowTitle, "Test Help");
    EXPECT_EQ(shown[0].panel, 255);
    // Lines that follow one another are joined with a space, "One page" and "a day." to one
    // paragraph, and an empty line begins the next.
    EXPECT_EQ(Flatten(shown[0]),
              "The planner window: |One page a day. |See [503|General help] or the [0|contents].");
    EXPECT_EQ(Flatten(shown[1]), "Using help: |Read the panels.");
    EXPECT_EQ(shown[2].panel, 0);
    EXPECT_EQ(Flatten(shown[2]), "Contents: |[255|The planner window] |[503|General help]");
    ASSERT_TRUE(HeadlessFollowLink(help, 503));
    // The bracket in this panel has no closing partner, so it stays ordinary text and no link is
    // made.
    EXPECT_EQ(Flatten(HeadlessHelpShown().back()), "General help: |All about [it.");
    ASSERT_TRUE(HeadlessFollowLink(help, 0));
    EXPECT_EQ(HeadlessHelpShown().back().panel, 0);
    EXPECT_TRUE(WinDestroyHelpInstance(help));
    EXPECT_FALSE(WinIsWindow(hab, help));
}

TEST_F(PmHelp, HelpKeyShowsTheHighlightedItemElseTheWindowsPanel)
{
    WriteLibrary("good.hlp", LIBRARY);
    CreateMain();
    HWND help = CreateHelp("good.hlp");
    ASSERT_TRUE(WinAssociateHelpInstance(help, frame));
    // The client has the focus here, and the key still finds the frame's help. With no menu item
    // highlighted, the frame's identifier 255 leads through the help table to panel 255.
    ASSERT_TRUE(HeadlessKey(client, AF_VIRTUALKEY, VK_F1));
    EXPECT_EQ(HeadlessHelpShown().back().panel, 255);
    ASSERT_TRUE(HeadlessHighlightMenu(frame, IDM_GENERAL));
    ASSERT_TRUE(HeadlessKey(frame, AF_VIRTUALKEY, VK_F1));
    EXPECT_EQ(HeadlessHelpShown().back().panel, 503);
    ASSERT_TRUE(HeadlessHighlightMenu(frame, IDM_NEW)); // not in the subtable
    ASSERT_TRUE(HeadlessKey(frame, AF_VIRTUALKEY, VK_F1));
    EXPECT_EQ(HeadlessHelpShown().back().panel, 255);
    EXPECT_TRUE(messageLog.empty()) << "the help key is no command";
}

TEST_F(PmHelp, MissingOrInvalidLibraryStillGivesAnInstance)
{
    CreateMain();
    // The instance is created although the file cannot be opened. The failure is reported in
    // ulReturnCode, and each request for help then returns an error and shows nothing.
    HWND help = CreateHelp("nonexistent.hlp");
    ASSERT_NE(help, NULLHANDLE);
    EXPECT_EQ(init.ulReturnCode, (ULONG)HMERR_OPEN_LIB_FILE);
    EXPECT_NE(LONGFROMMR(WinSendMsg(help, HM_HELP_CONTENTS, MPVOID, MPVOID)), 0u);
    EXPECT_TRUE(HeadlessHelpShown().empty());
    EXPECT_TRUE(WinDestroyHelpInstance(help));

    // Each text breaks one rule. Panel 0 is refused because a link to 0 means the contents. The
    // numbers 70000 and 99999 lie above 65535, the most that 16 bits hold. The last string gives
    // its length, 9, since it starts with a zero byte that would otherwise end it at once.
    const std::string invalid[] = {
        "", // no panels
        "text before any panel\n:panel 1 A\nx\n",
        ":panel 0 Zero\nx\n",
        ":panel 70000 Big\nx\n",
        ":panel 1 A\nx\n:panel 1 Again\ny\n",
        ":panel 1 A\n:contents\n2\n", // names no panel
        ":panel 1 A\n:contents\nabc\n",
        ":usinghelp 9\n:panel 1 A\n",
        ":panel 1 A\n:bogus\n",
        ":panel 1 A\nsee [99999|far]\n",
        std::string("\x00\xff\xfe:panel", 9),
    };
    for (const std::string& text : invalid) {
        SCOPED_TRACE(text);
        WriteLibrary("bad.hlp", text);
        HWND h = CreateHelp("bad.hlp");
        ASSERT_NE(h, NULLHANDLE);
        EXPECT_EQ(init.ulReturnCode, (ULONG)HMERR_INVALID_LIB_FILE);
        WinDestroyHelpInstance(h);
    }
}

// A library as large as the bound is read (at once: the reader is linear,
// where it once took minutes for a paragraph of megabytes), and one byte
// more is refused as no library. After a link, the paragraph holds every
// shape that starts like a link and is none, with no "]" to end one.
TEST_F(PmHelp, LibraryUpToTheBoundIsReadAndLargerIsRefused)
{
    const std::string head = ":panel 1 Big\n[1|end]";
    const std::string piece = " plain [ [12 [34|no close [| x|y";
    std::string body;
    while (body.size() + piece.size() <= PM_HELP_LIBRARY_MAX_BYTES - head.size())
        body += piece;
    // The loop stops when another whole piece would no longer fit. The rest is filled with single
    // letters, so the text ends exactly at the bound and one more byte is enough to exceed it.
    body.append(PM_HELP_LIBRARY_MAX_BYTES - head.size() - body.size(), 'z');
    const std::string text = head + body;
    ASSERT_EQ(text.size(), (size_t)PM_HELP_LIBRARY_MAX_BYTES);

    CreateMain();
    WriteLibrary("big.hlp", text);
    HWND help = CreateHelp("big.hlp");
    ASSERT_EQ(init.ulReturnCode, (ULONG)HMERR_NO_ERROR);
    ASSERT_EQ(
        LONGFROMMR(WinSendMsg(help, HM_DISPLAY_HELP, MPFROMSHORT(1), MPFROMSHORT(HM_RESOURCEID))),
        0u);
    const PmHelpView& shown = HeadlessHelpShown().back();
    ASSERT_EQ(shown.paragraphs.size(), 1u);
    ASSERT_EQ(shown.paragraphs[0].size(), 2u);
    EXPECT_EQ(shown.paragraphs[0][0].link, 1);
    EXPECT_EQ(shown.paragraphs[0][0].text, "end");
    // The comparison is made outside the macro, so that a failure prints the short message and not
    // two texts as large as the bound.
    EXPECT_TRUE(shown.paragraphs[0][1].text == body)
        << "the text after the link is not kept as it is";
    WinDestroyHelpInstance(help);

    WriteLibrary("big.hlp", text + "\n");
    help = CreateHelp("big.hlp");
    EXPECT_EQ(init.ulReturnCode, (ULONG)HMERR_INVALID_LIB_FILE);
    WinDestroyHelpInstance(help);
    PmHelpLibrary library;
    // The parser is also called directly, which shows that it refuses the oversized text itself,
    // whatever the reading of the file does.
    EXPECT_FALSE(PmParseHelpLibrary(text + "\n", &library));
}

TEST_F(PmHelp, LibraryWithoutContentsListsEveryPanel)
{
    // The lines end in a carriage return and a line feed, and neither may show up in a title. The
    // panels stand as 7 and 3, but without a contents list they are listed by number, 3 before 7.
    WriteLibrary("plain.hlp", ":panel 7 Seven\r\nx\r\n:panel 3 Three\r\ny\r\n");
    CreateMain();
    HWND help = CreateHelp("plain.hlp");
    ASSERT_EQ(init.ulReturnCode, (ULONG)HMERR_NO_ERROR);
    WinSendMsg(help, HM_HELP_CONTENTS, MPVOID, MPVOID);
    EXPECT_EQ(Flatten(HeadlessHelpShown().back()), "Contents: |[3|Three] |[7|Seven]");
    EXPECT_NE(LONGFROMMR(WinSendMsg(help, HM_DISPLAY_HELP, MPVOID, MPVOID)), 0u)
        << "no using-help panel";
}

/* ---- directories --------------------------------------------------------- */

TEST(PmDos, CreateDirReportsWhatHappened)
{
    // Folders left by an interrupted run would change the results, so they are removed first. The
    // inner one goes before the outer, because rmdir only removes empty directories.
    rmdir("made/inner");
    rmdir("made");
    EXPECT_EQ(DosCreateDir("made", nullptr), (APIRET)NO_ERROR);
    struct stat st;
    ASSERT_EQ(stat("made", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(DosCreateDir("made", nullptr), (APIRET)ERROR_ALREADY_EXISTS);
    // Only the last part of a path is created. With its parent absent the call fails with its own
    // error, distinct from the one for a folder that already exists.
    EXPECT_EQ(DosCreateDir("missing/inner", nullptr), (APIRET)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosCreateDir("made/inner", nullptr), (APIRET)NO_ERROR);
    rmdir("made/inner");
    rmdir("made");
}

} // namespace
