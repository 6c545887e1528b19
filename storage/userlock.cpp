// SPDX-License-Identifier: GPL-3.0-or-later
// The lock on the logged-on user's folder.
#include "storage/userlock.h"

#include "storage/userfile.h"

void NoteUserFolder(void)
{
    MarkPages(UserPageStore());
}

int LockUserFolder(void)
{
    return LockPages(UserPageStore());
}

void UnlockUserFolder(void)
{
    UnlockPages(UserPageStore());
}
