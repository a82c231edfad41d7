/*
 * Checks how BuildSegments cuts samples into rising, falling and flat records. Segmented calls it
 * once without a buffer to get the count and again to fill a buffer of that size, then Records
 * turns the result into tuples that GoogleTest can compare and print. The tests set those against
 * hand-written records or against counts that follow from the signal's form.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "support/conversion_harness.h"

namespace zantor::test {
namespace {

// {StartPos, EndPos, StartLevel, EndLevel, Direction}
using Rec = std::tuple<int32_t, int32_t, int, int, int>;

std::vector<Rec> Records(const std::vector<Segment>& segBuf, int32_t segCount) {
    std::vector<Rec> out;
    for (int32_t i = 0; i < segCount; ++i) {
        const Segment& s = segBuf[i];
        // The unary plus passes a plain value, so emplace_back binds no reference to the field
        // itself.
        out.emplace_back(+s.StartPos, +s.EndPos, +s.StartLevel, +s.EndLevel, +s.Direction);
    }
    return out;
}

std::vector<Rec> Segmented(const std::vector<uint8_t>& samples) {
    Harness h(samples);
    const int32_t counted = BuildSegments(h.buffer, nullptr);
    std::vector<Segment> segBuf(static_cast<size_t>(counted));
    // The buffer has room for exactly the counted records, so this pass must not produce more than
    // the first.
    const int32_t segCount = BuildSegments(h.buffer, segBuf.data());
    EXPECT_EQ(counted, segCount) << "counting and filling passes disagree";
    return Records(segBuf, segCount);
}

TEST(segmentation_test, examples) {
    struct Case {
        std::vector<uint8_t> samples;
        std::vector<Rec> records;
    };
    // Positions are inclusive, and a turning point belongs to the run that reaches it: in 5 5 5 6
    // 7 8 7 6 the rise covers 3 to 5, levels 6 to 8, and the fall starts at 6 with level 7. Each
    // list opens with two flat records that both start at 0.
    const Case cases[] = {
        {{7}, {{0, 0, 7, 7, 0}, {0, 0, 7, 7, 0}}},
        {{7, 7}, {{0, 0, 7, 7, 0}, {0, 1, 7, 7, 0}}},
        {{9, 3}, {{0, 0, 9, 9, 0}, {0, 0, 9, 9, 0}, {1, 1, 3, 3, -1}}},
        {{5, 5, 5, 6, 7, 8, 7, 6},
         {{0, 0, 5, 5, 0}, {0, 2, 5, 5, 0}, {3, 5, 6, 8, 1}, {6, 7, 7, 6, -1}}},
        {{5, 6, 7, 8, 7, 6}, {{0, 0, 5, 5, 0}, {0, 0, 5, 5, 0}, {1, 3, 6, 8, 1}, {4, 5, 7, 6, -1}}},
        {{3, 9, 9, 2},
         {{0, 0, 3, 3, 0}, {0, 0, 3, 3, 0}, {1, 1, 9, 9, 1}, {2, 2, 9, 9, 0}, {3, 3, 2, 2, -1}}},
        {{188, 188, 68, 68},
         {{0, 0, 188, 188, 0}, {0, 1, 188, 188, 0}, {2, 2, 68, 68, -1}, {3, 3, 68, 68, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Segmented(c.samples), c.records) << "samples of size " << c.samples.size();
    }
}

// Two head records plus one for each of the 1000 steps between the 1001 samples make 1002.
TEST(segmentation_test, alternating_signal_gives_one_record_more_than_samples) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 1001; ++i) samples.push_back(i % 2 ? 200 : 50);
    EXPECT_EQ(Segmented(samples).size(), samples.size() + 1);
}

// The third record is the single rise from position 1 to 99.
TEST(segmentation_test, steady_rise_counts_the_two_flat_head_records) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 100; ++i) samples.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(Segmented(samples).size(), 3u);
}

TEST(segmentation_test, empty_recording_yields_no_record) { EXPECT_TRUE(Segmented({}).empty()); }

}  // namespace
}  // namespace zantor::test
