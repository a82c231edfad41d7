/*
 * Runs known inputs through the degrading functions and measures what comes out. Constant buffers
 * or sines go in, and the mean, swing or rising crossings of the result are held against figures
 * worked out by hand. Noise, dither and filter results get tolerances, while seeds, unity speed,
 * inversion and shifts are compared sample for sample.
 */
#include "support/degrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zantor::test {
namespace {

// Centred on 128, so amplitude must stay at or below 127: 100 spans 28 to 228, while a peak of 256
// would wrap to 0 in the cast.
Samples Tone(double hz, double amplitude, std::size_t count) {
    Samples s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<uint8_t>(
            std::lround(128 + amplitude * std::sin(2 * std::numbers::pi * hz *
                                                   static_cast<double>(i) / kSampleRate)));
    return s;
}

// Half the peak-to-peak swing over the second half, after any settling.
double Swing(const Samples& s) {
    // Needs at least one sample, since both iterators are dereferenced.
    auto [lo, hi] =
        std::minmax_element(s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
    return (*hi - *lo) / 2.0;
}

// Gives the index of the first sample at or above level; a signal that starts there adds no
// crossing until it has dipped below.
std::vector<std::size_t> UpCrossings(const Samples& s, int level) {
    std::vector<std::size_t> at;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < level && s[i] >= level) at.push_back(i);
    return at;
}

double Mean(const Samples& s) {
    double sum = 0;
    for (uint8_t x : s) sum += x;
    return sum / static_cast<double>(s.size());
}

TEST(degrade_test, noise_has_the_asked_sigma_and_follows_the_seed) {
    Samples flat(100000, 128);
    Samples noisy = AddNoise(flat, 4, 7);
    double mean = Mean(noisy), sq = 0;
    for (uint8_t x : noisy) sq += (x - mean) * (x - mean);
    // The mean of 100000 samples with sigma 4 strays by about 0.013, so 0.05 leaves room for some
    // four times that.
    EXPECT_NEAR(mean, 128, 0.05);
    EXPECT_NEAR(std::sqrt(sq / static_cast<double>(noisy.size())), 4, 0.1);
    EXPECT_EQ(AddNoise(flat, 4, 7), noisy);
    EXPECT_NE(AddNoise(flat, 4, 8), noisy);
}

TEST(degrade_test, low_pass_passes_500_hz_and_stops_10_khz) {
    EXPECT_NEAR(Swing(LowPass(Tone(500, 100, 8820), 3000)), 100, 1.5);
    EXPECT_LT(Swing(LowPass(Tone(10000, 100, 8820), 3000)), 12);
    // Settled from the first sample: a constant stays put.
    EXPECT_EQ(LowPass(Samples(500, 200), 3000), Samples(500, 200));
}

TEST(degrade_test, volume_scales_about_128_with_unbiased_dither) {
    struct Case {
        uint8_t in;
        double gain, mean;
    };
    // The expected mean is 128 + (in - 128) * gain, so 138 at gain 2 gives 148; 250 would give 372
    // and is held at 255.
    const Case cases[] = {{129, 0.5, 128.5}, {138, 2, 148}, {100, 0.25, 121}, {250, 2, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Samples out = VolumeWithDither(Samples(20000, c.in), c.gain, 3);
        EXPECT_NEAR(Mean(out), c.mean, 0.03);
        auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        EXPECT_GE(*lo, c.mean - 1.5);
        EXPECT_LE(*hi, c.mean + 1.5);
    }
    // Without dither 128.5 would always land on the same level.
    Samples half = VolumeWithDither(Samples(1000, 129), 0.5, 3);
    EXPECT_NE(std::count(half.begin(), half.end(), 128), 0);
    EXPECT_NE(std::count(half.begin(), half.end(), 129), 0);
}

TEST(degrade_test, hum_is_50_hz_of_the_asked_amplitude) {
    Samples hum = AddHum(Samples(44100, 128), 10);
    std::vector<std::size_t> ups = UpCrossings(hum, 128);
    // One second holds 50 periods; the slack of one covers a crossing at either edge.
    EXPECT_NEAR(static_cast<double>(ups.size()), 50, 1);
    EXPECT_NEAR(Swing(hum), 10, 0.5);
}

TEST(degrade_test, resample_stretches_by_the_inverse_speed) {
    Samples tone = Tone(100, 100, 44100);
    EXPECT_EQ(Resample(tone, 1.0), tone);
    for (double speed : {0.9, 1.25}) {
        SCOPED_TRACE(speed);
        Samples out = Resample(tone, speed);
        // 44100 samples become 49000 at speed 0.9 and 35280 at 1.25, still holding about 100
        // cycles.
        EXPECT_NEAR(static_cast<double>(out.size()), 44100 / speed, 1);
        std::vector<std::size_t> ups = UpCrossings(out, 128);
        // Also guards the next step, which needs two crossings to have a period to divide by.
        ASSERT_GE(ups.size(), 90u);
        double period =
            static_cast<double>(ups.back() - ups.front()) / static_cast<double>(ups.size() - 1);
        EXPECT_NEAR(period, 441 / speed, 1);
    }
}

TEST(degrade_test, invert_and_dc_shift_clamp_to_8_bits) {
    const Samples in = {0, 1, 128, 254, 255};
    EXPECT_EQ(Invert(in), (Samples{255, 254, 127, 1, 0}));
    EXPECT_EQ(DcShift(in, 10), (Samples{10, 11, 138, 255, 255}));
    EXPECT_EQ(DcShift(in, -20), (Samples{0, 0, 108, 234, 235}));
}

}  // namespace
}  // namespace zantor::test
