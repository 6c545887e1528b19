// SPDX-License-Identifier: GPL-3.0-or-later
// Control-program services.
#pragma once

#include "pm/pmtypes.h"

#define NO_ERROR 0
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206

typedef struct EAOP2* PEAOP2;

/* Creates one directory (not its parents), which only its owner may
   read, write and enter. Extended attributes are not supported: peaop2
   must be null. */
APIRET DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2);
