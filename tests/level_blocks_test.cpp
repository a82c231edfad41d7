// The loops every loaded sample passes: on any processor they give what the rules they
// follow say, sample by sample.

#include "input/level_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace zantor::loading {
namespace {

TEST(level_blocks_test, quantising_follows_the_rounding_rule_for_every_16_bit_value) {
    std::vector<int16_t> in;
    for (int v = -32768; v <= 32767; ++v) in.push_back(static_cast<int16_t>(v));
    const struct {
        int exp;
        double centre, scale;
    } gains[] = {{14, 0.01, 124.0 / 0.6}, {0, -3.5, 0.004}, {20, 0, 1e6}, {-3, 2.0, -0.5}};
    // The four gains come to about 0.0126, 0.004, 0.954 and -4 per input step, so slopes of both
    // signs are met. With the last, c is 129.5 and an input of 10 gives -40 + 129.5 = 89.5, stored
    // as 89.
    for (const auto& g : gains) {
        SCOPED_TRACE(g.scale);
        std::vector<uint8_t> out(in.size() + 1, 77);
        QuantiseRun(in.data(), in.size(), g.exp, g.centre, g.scale, out.data());
        const auto a = static_cast<float>(std::clamp(std::ldexp(g.scale, -g.exp), -3e4, 3e4));
        // The two limits keep the later int conversion defined: 32768 * 3e4 + 1e9 is about 1.98e9,
        // below 2^31.
        const auto c = static_cast<float>(std::clamp(128.5 - g.centre * g.scale, -1e9, 1e9));
        size_t wrong = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            // One rounding after the product, one after the sum, then truncated.
            const volatile float product = static_cast<float>(in[i]) * a;
            const int y = static_cast<int>(product + c);
            wrong += out[i] != std::clamp(y, 0, 255);
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(out.back(), 77) << "wrote beyond n";
    }
}

TEST(level_blocks_test, floats_become_16_bit_rounded_to_even_and_extremes_are_exact) {
    std::mt19937 random(4);
    std::uniform_real_distribution<float> spread(-1, 1);
    std::vector<float> v(10'007);
    for (float& x : v) x = spread(random);
    // Ties, signed zeros and the ends of the range, in odd places.
    const float special[] = {0.5f / 16384, 1.5f / 16384, -2.5f / 16384, -0.0f, 0.0f, 1.0f, -1.0f};
    // 997 leaves 5 when divided by 8, so the seven values fall at seven different positions within
    // a group of eight.
    for (size_t i = 0; i < std::size(special); ++i) v[997 * i + 13] = special[i];
    std::vector<int16_t> out(v.size());
    ToInt16(v.data(), v.size(), 14, out.data());
    size_t wrong = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // Ties go to the even neighbour: 0.5 becomes 0, 1.5 becomes 2 and -2.5 becomes -2.
        wrong += out[i] != static_cast<int16_t>(std::nearbyint(v[i] * 16384.0f));
    }
    EXPECT_EQ(wrong, 0u);

    // Lengths just below, at and just above eight, then one that leaves a remainder of seven.
    for (size_t n : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, v.size()}) {
        SCOPED_TRACE(n);
        float low = std::numeric_limits<float>::infinity(), high = -low;
        for (size_t i = 0; i < n; ++i) {
            low = std::min(low, v[i]);
            high = std::max(high, v[i]);
        }
        const auto [gotLow, gotHigh] = Extremes(v.data(), n);
        EXPECT_EQ(gotLow, low);
        EXPECT_EQ(gotHigh, high);
    }
}

}  // namespace
}  // namespace zantor::loading
