// SPDX-License-Identifier: GPL-3.0-or-later
// The day step with a changed page, the path a user waits for most: Next
// Day (or Previous Day) after a note was typed saves the page, clears it,
// loads the next day and repaints. It is measured through the client's
// window procedure in an empty user folder and in one holding a page for
// every day of the window, beside its floor in bare POSIX calls.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/everyday.h"
#include "bench/posix_floor.h"
#include "bench/session.h"
#include "bench/workdir.h"
#include "state/ids.h"
#include "storage/userfile.h"

namespace {

/* The steps go forward and back between two days, so after the first two
   every save replaces a file and every load reads one, as on a day the
   user had planned before. */
bool StepWithChangedPage(benchmark::State& state)
{
    USHORT command = IDM_NEXTDAY;
    for (auto _ : state) {
        state.PauseTiming();
        bool typed = TypeNote(10, "Call the garage");
        state.ResumeTiming();
        if (!typed) {
            return false;
        }
        Command(command);
        command = command == IDM_NEXTDAY ? IDM_PREVDAY : IDM_NEXTDAY;
    }
    return true;
}

void RunStep(benchmark::State& state, bool ready)
{
    if (!ready || !RunSession({[&state]() { return StepWithChangedPage(state); }})) {
        state.SkipWithError("the planner session failed");
    }
}

void BM_DayStep_EmptyFolder(benchmark::State& state)
{
    RunStep(state, MakePlannerFolder(BenchFolder("step-empty")));
}
BENCHMARK(BM_DayStep_EmptyFolder)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DayStep_EveryDayStored(benchmark::State& state)
{
    RunStep(state, MakeFullFolder(BenchFolder("full")));
}
BENCHMARK(BM_DayStep_EveryDayStored)->Unit(benchmark::kMicrosecond)->UseRealTime();

/* The same work with nothing around it: one atomic replacement of a
   1,820-byte file and one read of another. */
void BM_DayStep_Floor(benchmark::State& state)
{
    unsigned char page[USERFILE_SIZE];
    memset(page, 'x', sizeof page);
    const char* files[2] = {"a.dat", "b.dat"};
    if (!MakePlannerFolder(BenchFolder("step-floor")) ||
        !FloorWriteAtomic(files[0], page, sizeof page) ||
        !FloorWriteAtomic(files[1], page, sizeof page)) {
        state.SkipWithError("the floor folder could not be made");
        return;
    }
    int current = 0;
    for (auto _ : state) {
        if (!FloorWriteAtomic(files[current], page, sizeof page) ||
            !FloorRead(files[1 - current], page, sizeof page)) {
            state.SkipWithError("a floor call failed");
            break;
        }
        current = 1 - current;
    }
}
BENCHMARK(BM_DayStep_Floor)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
