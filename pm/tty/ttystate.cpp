// The program-wide variables of the terminal backend (see ttybackend.h).
#include "pm/tty/ttybackend.h"

bool ttyStarted = false;
bool ttyDirty = true;

std::vector<HWND> ttyTopWindows;
std::vector<TtyFocus> ttyFocus;

/* The 10 A.M. row of the page is where a day's planning usually starts. */
int ttyPageRow = 10;

HWND ttyHelpInstance = NULLHANDLE;
PmHelpView ttyHelpView;
int ttyHelpLink = 0;
int ttyHelpScroll = 0;
