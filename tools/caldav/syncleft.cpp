// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/caldav/syncleft.h"

#include <algorithm>
#include <set>
#include <tuple>

// Gathers the hrefs that slots are bound to, then picks the kept events outside that set whose
// date lies in the range, both ends included, or is 0.
std::vector<std::pair<std::string, SyncKept>> SyncLeftEvents(const SyncState* state, long from,
                                                             long to)
{
    std::set<std::string> bound;
    for (const auto& [key, binding] : state->slots) {
        bound.insert(binding.href);
    }
    std::vector<std::pair<std::string, SyncKept>> left;
    for (const auto& [href, kept] : state->kept) {
        if (bound.count(href) == 0 && (kept.date == 0 || (kept.date >= from && kept.date <= to))) {
            left.push_back({href, kept});
        }
    }
    // Compares start as text and then title; events equal in both stay in the order of
    // state->kept.
    std::stable_sort(left.begin(), left.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second.start, a.second.title) < std::tie(b.second.start, b.second.title);
    });
    return left;
}
