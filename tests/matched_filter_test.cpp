// The careful reader's matched filter: the strongest output near a place, found eight outputs
// at a time, must be what the outputs one by one give, near the recording's ends too.

#include "decoder/matched_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace zantor::test {
namespace {

using pulse_detail::MatchedFilter;

// Best as its outputs one by one give it.
MatchedFilter::Peak BestOneByOne(const MatchedFilter& f, double centre, int radius) {
    const int64_t c = std::llround(centre);
    radius = std::min(radius, MatchedFilter::kMaxRadius);
    const int span = 2 * radius + 3;
    const int64_t first = c - radius - 1;
    std::vector<float> v(static_cast<size_t>(span));
    for (int k = 0; k < span; ++k) v[static_cast<size_t>(k)] = f.At(first + k);
    int best = 1 + radius;
    for (int k = 1; k < span - 1; ++k) {
        if (v[static_cast<size_t>(k)] > v[static_cast<size_t>(best)]) best = k;
    }
    double pos = static_cast<double>(first + best);
    const float l = v[static_cast<size_t>(best - 1)], r = v[static_cast<size_t>(best + 1)];
    const float den = l - 2 * v[static_cast<size_t>(best)] + r;
    if (den < 0) pos += std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
    return {pos, v[static_cast<size_t>(best)]};
}

TEST(matched_filter, best_output_as_one_by_one) {
    // Pulses a cell apart over noise, full swing so that the sums reach their largest.
    constexpr int kCount = 3000;
    constexpr int kCell = 45;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(0, 40);
    std::vector<uint8_t> x(kCount);
    for (int i = 0; i < kCount; ++i) {
        x[static_cast<size_t>(i)] =
            static_cast<uint8_t>(i % kCell < 6 ? 255 - noise(random) : noise(random));
    }
    std::vector<int64_t> onsets;
    for (int64_t at = kCell; at < 17 * kCell; at += kCell) onsets.push_back(at);
    struct Case {
        int pre;
        int width;  // pre + width taps: whole groups of eight, an odd count, the most
        bool lessSlope;
    };
    const Case cases[] = {
        {2, 6, false}, {3, 14, true}, {8, 32, false}, {8, 32, true}, {5, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "taps " << c.pre + c.width << " less slope " << c.lessSlope);
        MatchedFilter f(x.data(), x.size());
        f.Learn(onsets, c.pre, c.width, c.lessSlope);
        // The reader's radii run from 2 to 30; 40 is cut to what the window holds.
        for (int radius : {2, 6, 30, 40}) {
            for (double centre = -50.3; centre < kCount + 50; centre += 3.7) {
                const MatchedFilter::Peak got = f.Best(centre, radius);
                const MatchedFilter::Peak want = BestOneByOne(f, centre, radius);
                ASSERT_EQ(got.value, want.value) << "radius " << radius << " at " << centre;
                ASSERT_EQ(got.pos, want.pos) << "radius " << radius << " at " << centre;
            }
        }
    }
}

}  // namespace
}  // namespace zantor::test
