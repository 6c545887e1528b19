// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's paint of a full page: the client's display list (the
// ruled lines, labels, heading and thirteen notes) painted into an
// offscreen image of the client's size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/workdir.h"
#include "daypage/slots.h"
#include "pm/core/driver.h"
#include "pm/qt/qttest.h"
#include "shell/mainwnd.h"
#include "state/ids.h"
#include "state/state.h"

namespace {

HWND Control(ULONG id)
{
    return WinWindowFromID(PmQueryModalWindow(), id);
}

/* The notes the page shows: the display list's black texts. */
int NotesShown(void)
{
    int notes = 0;
    for (const PmDisplayItem& item : PmQueryWindow(hwndClient)->display) {
        notes += item.op == PmDisplayItem::TEXT && item.color == CLR_BLACK && !item.text.empty();
    }
    return notes;
}

/* The user's actions in real Qt events: the logon of a new user (a note is
   taken only for someone logged on), a note typed in every row, then the
   benchmark. */
std::vector<std::function<bool()>> PaintSteps(benchmark::State& state)
{
    std::vector<std::function<bool()>> steps = {[]() {
        return QtTestTypeText(Control(IDC_USERID), "bench") &&
               QtTestTypeText(Control(IDC_PASSWORD), "s3cret") &&
               QtTestPressButton(Control(DID_OK));
    }};
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        steps.push_back([slot]() {
            LONG cx, cy;
            return QtTestWidgetSize(hwndClient, &cx, &cy) &&
                   QtTestRightClick(hwndClient, 120, cy - 1 - (20 * slot + 10));
        });
        steps.push_back([]() {
            return QtTestTypeText(Control(IDC_NOTETEXT),
                                  "Meeting with Jürgen about the €-budget, room 4") &&
                   QtTestPressButton(Control(DID_OK));
        });
    }
    steps.push_back([&state]() {
        if (NotesShown() != SLOT_COUNT) {
            return false;
        }
        for (auto _ : state) {
            if (!QtTestRender(hwndClient)) {
                return false;
            }
        }
        return true;
    });
    return steps;
}

void BM_QtPaint_FullPage(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!MakePlannerFolder(BenchFolder("paint"))) {
        state.SkipWithError("the planner folder could not be made");
        return;
    }
    std::vector<std::function<bool()>> steps = PaintSteps(state);
    size_t next = 0;
    bool failed = false;
    QtTestReset();
    /* A message box runs a loop of its own, which the idle hook never
       sees: each is answered at once, and any but the notice of the new
       user fails the session. */
    QtTestAnswerNextMessageBox(MBID_OK);
    QtTestSetIdleHook([&]() {
        if (failed || next == steps.size()) {
            return false;
        }
        failed = !steps[next++]();
        return !failed;
    });
    const int code = VorlixMain();
    const std::vector<std::string> boxes = QtTestMessageBoxTexts();
    if (boxes.size() > 1) {
        state.SkipWithError(("the planner showed a message box: " + boxes[1]).c_str());
    } else if (code != 0 || failed || next != steps.size()) {
        state.SkipWithError("the planner session failed");
    }
}
BENCHMARK(BM_QtPaint_FullPage)->Unit(benchmark::kMicrosecond);

} // namespace
