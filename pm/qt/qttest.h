// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for programs on the Qt backend. They act on windows by their
// handles with real Qt events (mouse presses and releases, key presses), so
// everything the backend does with input runs as it does for a user, and
// they read back what Qt shows. No Qt type appears here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pm/pm.h"

/* Forgets the message-box answers and records and the idle hook. */
void QtTestReset(void);

/* Delivers the Qt events that are due (layouts, repaints, deletions). */
void QtTestProcessEvents(void);

/* A click of the right mouse button on a client at a point of the widget
   (x to the right, y down from its top-left corner). */
BOOL QtTestRightClick(HWND client, LONG widgetX, LONG widgetY);

/* Types UTF-8 text into an entry field one character at a time. */
BOOL QtTestTypeText(HWND field, const char* utf8);

/* A click of the left mouse button in the middle of a push button. */
BOOL QtTestPressButton(HWND button);

/* A key press and release on a window: AF_CHAR with a character (Ctrl+Q is
   AF_CHAR | AF_CONTROL with 'Q') or AF_VIRTUALKEY with VK_ESC, VK_ENTER,
   VK_F1 and the other keys the backend knows. */
BOOL QtTestKey(HWND hwnd, USHORT fs, USHORT key);

/* A key press and release on a window by its name as Qt's key sequences
   write it ("Menu", "Space", "PgDown", "Home", "Alt+F", "F10"): real key
   events, also for keys the window layer has no name for. A help
   instance's key goes to its help window. */
BOOL QtTestKeyNamed(HWND hwnd, const char* name);

/* The identifier of the menu bar's submenu that is open now, 0 when none
   is; the open menu is closed. */
USHORT QtTestTakeOpenMenu(HWND frame);

/* Where a window's widget is on the screen: pels from the top-left corner
   of the screen, x to the right and y down, right and bottom exclusive.
   For a top-level window, its outer frame when the window manager draws
   one. */
BOOL QtTestScreenRect(HWND hwnd, RECTL* rect);

/* Chooses the enabled menu item with that identifier in a frame's menu bar. */
BOOL QtTestTriggerMenu(HWND frame, USHORT id);

/* A frame's menu structure as Qt shows it, one line per item in order:
   the texts from the bar down joined by ">", with "&" before a mnemonic,
   "-" for a separator and " (disabled)" after a disabled item, for example
   "&File", "&File>&New", "&Help>- (disabled)". */
std::vector<std::string> QtTestMenuTexts(HWND frame);

/* Which of FCF_TITLEBAR, FCF_SYSMENU, FCF_MINBUTTON, FCF_MAXBUTTON and
   FCF_SIZEBORDER the Qt window of a frame or dialog has. */
ULONG QtTestFrameControls(HWND hwnd);

/* The text an entry field shows on the screen (masked for a password). */
std::string QtTestFieldDisplayText(HWND field);

/* The text of an entry field that is selected. */
std::string QtTestFieldSelectedText(HWND field);
/* Whether the widget of a control has the keyboard's focus in its window. */
bool QtTestHasFocus(HWND control);

/* The text a static control shows, or the title of a window. */
std::string QtTestShownText(HWND hwnd);

/* The size of a window's widget in pels. */
BOOL QtTestWidgetSize(HWND hwnd, LONG* cx, LONG* cy);

/* Message boxes: each box that opens is recorded and answered by a real
   click on the button of the next queued answer (MBID_OK, MBID_YES or
   MBID_NO); with no answer queued, OK for a notice and No for a
   question. In effect from the first call of either function. */
void QtTestAnswerNextMessageBox(ULONG mbid);
std::vector<std::string> QtTestMessageBoxTexts(void);

/* How each of those boxes looked: its title, which of the frame controls
   of QtTestFrameControls it had, whether it showed the application's icon
   (its window's icon, also in the box), and its text as a screen reader
   gets it (the box's accessible description). */
struct QtTestBoxLook {
    std::string title;
    ULONG controls;
    bool appIcon;
    std::string accessibleText;
};
std::vector<QtTestBoxLook> QtTestMessageBoxLooks(void);

/* The tooltip that shows when the pointer rests on a client at a point of
   its page (pels from the bottom-left corner, y up); "" when none does. */
std::string QtTestToolTipAt(HWND client, LONG x, LONG y);

/* What a screen reader reads as the name of a window's accessible child
   (for a page, its rows from the top row down); "" when it has none. */
std::string QtTestAccessibleChildName(HWND hwnd, int child);

/* Paints a client's display list into an offscreen image of the widget's
   size, as a repaint on the screen does, and drops the image. */
BOOL QtTestRender(HWND client);

/* The colour 0x00RRGGBB that a client shows at a point of its page (pels
   from the bottom-left corner, y up); 0xFFFFFFFF outside it. */
ULONG QtTestPixel(HWND client, LONG x, LONG y);

/* The help window of a help instance as it reads: its title, the panel's
   title and its paragraphs, one a line; empty while no help is shown. */
std::string QtTestHelpText(HWND helpInstance);

/* Follows the link to a panel (0: the contents) in the help window, as a
   click on it does; FALSE when the panel shown has no such link. */
BOOL QtTestFollowHelpLink(HWND helpInstance, USHORT panel);

/* Called whenever the program waits for input, before it waits: the hook
   acts like a user through the functions above and returns true, or
   returns false to end the program's message loops. */
/* Every pel of a client's page at once, row by row from the bottom row up
   (page coordinates): pels[y * cx + x]. */
BOOL QtTestPixels(HWND client, std::vector<ULONG>* pels, LONG* cx, LONG* cy);

void QtTestSetIdleHook(std::function<bool()> hook);

/* Makes the application's font the family at a size in points, as a
   desktop's settings do; before the program starts, so that its windows
   are made with it. */
void QtTestSetFont(const char* family, int pointSize);

/* Resizes the top-level window a window belongs to so that this window's
   widget becomes cx by cy pels, as the user dragging its border does, or
   maximises it. */
BOOL QtTestResizeTo(HWND hwnd, LONG cx, LONG cy);
BOOL QtTestMaximize(HWND hwnd);
