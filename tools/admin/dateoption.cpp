// SPDX-License-Identifier: GPL-3.0-or-later
// A date option of a command. It lives with the commands, apart from the
// dates of the iCalendar library, because its messages are the tool's.
#include "tools/admin/admin.h"
#include "tools/admin/dates.h"

int ReadDateOption(const char* option, const char* value, struct tm* date)
{
    if (value == nullptr) {
        return AdminUsageError("%s needs a date MM/DD/YY", option);
    }
    if (!ReadWindowDate(value, date)) {
        return AdminUsageError("%s: no date MM/DD/YY of 1995-2094: '%s'", option, value);
    }
    return ADMIN_OK;
}
