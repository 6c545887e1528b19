// SPDX-License-Identifier: GPL-3.0-or-later
// The folders the benchmarks work in.
#pragma once

#include <string>

/* The absolute path of a named folder under the benchmark work folder:
   $VORLIX_BENCH_DIR, or bench-work in the directory the program started
   in. It should be on the disk the planner would use, since a save costs
   mostly its fsync calls. */
std::string BenchFolder(const char* name);

/* Makes folder an empty planner folder (an empty user list, nothing else)
   and makes it the current directory. */
bool MakePlannerFolder(const std::string& folder);
