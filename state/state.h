// SPDX-License-Identifier: GPL-3.0-or-later
// The planner state: who is logged on, which user file the page on display
// belongs to, whether the page holds notes not yet saved, when the program
// started, and the window handles. These are program-wide variables that
// live for the whole run; every subsystem reads them from here.
#pragma once

#include <ctime>

#include "pm/pm.h"

/* Logged out means UserID, Password and FileName are all null. Logged on
   means UserID and Password hold what the logon check accepted and
   FileName names the user file of the current date. The two strings of the
   user are heap buffers of USERFIELD_SIZE + 1 bytes: up to eight bytes of
   text, then zero bytes, so an eight-byte value is still terminated. */
#define USERFIELD_SIZE 8

extern char* UserID;
extern char* Password;
extern char* FileName;
extern int Changed;

extern time_t lt;        /* the moment the main window was created, or Today chosen */
extern struct tm* ltime; /* the current date record (see calendar.h) */

extern HAB hab;
extern HMQ hmq;
extern HWND hwndFrame;
extern HWND hwndClient;
extern HWND hwndHelpInstance;
extern HDC hdcScreen;
extern HPS hpsScreen;
/* The last logon and note entry dialogs, dismissed or still open. */
extern HWND hwndLogonDlg;
extern HWND hwndNoteDlg;

/* The notice box of every subsystem: the text in a message box owned by
   the client window, with an empty title and an OK button. */
void ShowNotice(const char* text);

/* Allocates a user field and fills it from text: at most eight bytes that
   end on a whole UTF-8 character, then zero bytes. */
char* AllocUserField(const char* text);

/* Wipes a user field (it may hold a password) and releases it; null is
   allowed. The pointer is set to null. */
void FreeUserField(char** field);
