/*
 * Checks the stages that clean up a list of slope records, alone and in sequence. Load fills the
 * two arrays of an Arrays, the stage methods run the library functions over them, and Read or
 * ReadMeasured turns the result into tuples to compare. The data changes arrays on its way: the
 * monotone merge goes from SegBuf to SegTmp, flat segments are spread within SegTmp and dropped
 * into SegBuf, and the last two stages leave their result in SegBuf. A stage called out of this
 * order works on old records.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "support/conversion_harness.h"

namespace zantor::test {
namespace {

// {StartPos, EndPos, StartLevel, EndLevel, Direction}
using Rec = std::tuple<int32_t, int32_t, int, int, int>;
// {StartPos, EndPos, StartLevel, EndLevel, Len, LevelDiff, Direction}
using Measured = std::tuple<int32_t, int32_t, int, int, int32_t, int32_t, int>;

// Fields without a value in the tuple stay zero, Len and LevelDiff among them, so this form suits
// the stages whose tests do not compare those two. Levels are cut to uint8_t and must be 0 to 255.
Segment Make(const Rec& r) {
    Segment s{};
    s.StartPos = std::get<0>(r);
    s.EndPos = std::get<1>(r);
    s.StartLevel = static_cast<uint8_t>(std::get<2>(r));
    s.EndLevel = static_cast<uint8_t>(std::get<3>(r));
    s.Direction = static_cast<int8_t>(std::get<4>(r));
    return s;
}

// Direction is element 6 here, not 4, because Len and LevelDiff stand before it. Both are taken as
// given and not computed from the positions and levels, so a test has to keep them consistent
// itself.
Segment Make(const Measured& r) {
    Segment s =
        Make(Rec{std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r), std::get<6>(r)});
    s.Len = std::get<4>(r);
    s.LevelDiff = std::get<5>(r);
    return s;
}

// The stepwise run's arrays, loaded and read by the tests, with its stages over them.
struct Arrays {
    std::vector<Segment> SegBuf;
    std::vector<Segment> SegTmp;
    // The number of current records in the array the last stage wrote. The vectors are not shrunk,
    // so entries from this index on are leftovers.
    int32_t SegCount = 0;
    // Read by RemoveNoiseSpikes alone; a test that needs other limits replaces it before that
    // call.
    RecognitionSettings settings;

    void Segmentation(const SampleBuffer& samples) {
        // The call with a null buffer only counts; the second call writes the records into an
        // array of that size.
        SegCount = BuildSegments(samples, nullptr);
        SegBuf.assign(static_cast<size_t>(SegCount), Segment{});
        // The stages get plain pointers without a capacity, so both arrays are given room for the
        // full count.
        SegTmp.assign(static_cast<size_t>(SegCount), Segment{});
        SegCount = BuildSegments(samples, SegBuf.data());
    }
    void MergeMonotoneRuns() {
        SegCount = zantor::MergeMonotoneRuns(SegBuf.data(), SegCount, SegTmp.data());
    }
    void SpreadFlatSegments() { zantor::SpreadFlatSegments(SegTmp.data(), SegCount); }
    void DropFlatSegments() {
        SegCount = zantor::DropFlatSegments(SegTmp.data(), SegCount, SegBuf.data());
    }
    void MergeSameDirection() { SegCount = zantor::MergeSameDirection(SegBuf.data(), SegCount); }
    // Returns the number of spikes removed. The new record count comes back through SegCount,
    // which the call changes, and the surviving records are in SegBuf.
    int32_t RemoveNoiseSpikes() {
        return zantor::RemoveNoiseSpikes(SegBuf.data(), SegCount, SegTmp.data(), settings);
    }
};

// The array argument must be c.SegBuf or c.SegTmp, whichever the first stage under test reads. The
// element type of recs picks the Make overload.
template <typename R>
void Load(std::vector<Segment>& array, Arrays& c, const std::vector<R>& recs) {
    // Both vectors are resized before the loop writes through array, which refers to one of them.
    // The other is left all zero, so nothing of an earlier load in the same test can pass for a
    // result.
    c.SegBuf.assign(recs.size(), Segment{});
    c.SegTmp.assign(recs.size(), Segment{});
    for (size_t i = 0; i < recs.size(); ++i) array[i] = Make(recs[i]);
    c.SegCount = static_cast<int32_t>(recs.size());
}

// The count comes separately because the array may be longer than its current contents; it must
// not exceed the array's size.
std::vector<Rec> Read(const std::vector<Segment>& array, int32_t count) {
    std::vector<Rec> out;
    for (int32_t i = 0; i < count; ++i) {
        const Segment& s = array[i];
        // The unary plus passes a promoted value instead of a reference to the field, so the small
        // level and direction types arrive as int.
        out.emplace_back(+s.StartPos, +s.EndPos, +s.StartLevel, +s.EndLevel, +s.Direction);
    }
    return out;
}

std::vector<Measured> ReadMeasured(const Arrays& c) {
    std::vector<Measured> out;
    for (int32_t i = 0; i < c.SegCount; ++i) {
        const Segment& s = c.SegBuf[i];
        out.emplace_back(+s.StartPos, +s.EndPos, +s.StartLevel, +s.EndLevel, +s.Len, +s.LevelDiff,
                         +s.Direction);
    }
    return out;
}

// Operations 1 to 4 on a raw list in SegBuf; the result is in SegBuf.
std::vector<Rec> FirstFourStages(Arrays& c, const std::vector<Rec>& raw) {
    Load(c.SegBuf, c, raw);
    c.MergeMonotoneRuns();
    c.SpreadFlatSegments();
    c.DropFlatSegments();
    c.MergeSameDirection();
    return Read(c.SegBuf, c.SegCount);
}

TEST(cleanup_test, rise_flat_rise_flat_rise_ends_as_one_rise) {
    Arrays c;
    std::vector<Rec> raw = {{0, 10, 100, 150, 1},  {11, 14, 150, 150, 0}, {15, 20, 151, 170, 1},
                            {21, 23, 170, 170, 0}, {24, 30, 171, 200, 1}, {31, 40, 199, 100, -1},
                            {41, 50, 101, 180, 1}, {51, 60, 179, 90, -1}, {61, 70, 91, 170, 1},
                            {71, 80, 169, 95, -1}};
    std::vector<Rec> out = FirstFourStages(c, raw);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], Rec(0, 30, 100, 200, 1));
    EXPECT_EQ(out[1], Rec(31, 40, 199, 100, -1));
    // Of the ten records the monotone merge examines seven starts and drops the last three.
    EXPECT_EQ(out, (std::vector<Rec>{
                       {0, 30, 100, 200, 1}, {31, 40, 199, 100, -1}, {41, 50, 101, 180, 1}}));
}

// A list of n records has n - 3 starts. Three records give none; four give only record 0, whose
// run still reaches over the flat record 1 to the rise in record 2. The fall in record 3 is never
// a start and is lost.
TEST(cleanup_test, monotone_merge_keeps_nothing_of_three_records_and_one_of_four) {
    Arrays c;
    Load(c.SegBuf, c, std::vector<Rec>{{0, 1, 1, 2, 1}, {2, 3, 2, 2, 0}, {4, 5, 3, 4, 1}});
    c.MergeMonotoneRuns();
    EXPECT_EQ(c.SegCount, 0);

    Load(c.SegBuf, c,
         std::vector<Rec>{{0, 1, 1, 2, 1}, {2, 3, 2, 2, 0}, {4, 5, 3, 4, 1}, {6, 7, 4, 1, -1}});
    c.MergeMonotoneRuns();
    EXPECT_EQ(Read(c.SegTmp, c.SegCount), (std::vector<Rec>{{0, 5, 1, 4, 1}}));
}

// The flat covers 10 to 15, and (10 + 15) / 2 is 12 in whole numbers: the rise now ends at 12 and
// the fall begins at 13. Only positions move; the levels stay 90 and 89.
TEST(cleanup_test, flat_between_rise_and_fall_is_shared_at_its_midpoint) {
    Arrays c;
    Load(c.SegTmp, c,
         std::vector<Rec>{{0, 9, 10, 90, 1}, {10, 15, 90, 90, 0}, {16, 30, 89, 20, -1}});
    c.SpreadFlatSegments();
    c.DropFlatSegments();
    EXPECT_EQ(Read(c.SegBuf, c.SegCount),
              (std::vector<Rec>{{0, 12, 10, 90, 1}, {13, 30, 89, 20, -1}}));
}

TEST(cleanup_test, flat_head_puts_the_first_slope_after_its_midpoint) {
    // Samples 0..8 flat, then a rise: after spreading and dropping, the rise starts at 8/2+1.
    std::vector<uint8_t> samples(9, 100);
    // The slopes after the first rise are needed because the monotone merge drops the last three
    // records; without them the rise under test would be lost.
    for (int i = 1; i <= 20; ++i) samples.push_back(static_cast<uint8_t>(100 + i));
    for (int i = 1; i <= 20; ++i) samples.push_back(static_cast<uint8_t>(120 - i));
    for (int i = 1; i <= 20; ++i) samples.push_back(static_cast<uint8_t>(100 + i));
    for (int i = 1; i <= 20; ++i) samples.push_back(static_cast<uint8_t>(120 - i));
    Harness h(samples);
    Arrays c;
    c.Segmentation(h.buffer);
    c.MergeMonotoneRuns();
    c.SpreadFlatSegments();
    c.DropFlatSegments();
    ASSERT_GE(c.SegCount, 1);
    EXPECT_EQ(c.SegBuf[0].StartPos, 5);
    EXPECT_EQ(c.SegBuf[0].Direction, 1);
}

TEST(cleanup_test, same_direction_neighbours_join) {
    Arrays c;
    Load(c.SegBuf, c,
         std::vector<Rec>{{0, 4, 10, 20, 1},
                          {5, 9, 21, 30, 1},
                          {10, 14, 29, 15, -1},
                          {15, 19, 14, 5, -1},
                          {20, 24, 6, 50, 1}});
    c.MergeSameDirection();
    EXPECT_EQ(Read(c.SegBuf, c.SegCount),
              (std::vector<Rec>{{0, 9, 10, 30, 1}, {10, 19, 29, 5, -1}, {20, 24, 6, 50, 1}}));

    // The edges of the join: a single record has no neighbour and stays, and an empty list stays
    // empty.
    Load(c.SegBuf, c, std::vector<Rec>{{3, 4, 10, 20, 1}});
    c.MergeSameDirection();
    EXPECT_EQ(c.SegCount, 1);
    c.SegCount = 0;
    c.MergeSameDirection();
    EXPECT_EQ(c.SegCount, 0);
}

// The third record, with Len 2 and LevelDiff 2, is the spike. It and the falls on both sides
// become one fall from 21 to 60, with Len 60 - 21 = 39 and LevelDiff 60 - 158 = -98. Nine records
// lose two to the join and four at the end of the list, which leaves three.
TEST(cleanup_test, noise_pass_worked_example) {
    Arrays c;
    std::vector<Measured> in = {{0, 20, 100, 160, 20, 60, 1},   {21, 40, 158, 100, 19, -58, -1},
                                {41, 43, 101, 103, 2, 2, 1},    {44, 60, 102, 60, 16, -42, -1},
                                {61, 80, 62, 150, 19, 88, 1},   {81, 100, 149, 60, 19, -89, -1},
                                {101, 120, 61, 150, 19, 89, 1}, {121, 140, 149, 60, 19, -89, -1},
                                {141, 160, 61, 150, 19, 89, 1}};
    Load(c.SegBuf, c, in);
    EXPECT_EQ(c.RemoveNoiseSpikes(), 1);
    EXPECT_EQ(ReadMeasured(c), (std::vector<Measured>{{0, 20, 100, 160, 20, 60, 1},
                                                      {21, 60, 158, 60, 39, -98, -1},
                                                      {61, 80, 62, 150, 19, 88, 1}}));
    // Three records are fewer than the four a pass drops, so a second pass empties the list.
    EXPECT_EQ(c.RemoveNoiseSpikes(), 0);
    EXPECT_EQ(c.SegCount, 0);
}

TEST(cleanup_test, spike_limits_are_strict_and_zero_limits_find_none) {
    struct Case {
        int32_t noiseMaxLen, noiseMaxDiff, len, diff;
        int removed;
    };
    // A spike needs both Len below its limit and the size of LevelDiff below its own. With limits
    // 5 and 4, Len 4 with difference 3 or -3 goes, but Len 5 or a difference of 4 or -4 stays.
    // With a limit of 0 even a zero value is not below it.
    const Case cases[] = {
        {5, 4, 4, 3, 1},  {5, 4, 5, 3, 0}, {5, 4, 4, 4, 0}, {5, 4, 4, -3, 1},
        {5, 4, 4, -4, 0}, {0, 4, 0, 0, 0}, {5, 0, 0, 0, 0}, {-1, -1, 0, 0, 0},
    };
    for (const Case& k : cases) {
        RecognitionSettings s;
        s.NoiseMaxLen = k.noiseMaxLen;
        s.NoiseMaxDiff = k.noiseMaxDiff;
        Arrays c;
        c.settings = s;
        // Only the third record varies. The others have a Len of at least 10 and a difference of
        // at least 42 either way, so they are outside the limits in all the cases.
        std::vector<Measured> in = {{0, 20, 100, 160, 20, 60, 1},
                                    {21, 40, 158, 100, 19, -58, -1},
                                    {41, 41 + k.len, 101, 101 + k.diff, k.len, k.diff, 1},
                                    {50, 60, 102, 60, 10, -42, -1},
                                    {61, 80, 62, 150, 19, 88, 1},
                                    {81, 100, 149, 60, 19, -89, -1},
                                    {101, 120, 61, 150, 19, 89, 1}};
        Load(c.SegBuf, c, in);
        EXPECT_EQ(c.RemoveNoiseSpikes(), k.removed)
            << k.noiseMaxLen << "/" << k.noiseMaxDiff << " len " << k.len << " diff " << k.diff;
        // A pass without spikes leaves n - 4 records; each spike removes two more.
        EXPECT_EQ(c.SegCount, k.removed ? 1 : 3);
    }
}

// Four records are the longest list that a pass leaves with nothing, since n - 4 is then 0.
TEST(cleanup_test, short_lists_end_empty) {
    for (int n = 0; n <= 4; ++n) {
        Arrays c;
        std::vector<Measured> in;
        for (int i = 0; i < n; ++i) {
            in.emplace_back(i * 10, i * 10 + 9, 0, 0, 9, 50, i % 2 ? -1 : 1);
        }
        Load(c.SegBuf, c, in);
        EXPECT_EQ(c.RemoveNoiseSpikes(), 0);
        EXPECT_EQ(c.SegCount, 0) << n << " records";
    }
}

}  // namespace
}  // namespace zantor::test
