/*
 * Shows the notice first, then leaves through exit, so atexit handlers still run.
 */
#include "storage/notice.h"

#include <cstdlib>

#include "shell/state.h"

void StorageFatal(const char* text)
{
    ShowNotice(text);
    exit(1);
}
