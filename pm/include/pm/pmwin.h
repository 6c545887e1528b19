// SPDX-License-Identifier: GPL-3.0-or-later
// Window services: anchor block, message queue, windows and classes,
// dialogs from templates, menus, accelerators, message boxes and painting.
// Values that the planner's design fixes are used as given; the others are
// this layer's own.
#pragma once

#include "pm/pmtypes.h"

/* ---- special windows ---------------------------------------------------- */

#define HWND_DESKTOP ((HWND)1)

/* ---- messages ----------------------------------------------------------- */

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_SIZE 0x0007
#define WM_COMMAND 0x0020
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_SETICON 0x0026
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002a
#define WM_INITDLG 0x003b
/* The session ends (a signal, a lost terminal or display): sent to every
   client window before the program goes; no message box can be shown any
   more, so the window saves what it must without asking. */
#define WM_SAVEAPPLICATION 0x003e
#define WM_CHAR 0x007a
#define WM_BUTTON2CLICK 0x0416
/* The first message number a program may give a meaning of its own. */
#define WM_USER 0x1000

/* Selects the text of an entry field from the byte offset in the low word
   of mp1 to the one in its high word (both cut to the text and to whole
   characters); typing then replaces what is selected. */
#define EM_SETSEL 0x0142
#define EM_SETTEXTLIMIT 0x0143

/* Sources of a WM_COMMAND, in the low word of mp2. */
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 0

/* ---- dialog results and standard button identifiers --------------------- */

#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xffff

/* ---- window styles (high bits common to every window class) ------------- */

#define WS_VISIBLE 0x80000000u
#define WS_DISABLED 0x40000000u
#define WS_CLIPCHILDREN 0x20000000u
#define WS_CLIPSIBLINGS 0x10000000u
#define WS_PARENTCLIP 0x08000000u
#define WS_SAVEBITS 0x04000000u
#define WS_SYNCPAINT 0x02000000u
#define WS_GROUP 0x00010000u
#define WS_TABSTOP 0x00020000u

/* Class styles. */
#define CS_MOVENOTIFY 0x00000001u
#define CS_SIZEREDRAW 0x00000004u
#define CS_HITTEST 0x00000008u

/* ---- frame creation flags and frame styles ------------------------------ */

#define FCF_TITLEBAR 0x00000001u
#define FCF_SYSMENU 0x00000002u
#define FCF_MENU 0x00000004u
#define FCF_SIZEBORDER 0x00000008u
#define FCF_MINBUTTON 0x00000010u
#define FCF_MAXBUTTON 0x00000020u
#define FCF_MINMAX (FCF_MINBUTTON | FCF_MAXBUTTON)
#define FCF_VERTSCROLL 0x00000040u
#define FCF_HORZSCROLL 0x00000080u
#define FCF_DLGBORDER 0x00000100u
#define FCF_BORDER 0x00000200u
#define FCF_SHELLPOSITION 0x00000400u
#define FCF_TASKLIST 0x00000800u
#define FCF_NOBYTEALIGN 0x00001000u
#define FCF_NOMOVEWITHOWNER 0x00002000u
#define FCF_ICON 0x00004000u
#define FCF_ACCELTABLE 0x00008000u

#define FS_ICON 0x00000001u
#define FS_ACCELTABLE 0x00000002u
#define FS_SHELLPOSITION 0x00000004u
#define FS_TASKLIST 0x00000008u
#define FS_NOBYTEALIGN 0x00000010u
#define FS_NOMOVEWITHOWNER 0x00000020u
#define FS_SYSMODAL 0x00000040u
#define FS_DLGBORDER 0x00000080u
#define FS_BORDER 0x00000100u
#define FS_SCREENALIGN 0x00000200u
#define FS_MOUSEALIGN 0x00000400u
#define FS_SIZEBORDER 0x00000800u

/* ---- window classes of the controls ------------------------------------- */

#define WC_FRAME ((PCSZ) "#1")
#define WC_BUTTON ((PCSZ) "#3")
#define WC_STATIC ((PCSZ) "#5")
#define WC_ENTRYFIELD ((PCSZ) "#6")
#define WC_TITLEBAR ((PCSZ) "#9")
#define WC_MENU ((PCSZ) "#4")

