// SPDX-License-Identifier: GPL-3.0-or-later
// The offer of a recovery copy (storage/recovery.h) at a logon.
#pragma once

#include "pm/pm.h"

/* When the user just logged on has a recovery copy, asks whether to take
   it onto its page. Yes shows its day with the copy's notes on it and
   saves it; the copy goes once the page is saved (a save that fails
   leaves the page changed on screen, with its notice, and the copy for
   the next logon). No drops the copy. */
void OfferRecoveryCopy(HWND hwnd);
