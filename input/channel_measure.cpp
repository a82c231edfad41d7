#include "input/channel_measure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "input/level_blocks.h"
#include "input/sound_file.h"
#include "input/sound_input_detail.h"

namespace zantor {

namespace loading {

namespace {

// Frames of a long recording that tell its channels apart: a minute and a half, spread over
// it.
constexpr sf_count_t kMeasuredFrames = 4'000'000;

// What auto needs of one channel: its level, its level with the slow part (hum, drift,
// the pulses' own baseline) taken off, and its curvature.
struct ChannelStats {
    explicit ChannelStats(uint32_t rate)
        : window(std::max<size_t>(3, static_cast<size_t>(rate * 0.0015))), ring(window, 0.0f) {}
    FloatHistogram level;
    FloatHistogram fast;       // minus the mean of about a bit cell around it
    FloatHistogram curvature;  // |second difference|
    size_t window;
    std::vector<float> ring;
    double sum = 0;
    size_t pos = 0;
    size_t mid = window / 2;
    float prev1 = 0, prev2 = 0;
    uint64_t n = 0;
    // Fed with a share of a long recording's chunks: a few values at the seams of the
    // chunks skipped are off, too few to move a robust measure.
    void Add(float v) {
        if (!std::isfinite(v)) v = 0;
        level.Add(v);
        if (n >= 2) curvature.Add(std::fabs(v - 2 * prev1 + prev2));
        prev2 = prev1;
        prev1 = v;
        sum += static_cast<double>(v) - ring[pos];
        ring[pos] = v;
        pos = pos + 1 == window ? 0 : pos + 1;
        mid = mid + 1 == window ? 0 : mid + 1;  // stays window / 2 after the oldest, pos
        ++n;
        // The sample in the middle of the window against the window's mean.
        if (n >= window) {
            fast.Add(static_cast<float>(ring[mid] - sum / static_cast<double>(window)));
        }
    }
    ChannelMeasure Measure() const {
        ChannelMeasure m;
        if (n == 0) return m;
        const auto skip = [](uint64_t count) {
            return static_cast<uint64_t>(static_cast<double>(count) * kOutlierShare);
        };
        m.low = level.Lowest(skip(n));
        m.high = level.Highest(skip(n));
        if (n >= window) m.swing = fast.Highest(skip(n)) - fast.Lowest(skip(n));
        if (n > 2) m.noise = curvature.Lowest((n - 2) / 2);
        return m;
    }
};

}  // namespace

ChannelMeasure MeasureChannel(SoundFile& file, int channel) {
    const int channels = file.info().channels;
    const sf_count_t chunkFrames = std::max<sf_count_t>(1, kChunkSamples / channels);
    std::vector<float> chunk(static_cast<size_t>(chunkFrames * channels));
    ChannelStats stats(static_cast<uint32_t>(file.info().samplerate));
    const sf_count_t frames = file.info().frames;
    const bool sparse = frames > kEveryChunkFrames && frames < SF_COUNT_MAX && file.info().seekable;
    const sf_count_t chunks = sparse ? (frames + chunkFrames - 1) / chunkFrames : 0;
    const sf_count_t measured = std::max<sf_count_t>(1, kMeasuredFrames / chunkFrames);
    if (sf_seek(file.get(), 0, SEEK_SET) != 0) return stats.Measure();
    for (sf_count_t index = 0;; ++index) {
        if (sparse) {
            if (index == measured) break;
            const sf_count_t at = index * chunks / measured * chunkFrames;
            if (sf_seek(file.get(), at, SEEK_SET) != at) break;
        }
        const sf_count_t got = file.ReadFloat(chunk.data(), chunkFrames);
        if (got <= 0) break;
        const float* f = chunk.data() + channel;
        for (sf_count_t i = 0; i < got; ++i, f += channels) stats.Add(*f);
    }
    return stats.Measure();
}

// The first two channels measured at once, the second through a handle of its own.
void MeasureChannels(const std::string& path, SoundFile& file, ChannelMeasure measures[2]) {
    SoundFile other(path);
    if (!other.get()) {
        measures[0] = MeasureChannel(file, 0);
        measures[1] = MeasureChannel(file, 1);
        return;
    }
    Worker worker([&] { measures[1] = MeasureChannel(other, 1); });
    measures[0] = MeasureChannel(file, 0);
    worker.Join();
}

}  // namespace loading

double ChannelMeasure::Score() const {
    // White noise of deviation sigma has a median |second difference| of 1.65 sigma. The
    // floor keeps a noiseless channel finite: a hundredth of an 8-bit level.
    const double sigma = std::max(noise / 1.65, 1.0 / 12800);
    // The noise's own extremes widen the swing by about 8.5 sigma.
    const double signal = swing - 8.5 * sigma;
    if (!(signal > 0)) return 0;
    // Hum and drift far larger than the signal break its slopes: the more of the swing is
    // slow, the lower the score.
    const double slowShare = std::max(1.0, (high - low) / swing);
    return signal / sigma / (slowShare * slowShare);
}

}  // namespace zantor
