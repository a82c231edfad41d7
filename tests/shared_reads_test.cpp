#include "decoder/shared_reads.h"

#include <gtest/gtest.h>

namespace zantor::test {
namespace {

// A read serves a later sweep only at a limit that takes every length it read the same way,
// and only where replaying it gives what reading would: lone shorts can be dropped but not
// made up, and bytes a duplicate read left out cannot be restored.
TEST(shared_reads_test, a_read_serves_only_the_sweeps_that_would_read_it_alike) {
    SharedRead read;
    read.limits.Take(24, true);   // the longest length taken as short
    read.limits.Take(27, false);  // the shortest taken as long
    read.limits.Take(20, true);
    read.limits.Take(57, false);
    struct Case {
        int32_t limit;
        bool nonDouble, duplicate;  // of the sweep that opens the block
        bool recordedNonDouble, recordedDuplicate;
        bool serves;
    } cases[] = {
        {24, true, false, true, false, false},  // 24 would be long
        {25, true, false, true, false, true},
        {27, true, false, true, false, true},    // 27 still long
        {28, true, false, true, false, false},   // 27 would be short
        {25, false, false, true, false, true},   // its lone shorts are dropped
        {25, false, true, true, false, true},    // as a duplicate
        {25, true, false, false, false, false},  // lone shorts it did not report
        {25, false, false, false, false, true},
        {25, false, true, false, true, true},    // a duplicate for a duplicate
        {25, false, false, false, true, false},  // a duplicate's read holds no bytes
    };
    for (const Case& c : cases) {
        read.nonDouble = c.recordedNonDouble;
        read.duplicate = c.recordedDuplicate;
        EXPECT_EQ(read.Serves(c.limit, c.nonDouble, c.duplicate), c.serves)
            << "limit " << c.limit << ", non-double " << c.nonDouble << ", duplicate "
            << c.duplicate << ", recorded " << c.recordedNonDouble << "/" << c.recordedDuplicate;
    }
}

// Reads are found by the selected interval after their sync byte, among several there.
TEST(shared_reads_test, finds_a_read_by_place_and_limit) {
    SharedReads reads;
    const auto make = [](int32_t above, int32_t upTo, int32_t close) {
        auto r = std::make_shared<SharedRead>();
        r->limits = {.aboveShort = above, .upToLong = upTo};
        r->close = close;
        return r;
    };
    reads.Add(100, make(17, 24, 500));
    reads.Add(100, make(24, 57, 900));
    reads.Add(300, make(17, 57, 700));
    EXPECT_EQ(reads.Find(100, 22, false, false)->close, 500);
    EXPECT_EQ(reads.Find(100, 26, false, false)->close, 900);
    EXPECT_EQ(reads.Find(300, 26, false, false)->close, 700);
    EXPECT_EQ(reads.Find(100, 60, false, false), nullptr);
    EXPECT_EQ(reads.Find(200, 22, false, false), nullptr);
}

// A hunt from a cleared state serves a later sweep only from the same place with the same
// ShortPending, at a limit that takes its intervals alike; a sweep asks in the order of its
// intervals.
TEST(shared_reads_test, a_hunt_serves_only_from_its_place_pending_and_limits) {
    SharedHunts hunts;
    const auto make = [](int32_t above, int32_t upTo, bool pending, int32_t end) {
        return SharedHunt{.limits = {.aboveShort = above, .upToLong = upTo},
                          .end = end,
                          .pendingFrom = pending,
                          .sync = false,
                          .shift = 0,
                          .zeros = 0,
                          .ones = 0,
                          .pending = false,
                          .bit = 0};
    };
    hunts.Add(100, make(17, 24, false, 400));
    hunts.Add(100, make(17, 57, true, 500));
    hunts.Add(600, make(20, 30, false, 800));
    struct Case {
        int32_t at;
        bool pending;
        int32_t limit;
        int32_t end;  // 0: none
    } cases[] = {
        {100, false, 24, 400}, {100, false, 25, 0},   {100, true, 25, 500}, {100, false, 17, 0},
        {300, false, 24, 0},   {600, false, 21, 800}, {600, true, 21, 0},   {600, false, 31, 0},
    };
    hunts.Rewind();
    for (const Case& c : cases) {
        const SharedHunt* h = hunts.Find(c.at, c.pending, c.limit);
        EXPECT_EQ(h ? h->end : 0, c.end)
            << "at " << c.at << ", pending " << c.pending << ", limit " << c.limit;
    }
    // A new sweep starts from the first again.
    hunts.Rewind();
    ASSERT_NE(hunts.Find(100, true, 25), nullptr);
}

}  // namespace
}  // namespace zantor::test
