// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/session.h"

#include "daypage/slots.h"

#include "pm/headless/headless.h"
#include "shell/mainwnd.h"
#include "state/ids.h"
#include "state/state.h"

/* Rows are 20 pels high from the bottom of the client; a click in the
   middle of a row picks it. */
#define ROW_HEIGHT 20

/* A full row of text, with a character of two bytes and one of three, as a
   planner page holds them. */
static const char FullNote[] = "Meeting with Jürgen about the €-budget, room 4, bring the slides";

/* The first wait of the program: the logon dialog is open. A new user
   types the password a second time, into the logon dialog that comes
   back. */
static bool LogOn(void)
{
    HWND dialog = HeadlessActiveDialog();
    if (!HeadlessType(dialog, IDC_USERID, BENCH_USER) ||
        !HeadlessType(dialog, IDC_PASSWORD, BENCH_PASSWORD) || !PressOk()) {
        return false;
    }
    if (UserID == nullptr && HeadlessActiveDialog() != NULLHANDLE) {
        return HeadlessType(HeadlessActiveDialog(), IDC_PASSWORD, BENCH_PASSWORD) && PressOk() &&
               UserID != nullptr;
    }
    return UserID != nullptr;
}

bool RunSession(const Steps& steps)
{
    HeadlessReset();
    Changed = 0;
    size_t next = 0;
    bool failed = false;
    HeadlessSetScript([&]() {
        if (failed || next > steps.size()) {
            return false;
        }
        const Step& step = next == 0 ? Step(LogOn) : steps[next - 1];
        next++;
        failed = !step();
        return !failed;
    });
    int code = VorlixMain();
    HeadlessSetScript(nullptr);
    return code == 0 && !failed && next > steps.size();
}

Steps GoToDate(const char* date)
{
    return {[]() { return HeadlessMenu(hwndFrame, IDM_GOTODATE) != FALSE; },
            // The press is left in the queue for the dialog's own loop, which
            // ends on it; pumping it here would leave that loop waiting.
            [date]() {
                HWND dialog = HeadlessActiveDialog();
                return HeadlessType(dialog, IDC_DATETEXT, date) &&
                       HeadlessPress(dialog, DID_OK) != FALSE;
            }};
}

bool PressOk(void)
{
    if (!HeadlessPress(HeadlessActiveDialog(), DID_OK)) {
        return false;
    }
    HeadlessPump();
    return true;
}

void Command(USHORT command)
{
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(command), MPVOID);
}

bool TypeNote(int slot, const char* text)
{
    if (!HeadlessClick2(hwndClient, 100, ROW_HEIGHT * slot + ROW_HEIGHT / 2)) {
        return false;
    }
    HeadlessPump();
    return HeadlessType(HeadlessActiveDialog(), IDC_NOTETEXT, text) && PressOk();
}

bool OpenLogon(void)
{
    if (!HeadlessMenu(hwndFrame, IDM_NEW)) {
        return false;
    }
    HeadlessPump();
    HWND dialog = HeadlessActiveDialog();
    return HeadlessType(dialog, IDC_USERID, BENCH_USER) &&
           HeadlessType(dialog, IDC_PASSWORD, BENCH_PASSWORD);
}

bool FillPage(void)
{
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        if (!TypeNote(slot, FullNote)) {
            return false;
        }
    }
    return true;
}
