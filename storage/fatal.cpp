// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/fatal.h"

#include <cstdlib>

#include "state/state.h"

// Shows the message before ending the process, because exit never returns.
void StorageFatal(const char* text)
{
    ShowNotice(text);
    exit(1);
}
