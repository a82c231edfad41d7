#include "decoder/sweep_lengths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace zantor {
namespace {

// What one sweep is given, copied out.
struct Given {
    int32_t count = 0, first = 0;
    std::vector<int64_t> lens, sums;
    std::vector<int32_t> starts, ends;
    bool operator==(const Given&) const = default;
};

Given Take(const SweepLengths& lengths, int mode, int polarity) {
    Given g;
    lengths.With(mode, 3, polarity, [&g](const auto& in) {
        g.count = in.count;
        g.first = in.first;
        g.lens.assign(in.lens, in.lens + in.count);
        g.sums.assign(in.sums, in.sums + in.count);
        g.starts = in.runs->starts;
        g.ends = in.runs->ends;
    });
    return g;
}

// Each polarity reads only the lengths and writes its own room, so working the two out at
// once gives what one after the other does: in bytes, and in 32 bits where a limit does not
// fit a byte.
TEST(sweep_lengths_test, both_polarities_at_once_as_one_after_the_other) {
    // Stretches of slopes 10 to 60 samples long, where a block could open, between bursts
    // of noise and long flats, which end them.
    std::mt19937 engine(9);
    std::vector<uint8_t> x;
    while (x.size() < 600000) {
        for (int slopes = 100 + static_cast<int>(engine() % 1000), up = 1; slopes > 0; --slopes) {
            const int len = 10 + static_cast<int>(engine() % 51);
            for (int k = 0; k < len; ++k)
                x.push_back(static_cast<uint8_t>(up ? 60 + 2 * k : 180 - 2 * k));
            up = !up;
        }
        for (int k = 0; k < 300; ++k) x.push_back(static_cast<uint8_t>(engine()));
        x.insert(x.end(), engine() % 400, 128);
    }
    SampleBuffer samples;
    samples.Samples = std::make_unique<uint8_t[]>(x.size());
    std::memcpy(samples.Samples.get(), x.data(), x.size());
    samples.SampleCount = static_cast<uint32_t>(x.size());
    samples.SampleRate = 44100;
    RecognitionSettings wide;
    wide.MaxLoHi = 300;
    for (const RecognitionSettings& settings : {RecognitionSettings{}, wide}) {
        CleanCounts counts;
        CleanList a = BuildCleanList(samples, settings, counts, nullptr);
        CleanList b = BuildCleanList(samples, settings, counts, nullptr);
        ASSERT_GT(a.Count(), 5000);
        const SweepLengths apart(a, settings, INT32_MAX);
        const SweepLengths together(b, settings, 1);
        for (int polarity = 0; polarity <= 1; ++polarity) {
            for (int mode = 0; mode <= 1; ++mode) {
                const Given one = Take(apart, mode, polarity);
                EXPECT_GT(one.starts.size(), 1u);
                EXPECT_TRUE(one == Take(together, mode, polarity))
                    << "max " << settings.MaxLoHi << ", polarity " << polarity << ", mode " << mode;
            }
        }
    }
}

}  // namespace
}  // namespace zantor
