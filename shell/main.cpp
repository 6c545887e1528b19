// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/mainwnd.h"

int main()
{
    return VorlixMain();
}
