// SPDX-License-Identifier: GPL-3.0-or-later
// A help library in memory and its reader.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pm/core/driver.h"

struct PmHelpPanel {
    std::string title;
    std::vector<std::vector<PmHelpRun>> paragraphs;
};

struct PmHelpLibrary {
    std::map<USHORT, PmHelpPanel> panels;
    std::vector<USHORT> contents; /* panels of the contents view, in order */
    USHORT usingHelp = 0;         /* the panel on using help, 0 for none */
};

/* A library larger than this is not a help text. */
#define PM_HELP_LIBRARY_MAX_BYTES (4 * 1024 * 1024)

/* Reads a library from its text, in time linear in its length; false when
   the text is not a valid library or is larger than the bound. */
bool PmParseHelpLibrary(const std::string& text, PmHelpLibrary* library);
