// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend with real widgets on the offscreen platform: frames with
// their menus and buttons, clicks and keys turned into messages, entry
// fields with their byte limits, the painted display list and message boxes.
// Windows are made through the layer's own calls; Qt is reached only
// through the test helpers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pm/core/driver.h"
#include "pm/pm.h"
#include "pm/qt/qttest.h"

namespace {

// The argument must be a real array. A pointer would divide the pointer's size by the element's
// and give a wrong count without an error.
#define COUNT(a) (USHORT)(sizeof(a) / sizeof((a)[0]))

const USHORT IDM_FILE = 10, IDM_NEW = 11, IDM_SAVE = 12, IDM_BOTH = 13, IDM_QUIT = 14;
const USHORT IDM_HELP = 20, IDM_INDEX = 21, IDM_ABOUT = 22;
const USHORT ID_FRAME = 1, IDD_FIELDS = 100, IDC_TEXT = 101, IDC_SECRET = 102;

// The labels cover the translation to Qt's notation: "~" marks the mnemonic and becomes "&", while
// a literal "&" has to be doubled. "Load & ~Go" is thus expected as "Load && &Go", and the blank
// that ends "~Save " must survive.
const MENUITEMTEMPLATE FileItems[] = {
    {MIS_TEXT, 0, IDM_NEW, "~New", nullptr},
    {MIS_TEXT, 0, IDM_SAVE, "~Save ", nullptr},
    {MIS_TEXT, 0, IDM_BOTH, "Load & ~Go", nullptr},
    {MIS_TEXT, 0, IDM_QUIT, "~Quit", nullptr},
};
const MENUTEMPLATE FileMenu = {437, COUNT(FileItems), FileItems};
const MENUITEMTEMPLATE HelpItems[] = {
    {MIS_TEXT, 0, IDM_INDEX, "Help ~index", nullptr},
    {MIS_SEPARATOR, MIA_DISABLED, 0xffff, nullptr, nullptr},
    {MIS_TEXT, 0, IDM_ABOUT, "Product Information..", nullptr},
};
const MENUTEMPLATE HelpMenu = {437, COUNT(HelpItems), HelpItems};
// "File" has no tilde and is expected without a mnemonic, beside "~Help", which gets one.
const MENUITEMTEMPLATE BarItems[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_FILE, "File", &FileMenu},
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_HELP, "~Help", &HelpMenu},
};
const MENUTEMPLATE Menu = {437, COUNT(BarItems), BarItems};

// Ctrl+Q carries the same command as the Quit item, so a window can't tell the key from the menu.
const ACCEL Keys[] = {{AF_CHAR | AF_CONTROL, 'Q', IDM_QUIT}};
const ACCELTABLE Accel = {437, COUNT(Keys), Keys};

// The two fields share their styles except for ES_UNREADABLE, which hides what is typed. DID_OK
// has BS_DEFAULT, which is why Enter pressed inside a field is expected to give DID_OK.
const DLGITEMTEMPLATE FieldItems[] = {
    {WC_ENTRYFIELD, "", IDC_TEXT, ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP | WS_VISIBLE, 4, 40, 100,
     12},
    {WC_ENTRYFIELD, "", IDC_SECRET,
     ES_AUTOSCROLL | ES_MARGIN | ES_UNREADABLE | WS_TABSTOP | WS_VISIBLE, 4, 24, 100, 12},
    {WC_BUTTON, "Enter", DID_OK, BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 4, 2, 40,
     14},
    {WC_BUTTON, "Cancel", DID_CANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 60, 2, 40, 14},
};
const DLGTEMPLATE FieldDialog = {
    IDD_FIELDS, "", 0,   FS_DLGBORDER | FS_SYSMODAL, WS_VISIBLE, 20, 20,
    120,        60, 437, COUNT(FieldItems),          FieldItems};

