// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the program's start, its client window procedure, and
// the assertion box for window-system objects that could not be created.
#pragma once

#include "pm/pm.h"

/* The program: initialises the window system, creates the main window,
   runs the message loop and releases everything. Returns the exit code. */
int VorlixMain(void);

/* The client window procedure. The program exports it under the name
   CLIENTWNDPROC, of which ClientWndProc is an alias. */
extern "C" MRESULT EXPENTRY CLIENTWNDPROC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Reports a failed creation; No ends the program with exit code 1. */
void AssertBox(int line, const char* expression);

extern QMSG qmsg;
extern HELPINIT hmiHelpData;
