// SPDX-License-Identifier: GPL-3.0-or-later
// The four dialog templates. Positions and sizes are in dialog units; a
// dialog's position is its lower left corner on the screen, a control's is
// measured from the lower left corner of its dialog. Controls are listed in
// Tab order. Every dialog is system-modal. A dialog without a title bar
// still has a title, which the desktop shows for its window.
#include "state/ids.h"
#include "shell/resources/resources.h"

// Describes each dialog as a static array of controls and a template that points at the array and
// gives the dialog's size and styles. The style macros are shared by the templates, and COUNT
// takes the number of controls from the array itself, so a new row needs no second edit; it needs
// a real array, not a pointer. The resource directory lists the templates by dialog identifier.
#define COUNT(a) (USHORT)(sizeof(a) / sizeof((a)[0]))
#define DLG_FRAME_STYLES (FS_DLGBORDER | FS_SYSMODAL)
// WS_SAVEBITS keeps the screen image under the dialog, so that closing it need not make the
// windows below repaint.
#define DLG_WINDOW_STYLES (WS_CLIPSIBLINGS | WS_SAVEBITS)
#define ENTRY_STYLES (ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP | WS_VISIBLE)
// BS_DEFAULT is left out here; only the OK button of AboutItems adds it.
#define BUTTON_STYLES (BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE)

static const DLGITEMTEMPLATE AboutItems[] = {
    {WC_STATIC, "Vorlix to Do  V1.0", -1, SS_TEXT | DT_CENTER | WS_GROUP | WS_VISIBLE, 10, 64, 180,
     8},
    {WC_STATIC, "#255", -1, SS_ICON | WS_VISIBLE, 8, 56, 0, 0},
    {WC_STATIC, "A day planner by the Vorlix developers", -1,
     SS_TEXT | DT_CENTER | WS_GROUP | WS_VISIBLE, 10, 40, 180, 8},
    {WC_BUTTON, "OK", DID_OK, BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 80,
     8, 40, 16},
};
const DLGTEMPLATE AboutDialog = {
    0,   "About Vorlix to Do", FCF_DLGBORDER, DLG_FRAME_STYLES, DLG_WINDOW_STYLES, 32, 32, 200, 88,
    437, COUNT(AboutItems),    AboutItems};

/* Above the field, the row's hour and the day it writes to. */
static const DLGITEMTEMPLATE DataEntryItems[] = {
    {WC_ENTRYFIELD, "", IDC_NOTETEXT, ENTRY_STYLES, 2, 22, 193, 12},
    {WC_STATIC, "", IDC_NOTEHOUR, SS_TEXT | DT_LEFT | DT_TOP | WS_GROUP | WS_VISIBLE, 2, 37, 193,
     8},
    {WC_BUTTON, "Accept", DID_OK, BUTTON_STYLES, 113, 2, 40, 14},
    {WC_BUTTON, "Cancel", DID_CANCEL, BUTTON_STYLES, 156, 2, 40, 14},
};
const DLGTEMPLATE DataEntryDialog = {IDD_DATAENTRY,
                                     "Vorlix to Do – Note",
                                     0,
                                     DLG_FRAME_STYLES,
                                     DLG_WINDOW_STYLES | WS_VISIBLE,
                                     48,
                                     6,
                                     197,
                                     46,
                                     437,
                                     COUNT(DataEntryItems),
                                     DataEntryItems};

/* The form of the date beside the field, as window managers may cut the
   title short. */
static const DLGITEMTEMPLATE ChangeDateItems[] = {
    {WC_ENTRYFIELD, "", IDC_DATETEXT, ENTRY_STYLES, 2, 22, 76, 12},
    {WC_STATIC, "MM/DD/YY", -1, SS_TEXT | DT_LEFT | DT_VCENTER | WS_GROUP | WS_VISIBLE, 82, 24, 44,
     8},
    {WC_BUTTON, "Change", DID_OK, BUTTON_STYLES, 43, 2, 40, 14},
    {WC_BUTTON, "Cancel", DID_CANCEL, BUTTON_STYLES, 88, 2, 40, 14},
};
// The one template with a title, hence FCF_TITLEBAR. Cancel ends at 88 + 40 = 128, the full width.
const DLGTEMPLATE ChangeDateDialog = {IDD_CHANGEDATE,
                                      "Change Date MM/DD/YY",
                                      FCF_TITLEBAR,
                                      DLG_FRAME_STYLES,
                                      DLG_WINDOW_STYLES | WS_VISIBLE,
                                      48,
                                      6,
                                      128,
                                      36,
                                      437,
                                      COUNT(ChangeDateItems),
                                      ChangeDateItems};

static const DLGITEMTEMPLATE LogonItems[] = {
    {WC_ENTRYFIELD, "", IDC_USERID, ENTRY_STYLES, 49, 35, 56, 8},
    {WC_ENTRYFIELD, "", IDC_PASSWORD, ENTRY_STYLES | ES_UNREADABLE, 49, 19, 56, 8},
    {WC_STATIC, "User ID", -1, SS_TEXT | DT_LEFT | DT_TOP | WS_GROUP | WS_VISIBLE, 0, 35, 37, 8},
    {WC_STATIC, "Password", -1, SS_TEXT | DT_LEFT | DT_TOP | WS_GROUP | WS_VISIBLE, 0, 19, 45, 8},
    {WC_BUTTON, "Enter", DID_OK, BUTTON_STYLES, 4, 1, 38, 14},
    {WC_BUTTON, "Cancel", DID_CANCEL, BUTTON_STYLES, 61, 1, 40, 14},
};
const DLGTEMPLATE LogonDialog = {IDD_LOGON,
                                 "Vorlix to Do – Log On",
                                 0,
                                 DLG_FRAME_STYLES,
                                 DLG_WINDOW_STYLES | WS_VISIBLE,
                                 113,
                                 57,
                                 107,
                                 46,
                                 437,
                                 COUNT(LogonItems),
                                 LogonItems};
