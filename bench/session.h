// SPDX-License-Identifier: GPL-3.0-or-later
// A planner session for the benchmarks: the real program (VorlixMain) on the
// headless backend, in a planner folder of its own, driven as a user drives
// it. The benchmark body runs inside the session while the program waits for
// input, so every command it sends goes through the real window procedure.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pm/pm.h"

/* The user every session logs on as. */
#define BENCH_USER "bench"
#define BENCH_PASSWORD "s3cret"

/* One thing the user does while the program waits for input; false when
   the window or field it needs is not there. A step that opens a modal
   dialog must end there: the dialog's own loop calls the next step. */
typedef std::function<bool()> Step;
typedef std::vector<Step> Steps;

/* Starts the planner in the current directory, logs BENCH_USER on through
   the logon dialog, takes the steps one per wait for input, then lets the
   program end. False when the program failed or a step did. */
bool RunSession(const Steps& steps);

/* The two steps of the Go to date dialog: open it, then type and press OK. */
Steps GoToDate(const char* date);

/* What the user does inside a step; each returns false when the window or
   field it needs is not there. */
bool TypeNote(int slot, const char* text); /* button-2 click, type, OK */
bool OpenLogon(void);                      /* New: the logon dialog, typed in */
bool PressOk(void);                        /* OK of the dialog on top */

/* Sends a menu command to the client as its menu does, and waits for it. */
void Command(USHORT command);

/* Fills all thirteen rows with notes. */
bool FillPage(void);
