// The planner's start-up and its menu and accelerator commands.
#pragma once

#include "pm/pm.h"

/* The steps of the planner's start-up that follow the creation of the
   presentation space: the time, the current date, the empty page, the user
   list and the first logon dialog. */
void PlannerStartup(HWND hwnd);

/* Carries out one command; an identifier that names no command does
   nothing. Every command answers 0. */
MRESULT PlannerCommand(HWND hwnd, USHORT command);

/* Sends the client window a paint, which redraws the whole page before it
   returns. */
void Repaint(HWND hwnd);
