// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the whole day page into the client window's presentation space.
#pragma once

#include "pm/pm.h"

void DrawNoteBook(HPS hps, RECTL rect);

/* The label of a slot's row as the page shows it, " 8:00A" to " 8:00P". */
const char* HourLabelOf(int slot);
void DrawDate(HPS hps, RECTL rect);
void DrawData(HPS hps);
