// SPDX-License-Identifier: GPL-3.0-or-later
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

/* The end of the session, where nobody can be asked: a changed page of
   the logged-on user goes to its own day's file and the user list to the
   startup file. A failure is told, but does not end the program itself. */
void PlannerSessionEnd(void);

/* Loads a modeless dialog of the program's own resources, owned by hwnd.
   The dialog of the same kind loaded before it has been dismissed and is
   never used again, so it is destroyed first; *previous keeps the new one. */
HWND LoadModelessDlg(HWND* previous, HWND hwnd, PFNWP proc, ULONG id);

/* Loads the logon dialog owned by hwnd, its fields limited to a user
   field's bytes; a non-empty userId is preset in the ID field, and the
   keyboard given to focusField (IDC_USERID: the ID selected, or
   IDC_PASSWORD). */
void OpenLogonDialog(HWND hwnd, const char* userId, ULONG focusField);

/* The window's title says whether somebody is logged on: while nobody is
   and no logon dialog asks for somebody, it says "not logged on". */
void ShowLogonState(void);

/* Sends the client window a paint, which redraws the whole page before it
   returns. */
void Repaint(HWND hwnd);

/* Posted to the client window when a file in the user's folder changed. */
#define WM_USERFOLDERCHANGED (WM_USER + 1)

/* Loads the page of the current date for the logged-on user and watches
   the user's folder, so that a change another program makes to the day
   on display reaches the page. */
void LoadPage(HWND hwnd);

/* A file in the user's folder changed: the page takes what another writer
   changed in its day and is repainted. */
void UserFolderChanged(HWND hwnd);
