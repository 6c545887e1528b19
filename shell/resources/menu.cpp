// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar of the main window: three submenus. A tilde marks the
// mnemonic letter; the trailing blanks of "~Load " and "~Save " belong to
// the item texts. After a tab comes the item's key in the accelerator
// table, which the menu shows beside it.
#include "state/ids.h"
#include "shell/resources/resources.h"

#define CP_437 437
#define COUNT(a) (USHORT)(sizeof(a) / sizeof((a)[0]))

static const MENUITEMTEMPLATE FileItems[] = {
    {MIS_TEXT, 0, IDM_NEW, "~New", nullptr},
    {MIS_TEXT, 0, IDM_LOAD, "~Load ", nullptr},
    {MIS_TEXT, 0, IDM_SAVE, "~Save \tCtrl+S", nullptr},
    {MIS_TEXT, 0, IDM_QUIT, "~Quit\tCtrl+Q", nullptr},
};
static const MENUTEMPLATE FileMenu = {CP_437, COUNT(FileItems), FileItems};

static const MENUITEMTEMPLATE OptionItems[] = {
    {MIS_TEXT, 0, IDM_NEXTDAY, "Ne~xt Day\tPage Down", nullptr},
    {MIS_TEXT, 0, IDM_TODAY, "~Today\tHome", nullptr},
    {MIS_TEXT, 0, IDM_PREVDAY, "Previous Da~y\tPage Up", nullptr},
    {MIS_TEXT, 0, IDM_NEXTMONTH, "~Next Month", nullptr},
    {MIS_TEXT, 0, IDM_PREVMONTH, "~Previous Month", nullptr},
    {MIS_TEXT, 0, IDM_NEXTYEAR, "Next Y~ear", nullptr},
    {MIS_TEXT, 0, IDM_PREVYEAR, "Previous Ye~ar", nullptr},
    {MIS_TEXT, 0, IDM_GOTODATE, "Goto ~Date", nullptr},
};
static const MENUTEMPLATE OptionsMenu = {CP_437, COUNT(OptionItems), OptionItems};

static const MENUITEMTEMPLATE HelpItems[] = {
    {MIS_TEXT, 0, IDM_HELPINDEX, "Help ~index", nullptr},
    {MIS_TEXT, 0, IDM_GENERALHELP, "~General Help", nullptr},
    {MIS_TEXT, 0, IDM_USINGHELP, "~Using Help", nullptr},
    {MIS_SEPARATOR, MIA_DISABLED, 0xffff, nullptr, nullptr},
    {MIS_TEXT, 0, IDM_ABOUT, "Product Information..", nullptr},
};
static const MENUTEMPLATE HelpMenu = {CP_437, COUNT(HelpItems), HelpItems};

static const MENUITEMTEMPLATE BarItems[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_FILE, "File", &FileMenu},
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_OPTIONS, "Options", &OptionsMenu},
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_HELP, "~Help", &HelpMenu},
};
const MENUTEMPLATE VorlixMenu = {CP_437, COUNT(BarItems), BarItems};
