// SPDX-License-Identifier: GPL-3.0-or-later
// Graphics services: presentation spaces that record what is drawn into a
// display list in page coordinates (pels, origin at the bottom-left corner
// of the window, y upwards), which a backend shows and a test reads.
#pragma once

#include "pm/pmtypes.h"

#define GPI_ERROR 0
#define GPI_OK 1

/* Options of GpiCreatePS. */
#define PU_ARBITRARY 0x0004u
#define PU_PELS 0x0008u
#define GPIF_DEFAULT 0x0000u
#define GPIT_NORMAL 0x0000u
#define GPIT_MICRO 0x1000u
#define GPIA_NOASSOC 0x0000u
#define GPIA_ASSOC 0x4000u

/* Colour indexes: the two special ones and the sixteen of the default
   colour table. */
#define CLR_WHITE (-2)
#define CLR_BLACK (-1)
#define CLR_BACKGROUND 0
#define CLR_BLUE 1
#define CLR_RED 2
#define CLR_PINK 3
#define CLR_GREEN 4
#define CLR_CYAN 5
#define CLR_YELLOW 6
#define CLR_NEUTRAL 7
#define CLR_DARKGRAY 8
#define CLR_DARKBLUE 9
#define CLR_DARKRED 10
#define CLR_DARKPINK 11
#define CLR_DARKGREEN 12
#define CLR_DARKCYAN 13
#define CLR_BROWN 14
#define CLR_PALEGRAY 15

/* The colour of a colour index as 0x00RRGGBB; CLR_BACKGROUND and
   CLR_WHITE are white, CLR_BLACK and CLR_NEUTRAL black. */
ULONG GpiQueryRGBColorOfIndex(LONG lColor);

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
BOOL GpiDestroyPS(HPS hps);
BOOL GpiErase(HPS hps);
BOOL GpiSetColor(HPS hps, LONG lColor);
LONG GpiQueryColor(HPS hps);
BOOL GpiMove(HPS hps, const POINTL* pptlPoint);
LONG GpiLine(HPS hps, const POINTL* pptlEndPoint);
BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptlPoint);
LONG GpiCharString(HPS hps, LONG lCount, const CHAR* pchString);
BOOL GpiQueryCharBox(HPS hps, PSIZEF psizfxBox);
BOOL GpiSetCharBox(HPS hps, const SIZEF* psizfxBox);
