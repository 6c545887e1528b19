// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend: a driver that keeps what a screen would show in
// records a test reads, and takes its input from the test's script.
#include "pm/headless/headless.h"

#include <poll.h>

#include <map>

#include "pm/core/driver.h"

/* ---- program-wide records of the headless backend --------------------
   HeadlessReset puts every one of them back to its start value. */

static const LONG HEADLESS_DEFAULT_CX = 1024, HEADLESS_DEFAULT_CY = 768;

static SIZEL headlessScreen = {HEADLESS_DEFAULT_CX, HEADLESS_DEFAULT_CY};
static std::vector<ULONG> headlessAnswers;            /* answers still to give, in order */
static std::vector<HeadlessMessageBox> headlessBoxes; /* every box shown */
static std::vector<PmHelpView> headlessHelp;          /* every help panel shown */
static std::function<bool()> headlessScript;          /* the user's next step */
static std::vector<HWND> headlessWindows;             /* windows the core made, in order */
static std::map<HWND, std::vector<PmDisplayItem>> headlessDisplays; /* as last drawn */
static std::vector<HWND> headlessEnded; /* windows and help instances, as they went */

void HeadlessReset(void)
{
    headlessScreen = {HEADLESS_DEFAULT_CX, HEADLESS_DEFAULT_CY};
    headlessAnswers.clear();
    headlessBoxes.clear();
    headlessHelp.clear();
    headlessScript = nullptr;
    headlessWindows.clear();
    headlessDisplays.clear();
    headlessEnded.clear();
}

/* ---- the driver ------------------------------------------------------ */

static void HeadlessGetScreenSize(SIZEL* size)
{
    *size = headlessScreen;
}

static BOOL HeadlessCreateWindow(HWND hwnd)
{
    headlessWindows.push_back(hwnd);
    return TRUE;
}

static void HeadlessDestroyWindow(HWND hwnd)
{
    std::erase(headlessWindows, hwnd);
    headlessEnded.push_back(hwnd);
}

static void HeadlessUpdateWindow(HWND hwnd)
{
    if (const PmWindow* w = PmQueryWindow(hwnd))
        headlessDisplays[hwnd] = w->display;
}

static ULONG HeadlessMessageBoxShown(HWND owner, PCSZ text, PCSZ title, ULONG style)
{
    ULONG answer;
    if (headlessAnswers.empty()) {
        answer = pmNullDriver.MessageBox(owner, text, title, style);
    } else {
        answer = headlessAnswers.front();
        headlessAnswers.erase(headlessAnswers.begin());
    }
    headlessBoxes.push_back(HeadlessMessageBox{owner, text, title, style, answer});
    return answer;
}

static void HeadlessShowHelp(HWND, const PmHelpView* view)
{
    headlessHelp.push_back(*view);
}

static void HeadlessHideHelp(HWND helpInstance)
{
    headlessEnded.push_back(helpInstance);
}

static BOOL HeadlessWaitInput(void)
{
    /* A signal raised by a test step is handled as a screen's wait would. */
    struct pollfd wake = {PmQueryWakeFd(), POLLIN, 0};
    if (wake.fd >= 0 && poll(&wake, 1, 0) > 0)
        PmInputWake();
    if (!headlessScript)
        return FALSE;
    /* The step may replace the script; it runs on a copy. */
    std::function<bool()> step = headlessScript;
    return step() ? TRUE : FALSE;
}

/* The frame decorations and the character cell are the null driver's. */
static const PmDriver headlessDriver = {
    .name = "headless",
    .GetScreenSize = HeadlessGetScreenSize,
    .CreateWindow = HeadlessCreateWindow,
    .DestroyWindow = HeadlessDestroyWindow,
    .UpdateWindow = HeadlessUpdateWindow,
    .MessageBox = HeadlessMessageBoxShown,
    .ShowHelp = HeadlessShowHelp,
    .HideHelp = HeadlessHideHelp,
    .WaitInput = HeadlessWaitInput,
};

const PmDriver* PmLoadDriver(void)
{
    return &headlessDriver;
}

/* ---- the test's side ---------------------------------------------------- */

void HeadlessSetScreenSize(LONG cx, LONG cy)
{
    headlessScreen = {cx, cy};
}

void HeadlessQueueAnswer(ULONG mbid)
{
    headlessAnswers.push_back(mbid);
}

const std::vector<HeadlessMessageBox>& HeadlessMessageBoxes(void)
{
    return headlessBoxes;
}

std::vector<std::string> HeadlessMessageTexts(void)
{
    std::vector<std::string> texts;
    for (const HeadlessMessageBox& box : headlessBoxes)
        texts.push_back(box.text);
    return texts;
}

void HeadlessClearMessageBoxes(void)
{
    headlessBoxes.clear();
}

void HeadlessSetScript(std::function<bool()> step)
{
    headlessScript = std::move(step);
}

void HeadlessPump(void)
{
    while (PmDispatchPending()) {
    }
}

/* The control of a dialog with that identifier and class, or NULLHANDLE. */
static HWND HeadlessControl(HWND dialog, ULONG idItem, const char* cls)
{
    const PmWindow* dlg = PmQueryWindow(dialog);
    if (!dlg || dlg->kind != PMWK_DIALOG)
        return NULLHANDLE;
    for (HWND child : dlg->children) {
        const PmWindow* w = PmQueryWindow(child);
        if (w && w->id == idItem && w->cls == cls)
            return child;
    }
    return NULLHANDLE;
}

BOOL HeadlessType(HWND dialog, ULONG idItem, const char* utf8)
{
    HWND field = HeadlessControl(dialog, idItem, WC_ENTRYFIELD);
    if (!field || !utf8 || !PmQueryInputAllowed(field))
        return FALSE;
    PmInputText(field, utf8);
    return TRUE;
}

BOOL HeadlessPress(HWND dialog, ULONG idButton)
{
    HWND button = HeadlessControl(dialog, idButton, WC_BUTTON);
    return button ? PmInputPushButton(button) : FALSE;
}

BOOL HeadlessKey(HWND hwnd, USHORT fs, USHORT key)
{
    return PmInputKey(hwnd, fs, key);
}

BOOL HeadlessClick2(HWND client, LONG x, LONG y)
{
    return PmInputButton2Click(client, x, y);
}

BOOL HeadlessMenu(HWND frame, USHORT idItem)
{
    return PmInputMenuCommand(frame, idItem);
}

BOOL HeadlessHighlightMenu(HWND frame, USHORT idItem)
{
    return PmInputMenuHighlight(frame, idItem);
}

BOOL HeadlessClose(HWND hwnd)
{
    return PmInputClose(hwnd);
}

BOOL HeadlessFollowLink(HWND helpInstance, USHORT panel)
{
    return PmInputHelpLink(helpInstance, panel);
}

HWND HeadlessActiveDialog(void)
{
    for (auto it = headlessWindows.rbegin(); it != headlessWindows.rend(); ++it) {
        const PmWindow* w = PmQueryWindow(*it);
        if (w && w->kind == PMWK_DIALOG && w->visible && !w->dismissed)
            return *it;
    }
    return NULLHANDLE;
}

const std::vector<PmDisplayItem>& HeadlessDisplayList(HWND hwnd)
{
    HeadlessUpdateWindow(hwnd);
    return headlessDisplays[hwnd];
}

const std::vector<PmHelpView>& HeadlessHelpShown(void)
{
    return headlessHelp;
}

const std::vector<HWND>& HeadlessEnded(void)
{
    return headlessEnded;
}
