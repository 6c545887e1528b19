// SPDX-License-Identifier: GPL-3.0-or-later
// Which sync-collection answers the sync believes, and the day of the last
// whole listing as the state file keeps it.
#include <gtest/gtest.h>

#include "tools/caldav/syncstate.h"
#include "tools/caldav/synctoken.h"

namespace {

TEST(SyncTokenTest, TokensAreOrderedOnlyByANumberAfterTheSamePrefix)
{
    const struct {
        const char *token, *other;
        int before;
    } cases[] = {
        {"http://sabre.io/ns/sync/9", "http://sabre.io/ns/sync/10", 1},
        {"http://sabre.io/ns/sync/10", "http://sabre.io/ns/sync/9", 0},
        {"http://sabre.io/ns/sync/9", "http://sabre.io/ns/sync/9", 0},
        {"data:,0017", "data:,18", 1},
        {"t4", "t12", 1},
        {"4", "12", 1},
        {"12", "4", 0},
        {"http://a/sync/1", "http://b/sync/2", 0},
        {"ab12", "ab9c", 0},
        {"t4x", "t12x", 0},
        {"", "t1", 0},
        {"t1", "", 0},
        {"t", "t1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyncTokenBefore(c.token, c.other), c.before) << c.token << " " << c.other;
    }
}

TEST(SyncTokenTest, AnAnswerIsBelievedOnlyWhereTheCollectionAgrees)
{
    const struct {
        const char *kept, *reported, *answered;
        int believed;
    } cases[] = {
        {"s/5", "s/7", "s/7", 1},
        {"s/5", "s/7", "s/8", 1}, /* a change between the PROPFIND and the REPORT */
        {"a1f", "c9e", "c9e", 1},
        {"a1f", "c9e", "d0b", 1},
        // The calendar made again: its tokens start again.
        {"s/9", "s/1", "s/1", 0},
        {"s/9", "s/1", "s/9", 0},
        // An answer going back before the token it was asked for, or
        // before the collection's.
        {"s/5", "s/7", "s/3", 0},
        {"s/5", "s/7", "s/6", 0},
        // The token echoed while the collection reports another.
        {"a1f", "c9e", "a1f", 0},
        {"s/5", "s/7", "s/5", 0},
        // No token to hold the answer against.
        {"a1f", "", "c9e", 0},
        {"a1f", "c9e", "", 0},
        {"", "c9e", "c9e", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyncTokenBelieved(c.kept, c.reported, c.answered), c.believed)
            << c.kept << " " << c.reported << " " << c.answered;
    }
}

TEST(SyncTokenTest, TheDayOfTheLastWholeListingIsKept)
{
    SyncState state{"http://x/cal/", "tok", 20270101, 20271231, {}, {}};
    state.listed = 20270104;
    SyncState read;
    std::string why;
    ASSERT_EQ(ParseSyncState(SyncStateText(&state), &read, &why), 0) << why;
    EXPECT_EQ(read, state);
    // A file of the version before has none: the next sync lists whole.
    const std::string second = "vorlix-admin sync state 2\nurl\thttp://x/cal/\ntoken\tt\t1\t2\n"
                               "end\t3\n";
    ASSERT_EQ(ParseSyncState(second, &read, &why), 0) << why;
    EXPECT_EQ(read.listed, 0);
    EXPECT_EQ(ParseSyncState("vorlix-admin sync state 2\nlisted\t20270104\nend\t2\n", &read, &why),
              -1);
}

} // namespace
