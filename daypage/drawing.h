// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the whole day page into the client window's presentation space.
#pragma once

#include "pm/pm.h"

void DrawNoteBook(HPS hps, RECTL rect);
void DrawDate(HPS hps, RECTL rect);
void DrawData(HPS hps);
