// SPDX-License-Identifier: GPL-3.0-or-later
// The help manager: help instances created from an initialization record,
// associated with a frame window, driven by HM_* messages and by the F1 help
// request, showing panels of a help library.
#pragma once

#include "pm/pmtypes.h"

#define HM_DISPLAY_HELP 0x0222
#define HM_HELP_CONTENTS 0x022b

/* Kinds of the first parameter of HM_DISPLAY_HELP, in the second one. */
#define HM_RESOURCEID 0
#define HM_PANELNAME 1

/* fShowPanelId of the initialization record. */
#define CMIC_HIDE_PANEL_ID 0x0000
#define CMIC_SHOW_PANEL_ID 0x0001

/* A help table resource given where a pointer is expected: the high word
   0xFFFF, the resource identifier in the low word. */
#define PMHELPTABLE_FROM_ID(id) ((PHELPTABLE)(uintptr_t)(0xffff0000u | (USHORT)(id)))

/* Help table resource: entries up to one whose idAppWindow is 0. */
typedef struct HELPTABLE {
    USHORT idAppWindow; /* identifier of an application window (frame) */
    USHORT idSubTable;  /* help subtable resource of that window */
    USHORT idExtPanel;  /* its extended help panel */
} HELPTABLE, *PHELPTABLE;

/* Help subtable resource: pairs of item and help panel, up to an item 0. */
typedef struct HELPSUBTABLE {
    USHORT idItem;
    USHORT idPanel;
} HELPSUBTABLE;

typedef struct HELPINIT {
    ULONG cb;
    ULONG ulReturnCode;
    PSZ pszTutorialName;
    PHELPTABLE phtHelpTable;
    HMODULE hmodHelpTableModule;
    HMODULE hmodAccelActionBarModule;
    ULONG idAccelTable;
    ULONG idActionBar;
    PSZ pszHelpWindowTitle;
    ULONG fShowPanelId;
    PSZ pszHelpLibraryName;
} HELPINIT, *PHELPINIT;

/* Result codes stored in ulReturnCode. */
#define HMERR_NO_ERROR 0
#define HMERR_LOAD_DLL 0x1001
#define HMERR_OPEN_LIB_FILE 0x1002
#define HMERR_INVALID_LIB_FILE 0x1003
#define HMERR_NO_HELP_TABLE 0x1004

/* Results of HM_DISPLAY_HELP and HM_HELP_CONTENTS besides 0 for done: the
   instance has no library (the code stored at its creation), or the library
   has no such panel. */
#define HMERR_PANEL_NOT_FOUND 0x1005

HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinitHMInitStructure);
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp);
BOOL WinDestroyHelpInstance(HWND hwndHelpInstance);