// The menu and the accelerator table are stored under ID_FRAME because WinCreateStdWindow gets
// that one id and looks both up by it, as FCF_MENU and FCF_ACCELTABLE ask.
const RESOURCE Resources[] = {
    {RT_MENU, ID_FRAME, &Menu},
    {RT_ACCELTABLE, ID_FRAME, &Accel},
    {RT_DIALOG, IDD_FIELDS, &FieldDialog},
};

const ULONG FrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_MINBUTTON | FCF_BORDER |
                         FCF_TASKLIST | FCF_ACCELTABLE;

/* What the test windows were told, in order. */
struct Message {
    ULONG msg;
    // The two halves of mp1: the command id and 0 for WM_COMMAND, x and y for WM_BUTTON2CLICK.
    USHORT low, high;
    // Lets a test compare whole vectors, so a missing, extra or misplaced message fails as surely
    // as a wrong one.
    bool operator==(const Message&) const = default;
};
// Window procedures are plain functions without access to the fixture, so both append here. SetUp
// empties it, and a test that checks several inputs in a loop must clear it itself.
std::vector<Message> received;

/* The page the client paints: a black line at y = 20 across the window and
   green capitals in a tall character box above it. */
const POINTL TextAt = {10, 60};
const SIZEF TextBox = {MAKEFIXED(16, 0), MAKEFIXED(40, 0)};

MRESULT EXPENTRY ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinQueryWindowRect(hwnd, &r);
        WinFillRect(hps, &r, CLR_WHITE);
        GpiSetColor(hps, CLR_BLACK);
        // Page coordinates start at the bottom left with y going up. xRight is one past the last
        // column, so the line is sure to cover column clientCx - 1, which the pixel test probes.
        POINTL from = {0, 20}, to = {r.xRight, 20};
        GpiMove(hps, &from);
        GpiLine(hps, &to);
        GpiSetColor(hps, CLR_GREEN);
        GpiSetCharBox(hps, &TextBox);
        // The current position is where the baseline of the text starts, so the letters rise from
        // y = 60.
        GpiMove(hps, &TextAt);
        GpiCharString(hps, 4, "HHHH");
        WinEndPaint(hps);
        return 0;
    }
    case WM_BUTTON2CLICK:
    case WM_COMMAND:
        // Both messages keep their data in mp1, so one line records either. They are not passed on
        // to the default procedure.
        received.push_back({msg, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)});
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY DialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        // The high half is recorded as 0 whatever mp1 holds. Returning here keeps the command from
        // WinDefDlgProc, and one dialog can report several commands in a row.
        received.push_back({msg, SHORT1FROMMP(mp1), 0});
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Qt events go first because handling them is what posts the window messages. The loop then
// dispatches until the queue reports nothing pending. Without this call a simulated click or key
// may not have reached its window procedure yet.
void Pump(void)
{
    QtTestProcessEvents();
    while (PmDispatchPending()) {
    }
}

class QtBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestReset();
        received.clear();
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinSetModuleResources(0, Resources, COUNT(Resources)));
        ASSERT_TRUE(WinRegisterClass(hab, "QtTest", ClientProc, CS_SIZEREDRAW, 0));
        // WinCreateStdWindow takes the flags through a pointer to a variable, so the constant is
        // copied.
        ULONG flags = FrameFlags;
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "QtTest", "Qt Test",
                                   WS_VISIBLE, 0, ID_FRAME, &client);
        ASSERT_NE(frame, NULLHANDLE);
        // The fixed size keeps the client area wide enough for the click test, which uses x = 200.
        ASSERT_TRUE(WinSetWindowPos(frame, NULLHANDLE, 10, 10, 400, 320, SWP_SIZE | SWP_MOVE));
        Pump();
        // Measured after Pump, when the new size has reached the widgets. The tests flip y and
        // find the edges with these numbers, since title bar, menu and border take a share of the
        // frame that is not known here.
        ASSERT_TRUE(QtTestWidgetSize(client, &clientCx, &clientCy));
    }

    void TearDown() override
    {
        // Windows go first, then the queue, then the anchor block, the reverse of their creation.
        // This also runs after a failed assertion in SetUp, when frame may still be NULLHANDLE.
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        QtTestReset();
        QtTestProcessEvents();
    }

    // Loads the dialog without running it modally, so the test goes on and can drive the fields.
    // Both fields get the same limit, counted in bytes. A caller that opens several dialogs
    // destroys each before the next.
    HWND OpenFieldDialog(ULONG limit)
    {
        HWND dialog = WinLoadDlg(HWND_DESKTOP, client, DialogProc, 0, IDD_FIELDS, nullptr);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_NE(dialog, NULLHANDLE);
        WinSendDlgItemMsg(dialog, IDC_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(limit), MPVOID);
        WinSendDlgItemMsg(dialog, IDC_SECRET, EM_SETTEXTLIMIT, MPFROMSHORT(limit), MPVOID);
        Pump();
        return dialog;
    }

    std::string FieldText(HWND dialog, ULONG id)
    {
        // The initial text makes a query that copied nothing show up in the failure, where an
        // empty buffer would pass for an empty field.
        char buffer[64] = "(not copied)";
        WinQueryDlgItemText(dialog, id, sizeof buffer, buffer);
        return buffer;
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
    LONG clientCx = 0, clientCy = 0;
};

TEST_F(QtBackend, FrameShowsTheTemplateMenuAndItsButtons)
{
    // The entries run depth first, each item after its menu, with the path joined by ">" and the
    // menu's own mnemonic kept in it.
    const std::vector<std::string> expected = {
        "File",
        "File>&New",
        "File>&Save ",
        "File>Load && &Go",
        "File>&Quit",
        "&Help",
        "&Help>Help &index",
        "&Help>- (disabled)",
        "&Help>Product Information..",
    };
    EXPECT_EQ(QtTestMenuTexts(frame), expected);
    // The other flags in FrameFlags, such as FCF_MENU and FCF_TASKLIST, are not reported as
    // controls, so they are left out.
    EXPECT_EQ(QtTestFrameControls(frame), FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON);
}

TEST_F(QtBackend, MenuItemsAndAcceleratorsBecomeCommands)
{
    ASSERT_TRUE(QtTestTriggerMenu(frame, IDM_SAVE));
    // The key goes to the client and the menu choice to the frame, yet both must end in
    // ClientProc. One Pump follows the two, so their order is checked as well.
    ASSERT_TRUE(QtTestKey(client, AF_CHAR | AF_CONTROL, 'Q'));
    Pump();
    const std::vector<Message> expected = {{WM_COMMAND, IDM_SAVE, 0}, {WM_COMMAND, IDM_QUIT, 0}};
    EXPECT_EQ(received, expected);
}

TEST_F(QtBackend, RightClickArrivesInPageCoordinates)
{
    struct Point {
        LONG x, y;
    };
    // Two opposite corners and two points inside. The corners would show a flip that is off by
    // one.
    const Point points[] = {{0, 0}, {37, 5}, {clientCx - 1, clientCy - 1}, {200, clientCy / 2}};
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << "widget point " << p.x << "," << p.y);
        received.clear();
        ASSERT_TRUE(QtTestRightClick(client, p.x, p.y));
        Pump();
        // Widget points count y down from the top, page points up from the bottom. In a client 240
        // high, widget y = 5 would arrive as 240 - 1 - 5 = 234, and y = 0 as 239. x stays as it
        // is.
        const std::vector<Message> expected = {
            {WM_BUTTON2CLICK, (USHORT)p.x, (USHORT)(clientCy - 1 - p.y)}};
        EXPECT_EQ(received, expected);
    }
}

