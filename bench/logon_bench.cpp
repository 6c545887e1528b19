// SPDX-License-Identifier: GPL-3.0-or-later
// The logon check of a registered user through the logon dialog's OK
// button (hash, comparison, user folder, notice, the day's page loaded and
// painted), beside one bare argon2id hash with the planner's limits.
#include <benchmark/benchmark.h>

#include <sodium.h>

#include <cstring>

#include "bench/session.h"
#include "bench/workdir.h"
#include "pm/headless/headless.h"

namespace {

bool LogOnAgain(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessClearMessageBoxes();
        bool open = OpenLogon();
        state.ResumeTiming();
        if (!open || !PressOk()) {
            return false;
        }
    }
    return true;
}

void BM_Logon_Check(benchmark::State& state)
{
    Steps steps = {[&state]() { return LogOnAgain(state); }};
    if (!MakePlannerFolder(BenchFolder("logon")) || !RunSession(steps)) {
        state.SkipWithError("the planner session failed");
    }
}
BENCHMARK(BM_Logon_Check)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Logon_BareHash(benchmark::State& state)
{
    if (sodium_init() < 0) {
        state.SkipWithError("libsodium did not start");
        return;
    }
    unsigned char salt[crypto_pwhash_SALTBYTES] = {1};
    unsigned char hash[16];
    const char password[] = BENCH_PASSWORD;
    for (auto _ : state) {
        if (crypto_pwhash(hash, sizeof hash, password, strlen(password), salt, 2ULL, 67108864UL,
                          crypto_pwhash_ALG_ARGON2ID13) != 0) {
            state.SkipWithError("the hash failed");
            break;
        }
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_Logon_BareHash)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
