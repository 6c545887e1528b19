// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend: the window layer without a screen, for tests.
//
// A test links this library (it provides PmLoadDriver), then drives the
// program the way a user would: it types into entry fields, presses
// buttons, clicks, chooses menu items and answers message boxes from a
// script, and reads back every message box, the display lists and the help
// panels that were shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pm/pm.h"

struct PmDisplayItem;
struct PmHelpView;

/* One message box as the program showed it, with the answer it got. */
struct HeadlessMessageBox {
    HWND owner;
    std::string text;
    std::string title;
    ULONG style;
    ULONG answer;
};

/* Forgets every record and script, and sets the screen back to 1024 x 768.
   Call it before each test; WinTerminate of the program does not do it. */
void HeadlessReset(void);

void HeadlessSetScreenSize(LONG cx, LONG cy);

/* Message-box answers, used in order. When the script is empty a box is
   answered MBID_OK for MB_OK and MBID_NO for a question. */
void HeadlessQueueAnswer(ULONG mbid);
const std::vector<HeadlessMessageBox>& HeadlessMessageBoxes(void);
/* The texts of the recorded boxes, in order: the common case in tests. */
std::vector<std::string> HeadlessMessageTexts(void);
void HeadlessClearMessageBoxes(void);

/* Called each time the program waits for input (its message loop, a modal
   dialog's loop) with an empty queue. It acts like a user through the
   functions below and returns true, or returns false when it has nothing
   more to do; the program's loops then end as if the user quit. Without a
   script the program's loops end at once when the queue is empty. */
void HeadlessSetScript(std::function<bool()> step);

/* Dispatches posted messages until the queue is empty. */
void HeadlessPump(void);

/* What a user does. Each reports to the core as the input of a real screen
   would, so modality and text limits apply; each returns FALSE when the
   target does not exist or takes no input now. */
BOOL HeadlessType(HWND dialog, ULONG idItem, const char* utf8); /* replaces the text */
BOOL HeadlessPress(HWND dialog, ULONG idButton);
BOOL HeadlessKey(HWND hwnd, USHORT fs, USHORT key);
BOOL HeadlessClick2(HWND client, LONG x, LONG y);
BOOL HeadlessMenu(HWND frame, USHORT idItem); /* only enabled items of its menu */
BOOL HeadlessHighlightMenu(HWND frame, USHORT idItem);
BOOL HeadlessClose(HWND hwnd);
BOOL HeadlessFollowLink(HWND helpInstance, USHORT panel);

/* The topmost visible dialog that is not dismissed, or NULLHANDLE; the
   dialog the user would be looking at. */
HWND HeadlessActiveDialog(void);

/* The display list of a window as last drawn. */
const std::vector<PmDisplayItem>& HeadlessDisplayList(HWND hwnd);

/* Every help panel that was shown, in order. */
const std::vector<PmHelpView>& HeadlessHelpShown(void);

/* Every end the backend was told of, in order: the windows it showed, as
   they were destroyed, and the help instances, as their help went. */
const std::vector<HWND>& HeadlessEnded(void);