TEST_F(QtBackend, PasswordFieldKeepsTypedKeysHidden)
{
    HWND dialog = OpenFieldDialog(8);
    HWND secret = WinWindowFromID(dialog, IDC_SECRET);
    ASSERT_TRUE(QtTestTypeText(secret, "pa55wd"));
    Pump();
    EXPECT_EQ(FieldText(dialog, IDC_SECRET), "pa55wd");
    const std::string shown = QtTestFieldDisplayText(secret);
    // An empty display would pass the next check without proving that anything was masked.
    EXPECT_FALSE(shown.empty());
    // The argument is the set of distinct characters in the password, so not one of them may
    // appear anywhere in the display.
    EXPECT_EQ(shown.find_first_of("pa5wd"), std::string::npos) << shown;
}

TEST_F(QtBackend, TypedTextStopsAtTheByteLimitOnACharacterBoundary)
{
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Limits count UTF-8 bytes, but a character is kept or dropped whole. Three euro signs need 9
    // bytes, so the third is refused and 6 bytes remain, although 2 more would fit.
    const Case cases[] = {
        {"ééééé", "éééé"}, /* 10 bytes typed, 8 kept */
        {"abcdefghij", "abcdefgh"},
        {"abcdefgé", "abcdefg"}, /* the é would need bytes 8 and 9 */
        {"€€€", "€€"},           /* three bytes each */
        {"aé€", "aé€"},          /* 6 bytes fit */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        HWND dialog = OpenFieldDialog(8);
        HWND field = WinWindowFromID(dialog, IDC_TEXT);
        ASSERT_TRUE(QtTestTypeText(field, c.typed));
        Pump();
        EXPECT_EQ(FieldText(dialog, IDC_TEXT), c.kept);
        // The widget must show the same cut text that the window layer returns, or the user would
        // see characters that are not stored.
        EXPECT_EQ(QtTestFieldDisplayText(field), c.kept);
        WinDestroyWindow(dialog);
        Pump();
    }
}

TEST_F(QtBackend, DialogKeysAndButtonsBecomeCommands)
{
    HWND dialog = OpenFieldDialog(8);
    // Escape gives DID_CANCEL and Enter the default button's DID_OK, whichever field has the
    // focus. The third command comes from pressing the Cancel button itself.
    ASSERT_TRUE(QtTestKey(WinWindowFromID(dialog, IDC_TEXT), AF_VIRTUALKEY, VK_ESC));
    ASSERT_TRUE(QtTestKey(WinWindowFromID(dialog, IDC_SECRET), AF_VIRTUALKEY, VK_ENTER));
    ASSERT_TRUE(QtTestPressButton(WinWindowFromID(dialog, DID_CANCEL)));
    Pump();
    const std::vector<Message> expected = {
        {WM_COMMAND, DID_CANCEL, 0}, {WM_COMMAND, DID_OK, 0}, {WM_COMMAND, DID_CANCEL, 0}};
    EXPECT_EQ(received, expected);
}

TEST_F(QtBackend, PaintedDisplayListShowsLineAndTextInTheirColours)
{
    WinSendMsg(client, WM_PAINT, MPVOID, MPVOID);
    Pump();
    const ULONG black = GpiQueryRGBColorOfIndex(CLR_BLACK);
    const ULONG white = GpiQueryRGBColorOfIndex(CLR_WHITE);
    const ULONG green = 0x007A00; /* CLR_GREEN as the window shows it, readable on white */

    // Both edges and the middle prove that the line spans the window. White at y = 19 and y = 21
    // proves that it is one pixel thick and not blurred.
    for (LONG x : std::vector<LONG>{0, 1, clientCx / 2, clientCx - 1}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(QtTestPixel(client, x, 20), black);
        EXPECT_EQ(QtTestPixel(client, x, 19), white);
        EXPECT_EQ(QtTestPixel(client, x, 21), white);
    }

    /* The capitals stand on the baseline, within one character box high;
       a capital H is wider than the average character the box sets, but by
       less than half again. Nothing green lies outside that. */
    const LONG cx = FIXEDINT(TextBox.cx), cy = FIXEDINT(TextBox.cy);
    std::vector<ULONG> pels;
    LONG cxPage, cyPage;
    ASSERT_TRUE(QtTestPixels(client, &pels, &cxPage, &cyPage));
    int greenInside = 0, greenOutside = 0;
    for (LONG y = 0; y < cyPage; y++) {
        for (LONG x = 0; x < cxPage; x++) {
            // Rows are stored from the bottom up, so y is a page coordinate here. Just the exact
            // green counts, and smoothed edge pixels in other shades fall into neither total.
            if (pels[y * cxPage + x] != green)
                continue;
            // With a 16 by 40 box at (10, 60) this admits x from 10 to 105, as 4 * 16 * 3 / 2 =
            // 96, and y from 60 to 99.
            const bool inside = x >= TextAt.x && x < TextAt.x + 4 * cx * 3 / 2 && y >= TextAt.y &&
                                y < TextAt.y + cy;
            (inside ? greenInside : greenOutside)++;
        }
    }
    // At least 81 green pixels, more than 4 * 40 / 2 = 80, so that a few stray dots don't pass for
    // four letters.
    EXPECT_GT(greenInside, 4 * FIXEDINT(TextBox.cy) / 2);
    EXPECT_EQ(greenOutside, 0);
}

