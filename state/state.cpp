// SPDX-License-Identifier: GPL-3.0-or-later
// The planner state, defined once for the whole program.
#include "state/state.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

#include "storage/pages/utf8.h"

/* Who is logged on and which file the page on display belongs to. */
char* UserID = nullptr;
char* Password = nullptr;
char* FileName = nullptr;
/* 1 after an accepted note, 0 after every load and every save. */
int Changed = 0;

/* The moment of window creation and the current date record. */
time_t lt = 0;
struct tm* ltime = nullptr;

/* Window handles, filled in by main and the client window. */
HAB hab = NULLHANDLE;
HMQ hmq = NULLHANDLE;
HWND hwndFrame = NULLHANDLE;
HWND hwndClient = NULLHANDLE;
HWND hwndHelpInstance = NULLHANDLE;
HDC hdcScreen = NULLHANDLE;
HPS hpsScreen = NULLHANDLE;
HWND hwndLogonDlg = NULLHANDLE;
HWND hwndNoteDlg = NULLHANDLE;

void ShowNotice(const char* text)
{
    WinMessageBox(HWND_DESKTOP, hwndClient, text, "", 0, MB_OK);
}

/* A field may hold a password: it lives in memory of its own that is
   locked (never written to swap) where the system allows, left out of
   any core dump, and wiped when it is freed. */
char* AllocUserField(const char* text)
{
    if (sodium_init() < 0) {
        return nullptr;
    }
    char* field = static_cast<char*>(sodium_malloc(USERFIELD_SIZE + 1));
    if (field == nullptr) {
        return nullptr;
    }
    memset(field, 0, USERFIELD_SIZE + 1);
    memcpy(field, text, Utf8Fit(text, USERFIELD_SIZE));
    return field;
}

void FreeUserField(char** field)
{
    if (*field == nullptr) {
        return;
    }
    sodium_free(*field);
    *field = nullptr;
}
