// SPDX-License-Identifier: GPL-3.0-or-later
// Identifiers of the planner's commands, dialogs, controls and resources.
// Menu items, accelerators, help tables and the commands agree on these.
#pragma once

/* The main window's menu, accelerator table and icon, and the frame. */
#define ID_RESOURCE 255

/* Submenus: they carry no command. */
#define IDM_FILE 600
#define IDM_OPTIONS 606
#define IDM_HELP 200

/* Commands. */
#define IDM_NEW 599
#define IDM_LOAD 601
#define IDM_SAVE 602
#define IDM_QUIT 604
#define IDM_ABOUT 605
#define IDM_PREVDAY 607
#define IDM_TODAY 608
#define IDM_NEXTDAY 609
#define IDM_NEXTMONTH 610
#define IDM_PREVMONTH 611
#define IDM_NEXTYEAR 612
#define IDM_PREVYEAR 613
#define IDM_GOTODATE 614
#define IDM_CLEARNOTE 615 /* Delete: the focus row's note */
#define IDM_UNDO 616      /* Ctrl+Z */
#define IDM_USINGHELP 201
#define IDM_HELPINDEX 203
#define IDM_GENERALHELP 503

/* Dialogs. */
#define IDD_ABOUT 400
#define IDD_DATAENTRY 700
#define IDD_CHANGEDATE 705
#define IDD_LOGON 707

/* Controls; each dialog has its own numbering. */
#define IDC_NOTETEXT 703
#define IDC_NOTEHOUR 704 /* the note dialog's line naming the row and the day */
#define IDC_DATETEXT 706
#define IDC_USERID 705
#define IDC_PASSWORD 706

/* Help table and subtable. */
#define ID_HELPTABLE 501
#define ID_HELPSUBTABLE 502
