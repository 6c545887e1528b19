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

char* AllocUserField(const char* text)
{
    char* field = static_cast<char*>(calloc(USERFIELD_SIZE + 1, 1));
    if (field == nullptr) {
        return nullptr;
    }
    memcpy(field, text, Utf8Fit(text, USERFIELD_SIZE));
    return field;
}

void FreeUserField(char** field)
{
    if (*field == nullptr) {
        return;
    }
    // A password must not linger in freed memory.
    sodium_memzero(*field, USERFIELD_SIZE + 1);
    free(*field);
    *field = nullptr;
}
