// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide variables of the terminal backend (see ttybackend.h).
#include "pm/tty/ttybackend.h"

bool ttyStarted = false;
bool ttyDirty = true;
iconv_t ttyInputCodeset = reinterpret_cast<iconv_t>(-1);
std::string ttyInputBytes;

std::vector<HWND> ttyTopWindows;
std::vector<TtyFocus> ttyFocus;

int ttyPageScroll = -1;
bool ttyShowsUnderline = true;

HWND ttyHelpInstance = NULLHANDLE;
PmHelpView ttyHelpView;
int ttyHelpLink = 0;
int ttyHelpScroll = 0;
