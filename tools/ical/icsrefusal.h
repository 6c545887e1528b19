// SPDX-License-Identifier: GPL-3.0-or-later
// Why a calendar file is refused. The lines are read ahead of the
// components parsed from them, so a reason met in a component taken back
// holds before one met in the lines further on in the file.
#pragma once

#include <cstddef>
#include <string>

class IcsRefusal {
public:
    /* name: the file's name in the reasons. */
    explicit IcsRefusal(const char* name) : name_(name) {}

    /* The file is refused for why, met at line (0: at no line of its
       own); the first reason met in the lines holds. */
    void Fail(size_t line, const std::string& why);
    /* The file is refused for why, met in a component read before and
       taken back now, at line; the first such reason holds. */
    void FailEvent(size_t line, const std::string& why);
    /* Whether the file is refused for any reason. */
    bool Stopped() const { return !failure_.empty() || !eventFailure_.empty(); }
    /* Whether it is refused for a reason met in a component taken back. */
    bool EventFailed() const { return !eventFailure_.empty(); }
    /* The reason reported, "" when the file is not refused. */
    const std::string& Why() const { return eventFailure_.empty() ? failure_ : eventFailure_; }

private:
    const char* name_;
    std::string failure_;
    std::string eventFailure_;
};
