// SPDX-License-Identifier: GPL-3.0-or-later
// The user folder that holds a full page for every day of the date window.
#pragma once

#include <string>
#include <vector>

/* BENCH_DAY_COUNT days run from 1 January 1995 to 31 December 2094. */
#define BENCH_DAY_COUNT 36525

/* When every page of the folder was last written: 2 January 2024,
   03:04:05 UTC. */
#define BENCH_PAGE_TIME 1704164645

/* The paths of the user files of BENCH_USER for every day of the window,
   in date order, relative to the planner folder. */
const std::vector<std::string>& EveryDayFile(void);

/* Makes folder a planner folder in which BENCH_USER is registered and has
   a full page on every day: the planner writes one page, which is copied
   to every other day. Done once per run; false when it failed. */
bool MakeFullFolder(const std::string& folder);
