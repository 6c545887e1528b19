// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a server's sync-collection answer is to be believed. Some
// servers take any sync-token they are given, even one they never issued
// (that of a calendar deleted and made again at the same URL), and answer
// it with no change: the answer counts only where the collection's own
// PROPFIND agrees with it.
#pragma once

#include <string>

/* Whether token comes before other: both a prefix, the same in both and
   ending in other than a digit, then a decimal number ("…/sync/9",
   "data:,17", "t4"), and token's number the smaller. Tokens of other
   forms are opaque and never ordered: 0. */
int SyncTokenBefore(const std::string& token, const std::string& other);

/* Whether the answer to a sync-collection REPORT since kept, the token of
   the last sync, is believed: it gave the token answered, and the
   collection's PROPFIND reported the token reported (which differs from
   kept, or the changes would not have been asked for). Not when either
   is empty, when the collection's token went back before kept, when the
   answer's went back before either, or when the answer only echoes kept
   while the collection reports another. */
int SyncTokenBelieved(const std::string& kept, const std::string& reported,
                      const std::string& answered);
