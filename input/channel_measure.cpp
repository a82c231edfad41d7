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
        : window(std::max<size_t>(3, static_cast<size_t>(rate * 0.0015))), x(window, 0.0f) {}
    FloatHistogram level;
    FloatHistogram fast;       // minus the mean of about a bit cell around it
    FloatHistogram curvature;  // |second difference|
    size_t window;
    // The window's values before the chunk (0 before the first), then the chunk's.
    std::vector<float> x;
    std::vector<double> sums;   // of the window ending at each of the chunk's values
    std::vector<float> values;  // what a histogram takes of each
    double sum = 0;
    uint64_t n = 0;
    // Fed with a share of a long recording's chunks: a few values at the seams of the
    // chunks skipped are off, too few to move a robust measure. Every stride-th of count
    // floats from f; each measure in a loop of its own, most of them several values at a time.
    void Add(const float* f, size_t count, int stride) {
        x.resize(window + count);
        float* v = x.data() + window;  // x[i] is the value a window before v[i]
        for (size_t i = 0; i < count; ++i) {
            const float value = f[i * static_cast<size_t>(stride)];
            v[i] = std::isfinite(value) ? value : 0.0f;
        }
        for (size_t i = 0; i < count; ++i) level.Add(v[i]);
        values.resize(count);
        // The first two values of all have no second difference.
        const size_t curved = n >= 2 ? 0 : std::min<size_t>(count, 2 - n);
        for (size_t i = curved; i < count; ++i) {
            const float* at = x.data() + window + i;
            values[i] = std::fabs(at[0] - 2 * at[-1] + at[-2]);
        }
        for (size_t i = curved; i < count; ++i) curvature.Add(values[i]);
        sums.resize(count);
        for (size_t i = 0; i < count; ++i) {
            sum += static_cast<double>(v[i]) - x[i];
            sums[i] = sum;
        }
        // The value in the middle of each full window against the window's mean.
        const size_t half = window - window / 2 - 1;  // from the middle to the window's end
        const size_t full = n + 1 >= window ? 0 : std::min<size_t>(count, window - 1 - n);
        for (size_t i = full; i < count; ++i) {
            values[i] =
                static_cast<float>(x[window + i - half] - sums[i] / static_cast<double>(window));
        }
        for (size_t i = full; i < count; ++i) fast.Add(values[i]);
        n += count;
        std::copy(x.end() - static_cast<ptrdiff_t>(window), x.end(), x.begin());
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
        stats.Add(chunk.data() + channel, static_cast<size_t>(got), channels);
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
