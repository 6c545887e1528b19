// SPDX-License-Identifier: GPL-3.0-or-later
// The help manager: help instances, their library, the help table, and the
// panels they show through the backend.
#include <climits>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "pm/core/core.h"
#include "pm/pmhelp.h"

/* The installed data folder, from the program's folder: a tree installed
   under any prefix, or moved as a whole, finds its help. */
#ifndef PM_HELP_DATADIR_FROM_BINDIR
#define PM_HELP_DATADIR_FROM_BINDIR "../share/vorlix"
#endif

std::string PmProgramFolder(void)
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return "";
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

/* Reads the library from the first place that has it: the current
   directory, the program's folder (a build tree), the installed data folder
   beside it. Returns an HMERR_* code. */
static ULONG PmLoadHelpLibrary(const std::string& name, PmHelpLibrary* library)
{
    if (name.empty())
        return HMERR_OPEN_LIB_FILE;
    std::vector<std::string> places;
    if (name[0] == '/') {
        places.push_back(name);
    } else {
        places.push_back(name);
        std::string folder = PmProgramFolder();
        if (!folder.empty()) {
            places.push_back(folder + "/" + name);
            places.push_back(folder + "/" PM_HELP_DATADIR_FROM_BINDIR "/" + name);
        }
    }
    for (const std::string& place : places) {
        std::ifstream in(place, std::ios::binary);
        if (!in)
            continue;
        in.seekg(0, std::ios::end);
        std::streamoff size = in.tellg();
        if (size < 0 || size > PM_HELP_LIBRARY_MAX_BYTES)
            return HMERR_INVALID_LIB_FILE;
        in.seekg(0);
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad())
            return HMERR_OPEN_LIB_FILE;
        return PmParseHelpLibrary(text.str(), library) ? HMERR_NO_ERROR : HMERR_INVALID_LIB_FILE;
    }
    return HMERR_OPEN_LIB_FILE;
}

static PmHelpInstance* PmFindHelpInstance(HWND hwnd)
{
    auto found = pmHelpInstances.find(hwnd);
    return found == pmHelpInstances.end() ? nullptr : &found->second;
}

/* Shows one panel, or the contents for panel 0; false when the library
   does not have it. */
static bool PmShowHelpPanel(HWND help, USHORT panel)
{
    PmHelpInstance* instance = PmFindHelpInstance(help);
    if (!instance || !instance->haveLibrary)
        return false;
    const PmHelpLibrary& lib = instance->library;
    PmHelpView view;
    view.windowTitle = instance->windowTitle;
    view.panel = panel;
    if (panel == 0) {
        view.title = "Contents";
        std::vector<USHORT> list = lib.contents;
        if (list.empty())
            for (const auto& [n, p] : lib.panels)
                list.push_back(n);
        for (USHORT n : list)
            view.paragraphs.push_back({PmHelpRun{lib.panels.at(n).title, n, false}});
    } else {
        auto found = lib.panels.find(panel);
        if (found == lib.panels.end())
            return false;
        view.title = instance->showPanelId ? std::to_string(panel) + " " + found->second.title
                                           : found->second.title;
        view.paragraphs = found->second.paragraphs;
    }
    PmDriverGet()->ShowHelp(help, &view);
    return true;
}

static MRESULT EXPENTRY PmHelpInstanceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PmHelpInstance* instance = PmFindHelpInstance(hwnd);
    if (!instance)
        return 0;
    if (!instance->haveLibrary && (msg == HM_DISPLAY_HELP || msg == HM_HELP_CONTENTS))
        return MRFROMLONG(HMERR_OPEN_LIB_FILE);
    switch (msg) {
    case HM_DISPLAY_HELP: {
        if (SHORT1FROMMP(mp2) != HM_RESOURCEID)
            return MRFROMLONG(HMERR_PANEL_NOT_FOUND);
        USHORT panel = SHORT1FROMMP(mp1);
        if (panel == 0)
            panel = instance->library.usingHelp;
        return MRFROMLONG(panel && PmShowHelpPanel(hwnd, panel) ? 0 : HMERR_PANEL_NOT_FOUND);
    }
    case HM_HELP_CONTENTS:
        return MRFROMLONG(PmShowHelpPanel(hwnd, 0) ? 0 : HMERR_PANEL_NOT_FOUND);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

/* The help table of the initialization record: a pointer, or a resource
   given as PMHELPTABLE_FROM_ID. */
static const HELPTABLE* PmResolveHelpTable(const HELPINIT* init)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(init->phtHelpTable);
    if ((value & ~static_cast<uintptr_t>(0xffff)) == 0xffff0000u)
        return static_cast<const HELPTABLE*>(
            PmFindResource(init->hmodHelpTableModule, RT_HELPTABLE, static_cast<USHORT>(value)));
    return init->phtHelpTable;
}

HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinitHMInitStructure)
{
    if (!pmHab || hab != pmHab)
        return PmFail(PMERR_INVALID_HAB, (HWND)NULLHANDLE);
    PHELPINIT init = phinitHMInitStructure;
    if (!init || init->cb < sizeof(HELPINIT))
        return PmFail(PMERR_INVALID_PARAMETER, (HWND)NULLHANDLE);
    PmWindowRec* rec = PmAddWindow(PMWK_OBJECT, NULLHANDLE);
    rec->pub.cls = "#help";
    rec->pub.proc = PmHelpInstanceProc;
    PmHelpInstance& instance = pmHelpInstances[rec->pub.hwnd];
    instance.windowTitle = init->pszHelpWindowTitle ? init->pszHelpWindowTitle : "";
    instance.showPanelId = init->fShowPanelId == CMIC_SHOW_PANEL_ID;
    instance.tableModule = init->hmodHelpTableModule;
    instance.table = PmResolveHelpTable(init);
    ULONG code = PmLoadHelpLibrary(init->pszHelpLibraryName ? init->pszHelpLibraryName : "",
                                   &instance.library);
    instance.haveLibrary = code == HMERR_NO_ERROR;
    if (code == HMERR_NO_ERROR && init->phtHelpTable && !instance.table)
        code = HMERR_NO_HELP_TABLE;
    init->ulReturnCode = code;
    return rec->pub.hwnd;
}

BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp)
{
    if (hwndHelpInstance && !PmFindHelpInstance(hwndHelpInstance))
        return PmFail(PMERR_INVALID_HWND, FALSE);
    PmWindowRec* app = PmFindWindow(hwndApp);
    if (!app || (app->pub.kind != PMWK_FRAME && app->pub.kind != PMWK_DIALOG))
        return PmFail(PMERR_INVALID_HWND, FALSE);
    app->helpInstance = hwndHelpInstance;
    return TRUE;
}

BOOL WinDestroyHelpInstance(HWND hwndHelpInstance)
{
    if (!PmFindHelpInstance(hwndHelpInstance))
        return PmFail(PMERR_INVALID_HWND, FALSE);
    PmDriverGet()->HideHelp(hwndHelpInstance);
    pmHelpInstances.erase(hwndHelpInstance);
    return WinDestroyWindow(hwndHelpInstance);
}

void PmForgetHelpWindow(HWND hwnd)
{
    for (auto& [handle, rec] : pmWindows)
        if (rec->helpInstance == hwnd)
            rec->helpInstance = NULLHANDLE;
}

/* The panel that the help table gives a window: that of its highlighted
   menu item from the window's subtable, else its extended help panel; 0
   when the table has no entry for the window. */
static USHORT PmHelpPanelOf(const PmHelpInstance& instance, const PmWindowRec* app)
{
    for (const HELPTABLE* entry = instance.table; entry && entry->idAppWindow; ++entry) {
        if (entry->idAppWindow != app->pub.id)
            continue;
        const HELPSUBTABLE* sub = static_cast<const HELPSUBTABLE*>(
            PmFindResource(instance.tableModule, RT_HELPSUBTABLE, entry->idSubTable));
        for (; app->menuHighlight && sub && sub->idItem; ++sub)
            if (sub->idItem == app->menuHighlight)
                return sub->idPanel;
        return entry->idExtPanel;
    }
    return 0;
}

bool PmHelpRequest(HWND hwnd)
{
    /* The request goes up from the window to its frame or dialog, then
       along the owners, to the first one that has a help instance and an
       entry in its help table. */
    for (PmWindowRec* app = PmTopWindow(hwnd); app; app = PmTopWindow(app->pub.owner)) {
        PmHelpInstance* instance = PmFindHelpInstance(app->helpInstance);
        USHORT panel = instance ? PmHelpPanelOf(*instance, app) : 0;
        if (panel)
            return PmShowHelpPanel(app->helpInstance, panel);
    }
    return false;
}

BOOL PmInputHelpLink(HWND helpInstance, USHORT panel)
{
    if (!PmFindHelpInstance(helpInstance) || pmMessageBoxDepth > 0)
        return FALSE;
    return PmShowHelpPanel(helpInstance, panel) ? TRUE : FALSE;
}
