// The measure auto chooses a channel by, taken a chunk at a time, against the same measure
// taken value by value as it is defined.

#include "input/channel_measure.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "input/level_blocks.h"
#include "input/sound_file.h"
#include "input/sound_input_detail.h"
#include "support/wav_builder.h"

namespace zantor::loading {
namespace {

// The measure of values v at rate, value by value: the level, the second difference, and
// each value a bit cell's middle against the mean of the window it ends.
ChannelMeasure Reference(const std::vector<float>& in, uint32_t rate) {
    const size_t window = std::max<size_t>(3, static_cast<size_t>(rate * 0.0015));
    FloatHistogram level, fast, curvature;
    std::vector<float> v;
    for (float x : in) v.push_back(std::isfinite(x) ? x : 0.0f);
    double sum = 0;
    for (size_t k = 0; k < v.size(); ++k) {
        level.Add(v[k]);
        if (k >= 2) curvature.Add(std::fabs(v[k] - 2 * v[k - 1] + v[k - 2]));
        sum += static_cast<double>(v[k]) - (k >= window ? v[k - window] : 0.0f);
        if (k + 1 >= window) {
            const float middle = v[k + 1 - (window - window / 2)];
            fast.Add(static_cast<float>(middle - sum / static_cast<double>(window)));
        }
    }
    const uint64_t n = v.size();
    const auto skip = static_cast<uint64_t>(static_cast<double>(n) * kOutlierShare);
    ChannelMeasure m;
    m.low = level.Lowest(skip);
    m.high = level.Highest(skip);
    m.swing = fast.Highest(skip) - fast.Lowest(skip);
    m.noise = curvature.Lowest((n - 2) / 2);
    return m;
}

TEST(channel_measure_test, chunk_by_chunk_gives_the_measure_value_by_value) {
    const struct {
        int format;
        uint32_t rate;  // windows of 66, 33 and 144 values
        bool special;   // not-finite values, which count as 0
    } cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, false},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050, false},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, true},
    };
    std::mt19937 random(9);
    std::normal_distribution<float> noise(0, 0.05f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // Several chunks of 32768 frames and a part of one: a tone with noise on the right.
        const size_t frames = 100'003;
        std::vector<float> right(frames), both;
        for (size_t i = 0; i < frames; ++i) {
            right[i] =
                0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i))) + noise(random);
        }
        if (c.special) {
            right[5] = std::numeric_limits<float>::quiet_NaN();
            right[40'000] = std::numeric_limits<float>::infinity();
        }
        for (size_t i = 0; i < frames; ++i) {
            both.push_back(noise(random));
            both.push_back(right[i]);
        }
        test::TempDir dir;
        const std::string path = (dir / "two.wav").string();
        SF_INFO info{};
        info.samplerate = static_cast<int>(c.rate);
        info.channels = 2;
        info.format = c.format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(sf_writef_float(f, both.data(), static_cast<sf_count_t>(frames)),
                  static_cast<sf_count_t>(frames));
        sf_close(f);

        // The values as the file gives them back.
        SoundFile file(path);
        ASSERT_NE(file.get(), nullptr);
        std::vector<float> back(2 * frames), expected;
        ASSERT_EQ(file.ReadFloat(back.data(), static_cast<sf_count_t>(frames)),
                  static_cast<sf_count_t>(frames));
        for (size_t i = 0; i < frames; ++i) expected.push_back(back[2 * i + 1]);
        const ChannelMeasure want = Reference(expected, c.rate);
        const ChannelMeasure got = MeasureChannel(file, 1);
        EXPECT_EQ(got.low, want.low);
        EXPECT_EQ(got.high, want.high);
        EXPECT_EQ(got.swing, want.swing);
        EXPECT_EQ(got.noise, want.noise);
    }
}

}  // namespace
}  // namespace zantor::loading
