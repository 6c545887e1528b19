// SPDX-License-Identifier: GPL-3.0-or-later
// A state file as an earlier version of the tool wrote it, for the tests
// that it is still read: kept lines of five fields, and for version 2 no
// listed line and no checksum in the end line.
#pragma once

#include <string>

#include "tools/caldav/syncstate.h"

inline std::string EarlierSyncState(const std::string& text, int version)
{
    std::string body = "vorlix-admin sync state " + std::to_string(version) + "\n";
    long lines = 1;
    size_t from = text.find('\n') + 1;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = text.substr(from, end - from);
        if (line.rfind("end\t", 0) == 0) {
            break;
        }
        if (version < 3 && line.rfind("listed\t", 0) == 0) {
            continue;
        }
        if (line.rfind("kept\t", 0) == 0) {
            size_t cut = 0;
            for (int field = 0; field < 5 && cut != std::string::npos; field++) {
                cut = line.find('\t', cut + 1);
            }
            line = line.substr(0, cut);
        }
        body += line + "\n";
        lines++;
    }
    const std::string end = "end\t" + std::to_string(lines);
    return body + (version >= 3 ? end + "\t" + SyncStateSum(body) : end) + "\n";
}
