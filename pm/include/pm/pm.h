// SPDX-License-Identifier: GPL-3.0-or-later
// The whole window layer: include this one header.
#pragma once

#include "pm/pmtypes.h"
#include "pm/pmwin.h"
#include "pm/pmgpi.h"
#include "pm/pmhelp.h"
#include "pm/pmdos.h"