TEST_F(QtBackend, HelpWindowShowsPanelsAndFollowsTheirLinks)
{
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the help instance opens it. A link is written [panel|shown text], and panel 0
    // means the contents.
    std::ofstream("qttest.hlp") << ":contents\n1\n2\n"
                                   ":panel 1 First steps\nRead [2|the next panel] now.\n"
                                   ":panel 2 Next panel\nBack to the [0|contents].\n";
    HELPINIT init = {
        sizeof(HELPINIT),  0, nullptr, nullptr, 0, 0, 0, 0, (PSZ) "Test Help", CMIC_HIDE_PANEL_ID,
        (PSZ) "qttest.hlp"};
    HWND help = WinCreateHelpInstance(hab, &init);
    ASSERT_NE(help, NULLHANDLE);
    ASSERT_EQ(init.ulReturnCode, (ULONG)HMERR_NO_ERROR);

    WinSendMsg(help, HM_DISPLAY_HELP, MPFROMSHORT(1), MPFROMSHORT(HM_RESOURCEID));
    Pump();
    EXPECT_EQ(QtTestHelpText(help), "Test Help\nFirst steps\nRead the next panel now.");
    // The helper takes the target panel, not the link's position. Panel 1 links just to panel 2,
    // so asking for 1 must fail.
    EXPECT_FALSE(QtTestFollowHelpLink(help, 1));

    ASSERT_TRUE(QtTestFollowHelpLink(help, 2));
    Pump();
    EXPECT_EQ(QtTestHelpText(help), "Test Help\nNext panel\nBack to the contents.");

    ASSERT_TRUE(QtTestFollowHelpLink(help, 0));
    Pump();
    const std::string contents = QtTestHelpText(help);
    // The titles are looked for one by one, which leaves the layout of the contents page open.
    EXPECT_NE(contents.find("First steps"), std::string::npos) << contents;
    EXPECT_NE(contents.find("Next panel"), std::string::npos) << contents;

    WinDestroyHelpInstance(help);
    Pump();
    EXPECT_EQ(QtTestHelpText(help), "");
}

TEST_F(QtBackend, MessageBoxesAreAnsweredByTheTest)
{
    struct Case {
        const char* text;
        ULONG style;
        ULONG answer;
    };
    const Case cases[] = {
        {"Save the page?", MB_YESNO, MBID_YES},
        {"Save the page?", MB_YESNO, MBID_NO},
        {"Access granted!", MB_OK, MBID_OK},
    };
    // WinMessageBox returns only once it is answered, so the answers have to be queued before the
    // first box opens. They are used in the order given.
    for (const Case& c : cases)
        QtTestAnswerNextMessageBox(c.answer);
    std::vector<std::string> texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, c.text, "", 0, c.style), c.answer);
        texts.push_back(c.text);
    }
    EXPECT_EQ(QtTestMessageBoxTexts(), texts);
}

} // namespace
