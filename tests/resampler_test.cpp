// The rational resampler: flat where a tape's signal lies, what folds back far down, no
// delay, and the same outputs however the input is cut.

#include "input/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace zantor {
namespace {

const double kPi = std::acos(-1.0);

std::vector<float> Sine(uint32_t rate, double frequency, size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<float>(std::sin(2 * kPi * frequency * static_cast<double>(i) / rate));
    }
    return v;
}

std::vector<float> Resample(uint32_t from, const std::vector<float>& in) {
    RationalResampler r(from, 44100);
    std::vector<float> out, all;
    r.Process(in.data(), in.size(), out);
    all = out;
    r.Flush(out);
    all.insert(all.end(), out.begin(), out.end());
    return all;
}

// The amplitude of the output at frequency, away from the ends.
double Amplitude(const std::vector<float>& out, double frequency) {
    double s = 0, c = 0;
    size_t n = 0;
    for (size_t j = 1000; j + 1000 < out.size(); ++j, ++n) {
        const double t = 2 * kPi * frequency * static_cast<double>(j) / 44100;
        s += out[j] * std::sin(t);
        c += out[j] * std::cos(t);
    }
    return 2 * std::hypot(s, c) / static_cast<double>(n);
}

TEST(resampler_test, passes_a_quarter_of_the_lower_rate_on_time) {
    for (uint32_t from : {48000u, 96000u, 22050u, 32000u, 8000u}) {
        SCOPED_TRACE(from);
        const double frequency = std::min(from, 44100u) / 4.0;
        const std::vector<float> out = Resample(from, Sine(from, frequency, from));
        ASSERT_EQ(out.size(), 44100u);
        // Sample by sample the sine at the output's times: 0.1 dB, and no delay.
        double worst = 0;
        for (size_t j = 1000; j + 1000 < out.size(); ++j) {
            const double expected = std::sin(2 * kPi * frequency * static_cast<double>(j) / 44100);
            worst = std::max(worst, std::abs(out[j] - expected));
        }
        EXPECT_LT(worst, 0.012);
    }
}

TEST(resampler_test, what_would_fold_below_a_quarter_is_60_db_down) {
    const struct {
        uint32_t from;
        double in;   // Hz, in the input
        double out;  // where it would land in the output
    } cases[] = {
        {96000, 44100 - 5000, 5000},  // an alias of a higher rate
        {88200, 44100 + 9000, 9000},
        {22050, 3000, 22050 - 3000},  // the image of a lower one
        {8000, 1900, 8000 - 1900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const std::vector<float> out = Resample(c.from, Sine(c.from, c.in, c.from));
        EXPECT_LT(Amplitude(out, c.out), std::pow(10, -60 / 20.0));
    }
}

TEST(resampler_test, the_same_outputs_however_the_input_is_cut) {
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0, 0.3f);
    for (uint32_t from : {48000u, 22050u, 96000u}) {
        SCOPED_TRACE(from);
        std::vector<float> in(100'003);
        for (float& v : in) v = noise(random);
        const std::vector<float> whole = Resample(from, in);
        EXPECT_EQ(whole.size(), (in.size() * 44100 + from - 1) / from);

        RationalResampler r(from, 44100);
        std::vector<float> out, pieces;
        for (size_t at = 0; at < in.size();) {
            const size_t n = std::min<size_t>(in.size() - at, random() % 3000);
            r.Process(in.data() + at, n, out);
            pieces.insert(pieces.end(), out.begin(), out.end());
            at += n;
        }
        r.Flush(out);
        pieces.insert(pieces.end(), out.begin(), out.end());
        EXPECT_EQ(pieces, whole);
    }
}

TEST(resampler_test, eight_taps_at_a_time_give_the_outputs_of_four) {
    if (!RationalResampler::WideAvailable()) {
        GTEST_SKIP() << "this processor has no AVX2: only the four-tap path runs";
    }
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0, 0.3f);
    // Taps per phase of 16, 32 and 28: with and without a last four; up and down.
    for (uint32_t from : {48000u, 96000u, 88200u, 22050u, 32000u, 8000u}) {
        SCOPED_TRACE(from);
        std::vector<float> in(50'001);
        for (float& v : in) v = noise(random);
        RationalResampler wide(from, 44100), narrow(from, 44100, false);
        std::vector<float> a, b, all;
        size_t outputs = 0;
        for (size_t at = 0; at < in.size();) {
            const size_t n = std::min<size_t>(in.size() - at, random() % 3000);
            wide.Process(in.data() + at, n, a);
            narrow.Process(in.data() + at, n, b);
            ASSERT_EQ(a, b);
            outputs += a.size();
            at += n;
        }
        wide.Flush(a);
        narrow.Flush(b);
        EXPECT_EQ(a, b);
        EXPECT_EQ(outputs + a.size(), (in.size() * 44100 + from - 1) / from);
    }
}

TEST(resampler_test, takes_the_common_rates_and_leaves_odd_ones) {
    for (uint32_t from : {8000u, 11025u, 16000u, 22050u, 32000u, 48000u, 88200u, 96000u}) {
        EXPECT_TRUE(RationalResampler::Takes(from, 44100)) << from;
    }
    // Too many phases, or too many taps for the filter's reach.
    for (uint32_t from : {44056u, 47999u, 192000u, 0u}) {
        EXPECT_FALSE(RationalResampler::Takes(from, 44100)) << from;
    }
}

}  // namespace
}  // namespace zantor