/* Static control styles. */
#define SS_TEXT 0x0001u
#define SS_GROUPBOX 0x0002u
#define SS_ICON 0x0003u
#define SS_BITMAP 0x0004u

/* Text alignment of static texts, in the low bits beside SS_TEXT. */
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0100u
#define DT_RIGHT 0x0200u
#define DT_TOP 0x0000u
#define DT_VCENTER 0x0400u
#define DT_BOTTOM 0x0800u

/* Push button styles. */
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFAULT 0x0400u

/* Entry field styles. */
#define ES_LEFT 0x0000u
#define ES_AUTOSCROLL 0x0004u
#define ES_MARGIN 0x0008u
#define ES_UNREADABLE 0x0080u

/* An entry field accepts this many bytes until EM_SETTEXTLIMIT says
   otherwise. */
#define ENTRYFIELD_DEFAULT_LIMIT 32

/* ---- message boxes ------------------------------------------------------ */

#define MB_OK 0x0000u
#define MB_OKCANCEL 0x0001u
#define MB_YESNO 0x0004u

#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_YES 6
#define MBID_NO 7
#define MBID_ERROR 0xffff

/* ---- window positioning ------------------------------------------------- */

#define SWP_SIZE 0x0001u
#define SWP_MOVE 0x0002u
#define SWP_ZORDER 0x0004u
#define SWP_SHOW 0x0008u
#define SWP_HIDE 0x0010u

/* ---- system pointers ---------------------------------------------------- */

#define SPTR_ARROW 1
#define SPTR_APPICON 12

/* ---- errors reported by WinGetLastError --------------------------------- */

#define PMERR_OK 0x0000u
#define PMERR_INVALID_HWND 0x1001u
#define PMERR_INVALID_HAB 0x1002u
#define PMERR_INVALID_PARAMETER 0x1003u
#define PMERR_RESOURCE_NOT_FOUND 0x1004u
#define PMERR_NOT_IN_A_PM_SESSION 0x1005u
#define PMERR_INVALID_HPS 0x1006u

/* ---- resources ---------------------------------------------------------- */

/* Resource types. The program binds its compiled-in resources to its own
   module (0) with WinSetModuleResources before it creates any window. */
#define RT_POINTER 1
#define RT_MENU 4
#define RT_DIALOG 5
#define RT_ACCELTABLE 8
#define RT_HELPTABLE 18
#define RT_HELPSUBTABLE 19

typedef struct RESOURCE {
    USHORT type;
    USHORT id;
    const void* data; /* the template of that type, below */
} RESOURCE;

/* Menu items. */
#define MIS_TEXT 0x0001u
#define MIS_SUBMENU 0x0010u
#define MIS_SEPARATOR 0x0004u
#define MIA_DISABLED 0x4000u
#define MIA_CHECKED 0x2000u
#define MIT_NONE ((USHORT)0xffff)

struct MENUTEMPLATE;
typedef struct MENUITEMTEMPLATE {
    USHORT style;                       /* MIS_* */
    USHORT attr;                        /* MIA_* */
    USHORT id;                          /* command identifier; 0xffff for a separator */
    PCSZ text;                          /* "~" marks the mnemonic letter; null for a separator */
    const struct MENUTEMPLATE* submenu; /* for MIS_SUBMENU */
} MENUITEMTEMPLATE;

typedef struct MENUTEMPLATE {
    USHORT codepage;
    USHORT count;
    const MENUITEMTEMPLATE* items;
} MENUTEMPLATE;

/* Accelerators. */
#define AF_CHAR 0x0001u
#define AF_VIRTUALKEY 0x0002u
#define AF_SCANCODE 0x0004u
#define AF_SHIFT 0x0008u
#define AF_CONTROL 0x0010u
#define AF_ALT 0x0020u
#define AF_LONEKEY 0x0040u
#define AF_SYSCOMMAND 0x0100u
#define AF_HELP 0x0200u

