// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing of a full page (thirteen notes, the hour labels, the ruled
// lines and the heading) into the client's display list.
#include <benchmark/benchmark.h>

#include "bench/session.h"
#include "bench/workdir.h"
#include "daypage/drawing.h"
#include "state/state.h"

namespace {

bool Draw(benchmark::State& state)
{
    RECTL rect;
    WinQueryWindowRect(hwndClient, &rect);
    for (auto _ : state) {
        GpiErase(hpsScreen);
        DrawNoteBook(hpsScreen, rect);
    }
    return true;
}

void BM_DrawNoteBook_FullPage(benchmark::State& state)
{
    Steps steps = {[]() { return FillPage(); }, [&state]() { return Draw(state); }};
    if (!MakePlannerFolder(BenchFolder("draw")) || !RunSession(steps)) {
        state.SkipWithError("the planner session failed");
    }
}
BENCHMARK(BM_DrawNoteBook_FullPage)->Unit(benchmark::kMicrosecond);

} // namespace
