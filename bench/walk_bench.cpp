// SPDX-License-Identifier: GPL-3.0-or-later
// The walk through every day of the window, forward and back, with a full
// page stored on every day: 73,048 unchanged day steps through the client's
// window procedure, each a load and a repaint, beside the bare reads of the
// same files in the same order.
#include <benchmark/benchmark.h>

#include "bench/everyday.h"
#include "bench/posix_floor.h"
#include "bench/session.h"
#include "bench/workdir.h"
#include "state/ids.h"
#include "storage/userfile.h"

namespace {

#define WALK_STEPS (2 * (BENCH_DAY_COUNT - 1))

bool Walk(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 1; i < BENCH_DAY_COUNT; i++) {
            Command(IDM_NEXTDAY);
        }
        for (int i = 1; i < BENCH_DAY_COUNT; i++) {
            Command(IDM_PREVDAY);
        }
    }
    state.SetItemsProcessed(state.iterations() * WALK_STEPS);
    return true;
}

void BM_Walk_EveryDay(benchmark::State& state)
{
    Steps steps = GoToDate("1/1/95");
    steps.push_back([&state]() { return Walk(state); });
    if (!MakeFullFolder(BenchFolder("full")) || !RunSession(steps)) {
        state.SkipWithError("the planner session failed");
    }
}
BENCHMARK(BM_Walk_EveryDay)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Walk_Floor(benchmark::State& state)
{
    const std::vector<std::string>& files = EveryDayFile();
    unsigned char page[USERFILE_SIZE];
    if (!MakeFullFolder(BenchFolder("full"))) {
        state.SkipWithError("the folder could not be made");
        return;
    }
    for (auto _ : state) {
        bool ok = true;
        for (size_t i = 1; i < files.size(); i++) {
            ok = FloorRead(files[i].c_str(), page, sizeof page) && ok;
        }
        for (size_t i = files.size() - 1; i-- > 0;) {
            ok = FloorRead(files[i].c_str(), page, sizeof page) && ok;
        }
        if (!ok) {
            state.SkipWithError("a file could not be read");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * WALK_STEPS);
}
BENCHMARK(BM_Walk_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