/* Virtual keys. */
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_NEWLINE 0x08
#define VK_ESC 0x0f
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_HOME 0x14
#define VK_ENTER 0x1e
#define VK_DELETE 0x1b
#define VK_UP 0x16
#define VK_DOWN 0x18
#define VK_LEFT 0x15
#define VK_RIGHT 0x17
#define VK_F1 0x20
#define VK_F10 0x29

typedef struct ACCEL {
    USHORT fs;  /* AF_* */
    USHORT key; /* a character for AF_CHAR, a VK_* for AF_VIRTUALKEY */
    USHORT cmd;
} ACCEL;

typedef struct ACCELTABLE {
    USHORT codepage;
    USHORT count;
    const ACCEL* aaccel;
} ACCELTABLE;

/* Dialog templates: positions and sizes in dialog units, a dialog's from the
   lower left corner of its parent, a control's from that of its dialog.
   Controls are created in template order, which is also the Tab order. */
typedef struct DLGITEMTEMPLATE {
    PCSZ cls;  /* WC_* */
    PCSZ text; /* for SS_ICON: "#n", the pointer resource n */
    SHORT id;  /* -1 for static texts */
    ULONG style;
    SHORT x, y, cx, cy;
} DLGITEMTEMPLATE;

typedef struct DLGTEMPLATE {
    USHORT id;   /* identifier of the dialog frame */
    PCSZ title;  /* null or "" for none */
    ULONG fcf;   /* frame creation flags */
    ULONG fs;    /* frame styles FS_* */
    ULONG style; /* window styles WS_* */
    SHORT x, y, cx, cy;
    USHORT codepage;
    USHORT count;
    const DLGITEMTEMPLATE* items;
} DLGTEMPLATE;

/* Pointers and icons: 4 bits a pel with a 16-entry palette, rows from the
   top, and a mask of one bit a pel (1 = transparent), rows from the top. */
typedef struct ICONTEMPLATE {
    USHORT cx, cy;
    USHORT xHotspot, yHotspot;
    ULONG palette[16]; /* 0x00RRGGBB */
    const BYTE* pels;  /* cx * cy / 2 bytes, high nibble first */
    const BYTE* mask;  /* cx * cy / 8 bytes, high bit first */
} ICONTEMPLATE;

BOOL WinSetModuleResources(HMODULE hmod, const RESOURCE* table, ULONG count);

/* ---- message records ---------------------------------------------------- */

typedef struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
} QMSG, *PQMSG;

/* ---- anchor block and message queue ------------------------------------- */

HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
ERRORID WinGetLastError(HAB hab);

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Posts msg to hwnd, the watch in mp1, after a file in the folder was
   written and closed, renamed into or out of it, or removed; the changes
   noticed at one wake-up make one message. The wait for input wakes for
   it as it does for a signal, so an idle program spends nothing on the
   watch. Returns the watch, or 0 when the folder cannot be watched. */
ULONG WinWatchFolder(HWND hwnd, PCSZ pszFolder, ULONG msg);

/* Ends a watch; a message already posted for it still arrives. */
BOOL WinEndWatch(ULONG watch);

/* ---- windows and classes ------------------------------------------------ */

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, ULONG* pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
/* Gives the keyboard to a control of a dialog: what is typed next goes to
   it, as after a Tab to it. FALSE for a window that is no dialog's
   control. */
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);

/* The cursor: where the keyboard works in the window that has it. On a
   ruled page it is the focus row, across the window. FALSE when no window
   has one. */
typedef struct CURSORINFO {
    HWND hwnd;
    LONG x, y, cx, cy;
    ULONG fs;
    RECTL rclClip;
} CURSORINFO, *PCURSORINFO;
BOOL WinQueryCursorInfo(HWND hwndDesktop, PCURSORINFO pcsri);

/* ---- dialogs ------------------------------------------------------------ */

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
ULONG WinProcessDlg(HWND hwndDlg);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);

/* ---- message boxes ------------------------------------------------------ */

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle);

/* ---- device contexts and painting --------------------------------------- */

HDC WinOpenWindowDC(HWND hwnd);
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
