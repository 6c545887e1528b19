// SPDX-License-Identifier: GPL-3.0-or-later
// Resources of modules, bound by the program from its compiled-in tables.
#include "pm/core/core.h"

BOOL WinSetModuleResources(HMODULE hmod, const RESOURCE* table, ULONG count)
{
    if (count > 0 && !table)
        return PmFail(PMERR_INVALID_PARAMETER, FALSE);
    // Setting a module again replaces its entry. Only the pointer is stored, so the table must
    // outlive the lookups.
    pmModules[hmod] = PmModule{table, count};
    return TRUE;
}

const void* PmFindResource(HMODULE hmod, USHORT type, USHORT id)
{
    auto found = pmModules.find(hmod);
    if (found == pmModules.end())
        return nullptr;
    // The first entry that matches both type and identifier wins; a later duplicate is not
    // reached.
    for (ULONG i = 0; i < found->second.count; ++i) {
        const RESOURCE& res = found->second.table[i];
        if (res.type == type && res.id == id)
            return res.data;
    }
    return nullptr;
}
