// SPDX-License-Identifier: GPL-3.0-or-later
// What a thread that parses works out about a component (its IcsPlan),
// so that the reader need not go through libical's component again: an
// event that neither repeats, moves an occurrence nor names a zone is
// worked out whole there.
#pragma once

#include <libical/ical.h>

#include "tools/ical/icsevent.h"
#include "tools/ical/icsparse.h"

/* The plan of a parsed piece (an IcsStudy): context is the IcsImport, of
   which it reads the settings, and it reads nothing but them and the
   piece. */
void IcsStudyPiece(IcsPiece* piece, const void* context);

/* Whether a date or time of event names a zone by its TZID; with known,
   a zone that known does not know. */
bool IcsNamesZone(icalcomponent* event, const IcsZones* known);
