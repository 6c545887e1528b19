// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of a sync-collection answer against the collection's token.
#include "tools/caldav/synctoken.h"

#include <algorithm>

namespace {

/* Where the number that ends token begins: token.size() when it ends in
   no digit. */
size_t NumberAt(const std::string& token)
{
    size_t at = token.size();
    while (at > 0 && token[at - 1] >= '0' && token[at - 1] <= '9') {
        at--;
    }
    return at;
}

} // namespace

int SyncTokenBefore(const std::string& token, const std::string& other)
{
    const size_t at = NumberAt(token), otherAt = NumberAt(other);
    if (at == token.size() || otherAt == other.size() ||
        token.compare(0, at, other, 0, otherAt) != 0 || at != otherAt) {
        return 0;
    }
    // The numbers without their leading zeros: the shorter one is the
    // smaller, and of the same length the one before in the digits' order.
    std::string number = token.substr(at), otherNumber = other.substr(otherAt);
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
    otherNumber.erase(0, std::min(otherNumber.find_first_not_of('0'), otherNumber.size() - 1));
    if (number.size() != otherNumber.size()) {
        return number.size() < otherNumber.size();
    }
    return number < otherNumber;
}

int SyncTokenBelieved(const std::string& kept, const std::string& reported,
                      const std::string& answered)
{
    if (kept.empty() || reported.empty() || answered.empty()) {
        return 0;
    }
    if (answered == kept && reported != kept) {
        return 0;
    }
    return !SyncTokenBefore(reported, kept) && !SyncTokenBefore(answered, kept) &&
           !SyncTokenBefore(answered, reported);
}
