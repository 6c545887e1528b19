// SPDX-License-Identifier: GPL-3.0-or-later
// Why a calendar file is refused.
#include "tools/ical/icsrefusal.h"

// Keeps the first reason of each of two kinds; later calls change neither, and Why prefers the one
// from FailEvent wherever its line lies.
void IcsRefusal::Fail(size_t line, const std::string& why)
{
    if (failure_.empty()) {
        failure_ = std::string(name_) + (line > 0 ? ":" + std::to_string(line) : "") + ": " + why;
    }
}

void IcsRefusal::FailEvent(size_t line, const std::string& why)
{
    if (eventFailure_.empty()) {
        eventFailure_ = std::string(name_) + ":" + std::to_string(line) + ": " + why;
    }
}
