#include "storage/notice.h"

#include <cstdlib>

#include "shell/state.h"

void StorageNotice(const char* text)
{
    WinMessageBox(HWND_DESKTOP, hwndClient, text, "", 0, MB_OK);
}

void StorageFatal(const char* text)
{
    StorageNotice(text);
    exit(1);
}
