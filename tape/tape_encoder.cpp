/*
 * Synthesises tape recordings from blocks, bytes or raw bits in a choice of wave shapes, with
 * optional speed drift, inversion, noise, silence and a closing beep. Blocks become bytes, then
 * bits, and Lay gives every bit a cell in tape time. RenderShape builds the source for the wanted
 * shape, and Render asks it for one level per sample, with Warp translating sample indices into
 * tape time. The result is either 8-bit samples or unrounded levels passed on in chunks. Sources
 * keep a cursor that only moves forward, so each rendering builds a new one and reads it in time
 * order.
 */
#include "tape/tape_encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zantor {
namespace {

constexpr std::size_t kChunk = 16384;  // levels handed over at a time

// Keyboard beep: pulses 15 samples apart (2.9 kHz) with a quick rise, as measured on real
// recordings.
constexpr double kBeepPeriod = 15;
constexpr double kBeepRise = 6;

// The fall after a pulse: a fast exponential drop (time constant in samples) onto a slow
// tail that reaches the baseline just as the next pulse starts. The tail keeps the fall
// monotone to its very end, so the decoder sees one falling slope per interval.
constexpr double kFastFall = 2.0;
// The tail starts at 2 plus 0.1 per sample of the fall's length, at most 8: a fall of 9 samples
// gets 2.9, and one of 60 or more gets 8.
constexpr double kTailBase = 2.0;
constexpr double kTailPerSample = 0.1;
constexpr double kTailMax = 8.0;
constexpr double kLastFall = 70.0;  // length of the fall after the very last pulse

struct Cell {
    double start;
    bool bit;
};

// Where everything lies in tape time (nominal samples from the start of the first cell).
struct Layout {
    std::vector<Cell> cells;
    double cellSamples = 0;
    double beepStart = 0;
    int beepPulses = 0;
    double end = 0;
    std::vector<double> marks;
};

// Puts the streams one after another with blockGap between them. markBits[s] is a bit index within
// stream s whose start time is recorded in marks; a stream with no entry, or an index past its
// last bit, adds no mark.
Layout Lay(const std::vector<std::vector<bool>>& streams, const std::vector<std::size_t>& markBits,
           const EncodeOptions& o) {
    Layout lay;
    lay.cellSamples = o.cellSamples;
    double t = 0;  // start of the current stream; cells are placed by multiplying, not summing
    for (std::size_t s = 0; s < streams.size(); ++s) {
        if (s > 0) t += o.blockGap;
        for (std::size_t i = 0; i < streams[s].size(); ++i) {
            double start = t + static_cast<double>(i) * o.cellSamples;
            if (s < markBits.size() && i == markBits[s]) lay.marks.push_back(start);
            lay.cells.push_back({start, streams[s][i]});
        }
        t += static_cast<double>(streams[s].size()) * o.cellSamples;
    }
    lay.end = t;
    // The beep extends the layout's end, so Warp spreads the drift over it as well. Each pulse
    // takes a full period: 10 pulses add 150 samples after the delay.
    if (o.trailingBeepPulses > 0) {
        lay.beepStart = t + o.trailingBeepDelay;
        lay.beepPulses = o.trailingBeepPulses;
        lay.end = lay.beepStart + lay.beepPulses * kBeepPeriod;
    }
    return lay;
}

// Homelab 2 pulses. Level() must be called with non-decreasing times.
class PulseTrain {
  public:
    // Works in three steps that depend on each other: collect all pulses in time order, shorten
    // the rises that do not fit, then compute the start levels, which use the final rises through
    // FallLength.
    PulseTrain(const Layout& lay, double rise, double base, double peak)
        : base_(base), peak_(peak) {
        for (const Cell& c : lay.cells) {
            pulses_.push_back({c.start, rise});
            if (c.bit) pulses_.push_back({c.start + lay.cellSamples / 2, rise});
        }
        for (int j = 0; j < lay.beepPulses; ++j)
            pulses_.push_back({lay.beepStart + j * kBeepPeriod, kBeepRise});
        for (std::size_t k = 0; k + 1 < pulses_.size(); ++k) {
            // A pulse must peak before the next one starts.
            double room = pulses_[k + 1].start - pulses_[k].start;
            // Leaves at least a fifth of the interval for the fall. Beep pulses 15 apart could
            // rise for up to 12 samples, so their rise of 6 stays as it is.
            pulses_[k].rise = std::min(pulses_[k].rise, 0.8 * room);
        }
        // Each rise starts from the level the previous fall has come down to, not from the base,
        // so the curve does not jump where two pulses meet.
        for (std::size_t k = 0; k < pulses_.size(); ++k)
            startLevel_.push_back(k == 0 ? base_ : Fall(k - 1, FallLength(k - 1)));
    }

    double Level(double u) {
        while (next_ < pulses_.size() && pulses_[next_].start <= u) ++next_;
        // No pulse has started yet, as in the leading silence, where times are negative.
        if (next_ == 0) return base_;
        std::size_t k = next_ - 1;
        double x = u - pulses_[k].start;
        if (x < pulses_[k].rise) {
            // Goes from 0 at the start to 1 at the peak; halfway through the rise it is already 1
            // - 0.5^2.5, about 0.82. A rise of 0 never gets here, so the division is sound.
            double g = 1.0 - std::pow(1.0 - x / pulses_[k].rise, 2.5);  // fast, then easing
            return startLevel_[k] + (peak_ - startLevel_[k]) * g;
        }
        return Fall(k, x - pulses_[k].rise);
    }

  private:
    struct Pulse {
        double start, rise;
    };

    // The time from this pulse's peak to the next pulse's start, but at least 1 because Fall
    // divides by it. The last pulse has no successor and uses a fixed length.
    double FallLength(std::size_t k) const {
        if (k + 1 == pulses_.size()) return kLastFall;
        return std::max(1.0, pulses_[k + 1].start - pulses_[k].start - pulses_[k].rise);
    }

    // At x = 0 the two parts add up to exactly the peak. The linear tail reaches the base at x = d
    // and stays there, while the exponential part shrinks by a factor e every 2 samples.
    double Fall(std::size_t k, double x) const {
        double d = FallLength(k);
        double tailHeight = std::min(kTailBase + kTailPerSample * d, kTailMax);
        double tail = base_ + tailHeight * std::max(0.0, 1.0 - x / d);
        return tail + (peak_ - base_ - tailHeight) * std::exp(-x / kFastFall);
    }

    double base_, peak_;
    std::vector<Pulse> pulses_;
    std::vector<double> startLevel_;
    std::size_t next_ = 0;
};

// Square or sine periods, each starting at its trough; the centre level between them.
class Wave {
  public:
    // A 1 bit becomes two periods of half a cell and a 0 bit one period of a whole cell, so the
    // bits differ in frequency and both fill their cell.
    Wave(const Layout& lay, bool square, double centre, double amplitude)
        : square_(square), centre_(centre), amplitude_(amplitude) {
        for (const Cell& c : lay.cells) {
            if (c.bit) {
                periods_.push_back({c.start, lay.cellSamples / 2});
                periods_.push_back({c.start + lay.cellSamples / 2, lay.cellSamples / 2});
            } else {
                periods_.push_back({c.start, lay.cellSamples});
            }
        }
        for (int j = 0; j < lay.beepPulses; ++j)
            periods_.push_back({lay.beepStart + j * kBeepPeriod, kBeepPeriod});
    }

    double Level(double u) {
        while (next_ < periods_.size() && periods_[next_].start <= u) ++next_;
        // before is the last period that has started and after the next one to come; either is
        // null at its end of the list.
        const Period* before = next_ > 0 ? &periods_[next_ - 1] : nullptr;
        const Period* after = next_ < periods_.size() ? &periods_[next_] : nullptr;
        if (before && u < before->start + before->length) {
            double phase = (u - before->start) / before->length;
            // The high half sits in the middle of the period. In a period of 40 samples the level
            // is low for 0 to 10, high for 10 to 30 and low again until 40; the plateau rule below
            // stretches that last trough to 50 if nothing follows.
            if (square_) return phase >= 0.25 && phase < 0.75 ? High() : Low();
            // The minus sign puts the trough at phase 0 and the crest at 0.5, so neighbouring
            // periods join at the same level.
            return centre_ - amplitude_ * std::cos(2.0 * std::numbers::pi * phase);
        }
        // A square wave's trough is a plateau across the period boundary; keep it whole at
        // the ends of a stream so that the first and last slopes are as long as the others.
        if (square_ && ((before && u < before->start + before->length * 1.25) ||
                        (after && u >= after->start - after->length * 0.25)))
            return Low();
        return centre_;
    }

  private:
    struct Period {
        double start, length;
    };
    double High() const { return centre_ + amplitude_; }
    double Low() const { return centre_ - amplitude_; }
    bool square_;
    double centre_, amplitude_;
    std::vector<Period> periods_;
    std::size_t next_ = 0;
};

// Rectangular pulses; a sample is the mean level over [u, u + 1). Level() must be called
// with non-decreasing times.
class CleanPulses {
  public:
    CleanPulses(const Layout& lay, double width, double base, double height)
        : base_(base), height_(height) {
        // Pulses under half a cell do not overlap within or between cells. Written with negations,
        // the test refuses NaN too.
        if (!(width > 0) || !(width < lay.cellSamples / 2))
            throw std::invalid_argument("pulseWidth must be above 0 and under half a cell");
        for (const Cell& c : lay.cells) {
            pulses_.push_back({c.start, c.start + width});
            if (c.bit)
                pulses_.push_back(
                    {c.start + lay.cellSamples / 2, c.start + lay.cellSamples / 2 + width});
        }
        // A beep pulse is at most half the beep period, 7.5 samples, so that wide data pulses do
        // not make the beep run together.
        const double beepWidth = std::min(width, kBeepPeriod / 2);
        for (int j = 0; j < lay.beepPulses; ++j) {
            double start = lay.beepStart + j * kBeepPeriod;
            pulses_.push_back({start, start + beepWidth});
        }
    }

    // Skips pulses that ended by u, then adds up the part of [u, u + 1) that each remaining one
    // covers. For a pulse from 0 to 6.5, the sample at u = 6 is half covered and gets base plus
    // half the height.
    double Level(double u) {
        while (next_ < pulses_.size() && pulses_[next_].end <= u) ++next_;
        double covered = 0;
        for (std::size_t k = next_; k < pulses_.size() && pulses_[k].start < u + 1; ++k)
            covered += std::min(u + 1, pulses_[k].end) - std::max(u, pulses_[k].start);
        return base_ + height_ * covered;
    }

  private:
    struct Pulse {
        double start, end;
    };
    double base_, height_;
    std::vector<Pulse> pulses_;
    std::size_t next_ = 0;
};

// Tape time against sample index (from the first cell) when the speed grows linearly with
// tape position from 1 to 1 + drift: du/dn = 1 + k u.
class Warp {
  public:
    // At a drift of -1 the tape would stand still at the end and the logarithm would be infinite,
    // so such values are refused.
    Warp(double drift, double end) : end_(end), endSpeed_(1.0 + drift) {
        if (drift <= -1.0) throw std::invalid_argument("speedDrift must be above -1");
        // An empty layout gets k = 0, which also selects the plain one-to-one mapping. k_ has to
        // be set before IndexInside is called. With drift 0.1 and end 1000, k is 0.0001 and the
        // end falls at index ln(1.1) / 0.0001, about 953.1.
        k_ = end > 0 ? drift / end : 0.0;
        endIndex_ = IndexInside(end);
    }
    // The solution of the equation above: u = (e^(kn) - 1) / k. Past the layout's end the speed
    // stays at its final value. expm1, like log1p in the inverse, keeps precision when k is tiny.
    double TimeAt(double n) const {
        if (n > endIndex_) return end_ + (n - endIndex_) * endSpeed_;
        return k_ == 0 ? n : std::expm1(k_ * n) / k_;
    }
    // The inverse of TimeAt, used to find the sample where a marked cell starts.
    double IndexAt(double u) const {
        if (u > end_) return endIndex_ + (u - end_) / endSpeed_;
        return IndexInside(u);
    }
    double EndIndex() const { return endIndex_; }

  private:
    double IndexInside(double u) const { return k_ == 0 ? u : std::log1p(k_ * u) / k_; }
    double end_, endSpeed_, k_ = 0, endIndex_ = 0;
};

// Calls out(i, total, level) for every sample in order, total being the sample count.
template <typename Source, typename Out>
void Render(Source& source, const Layout& lay, const EncodeOptions& o, Out&& out) {
    Warp warp(o.speedDrift, lay.end);
    // Rounded up so that the last, partly filled sample is kept; in the example of 953.1 the body
    // has 954 samples.
    auto body = static_cast<std::size_t>(std::ceil(warp.EndIndex()));
    std::size_t lead = static_cast<std::size_t>(std::max(0, o.leadingSilence));
    std::size_t total = lead + body + static_cast<std::size_t>(std::max(0, o.trailingSilence));
    Gaussian gauss(o.seed);
    for (std::size_t i = 0; i < total; ++i) {
        // Sample 0 of the body is the start of the first cell. Samples of the leading silence have
        // negative n, which goes to the source unwarped.
        double n = static_cast<double>(i) - static_cast<double>(lead);
        double v = source.Level(n < 0 ? n : warp.TimeAt(n));
        // Mirrors the level within 0 to 255, so the resting level moves too: 128 becomes 127.
        // Noise comes afterwards and is added to the silences as well.
        if (o.invert) v = 255.0 - v;
        if (o.noiseSigma > 0) v += o.noiseSigma * gauss();
        out(i, total, v);
    }
}

template <typename Out>
void RenderShape(const Layout& lay, const EncodeOptions& o, Out&& out) {
    switch (o.shape) {
        case Shape::Homelab2Pulse: {
            // This source takes a peak level, hence offset plus amplitude, while the other two
            // take the amplitude as a height.
            PulseTrain train(lay, o.pulseRise, o.dcOffset, o.dcOffset + o.amplitude);
            return Render(train, lay, o, out);
        }
        case Shape::CleanPulse: {
            CleanPulses pulses(lay, o.pulseWidth, o.dcOffset, o.amplitude);
            return Render(pulses, lay, o, out);
        }
        case Shape::Square:
        case Shape::Sine: {
            Wave wave(lay, o.shape == Shape::Square, o.dcOffset, o.amplitude);
            return Render(wave, lay, o, out);
        }
    }
}

Layout LayStreams(const std::vector<std::vector<bool>>& streams,
                  const std::vector<std::size_t>& markBits, const EncodeOptions& o) {
    // Every encoding passes through this check before any cell is placed; the negated form refuses
    // NaN as well.
    if (!(o.cellSamples > 0)) throw std::invalid_argument("cellSamples must be positive");
    return Lay(streams, markBits, o);
}

std::vector<uint8_t> EncodeStreams(const std::vector<std::vector<bool>>& streams,
                                   const std::vector<std::size_t>& markBits, const EncodeOptions& o,
                                   std::vector<std::size_t>* marks) {
    Layout lay = LayStreams(streams, markBits, o);
    if (marks) {
        // Uses the same drift and end as Render, so the marks match the samples. Each mark is the
        // first sample at or after the cell's start: without drift, a cell at 500.4 after 100
        // samples of leading silence gives 601.
        Warp warp(o.speedDrift, lay.end);
        marks->clear();
        for (double u : lay.marks)
            marks->push_back(static_cast<std::size_t>(std::max(0, o.leadingSilence)) +
                             static_cast<std::size_t>(std::ceil(warp.IndexAt(u))));
    }
    std::vector<uint8_t> samples;
    RenderShape(lay, o, [&](std::size_t i, std::size_t total, double v) {
        // The total is known only inside Render, so the buffer is sized at the first sample. With
        // no samples at all this is not called and the result is empty.
        if (i == 0) samples.resize(total);
        // Noise can push a level out of the byte range; clamping before the cast turns 260.3 into
        // 255 instead of letting it wrap to 4.
        samples[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    });
    return samples;
}

}  // namespace

// Each pair of uniform numbers gives two normal ones; the second is kept in spare_ for the next
// call, so the engine advances on every other call.
double Gaussian::operator()() {
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    // Box-Muller; 1 - u keeps the logarithm finite. Uniform numbers from 32 bits of the
    // engine, portable.
    double u1 = 1.0 - engine_() / 4294967296.0;
    double u2 = engine_() / 4294967296.0;
    // u1 is at least 2^-32, so r is at most about 6.66 and no noise value goes beyond that many
    // sigmas.
    double r = std::sqrt(-2.0 * std::log(u1));
    double a = 2.0 * std::numbers::pi * u2;
    spare_ = r * std::sin(a);
    haveSpare_ = true;
    return r * std::cos(a);
}

// The block's bytes in tape order, with no trailer after the end byte. A negative leader counts as
// none. Start and length go low byte first: 0x4016 is written as 16 40.
std::vector<uint8_t> TapeBytes(const TapeBlock& block) {
    std::vector<uint8_t> out(static_cast<std::size_t>(std::max(0, block.leaderZeroBytes)), 0);
    out.push_back(0xA5);
    out.insert(out.end(), block.name.begin(), block.name.end());
    out.push_back(0);
    auto len = static_cast<uint16_t>(block.data.size());
    for (uint16_t w : {block.startAddr, len}) {
        out.push_back(static_cast<uint8_t>(w & 0xFF));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    out.insert(out.end(), block.data.begin(), block.data.end());
    // An override is written as given, which allows blocks whose checksum does not match their
    // data.
    out.push_back(block.checksumOverride.value_or(DataChecksum(block.data)));
    out.push_back(block.endByte);
    return out;
}

// Most significant bit first, so 0xA5 becomes 1 0 1 0 0 1 0 1.
std::vector<bool> BytesToBits(const std::vector<uint8_t>& bytes) {
    std::vector<bool> bits;
    bits.reserve(bytes.size() * 8);
    for (uint8_t b : bytes)
        for (int i = 7; i >= 0; --i) bits.push_back(((b >> i) & 1) != 0);
    return bits;
}

EncodeOptions DefaultOptions(Shape shape) {
    EncodeOptions o;
    o.shape = shape;
    // Square and sine swing around the offset, here between 28 and 228, so they need it near
    // mid-range. Clean pulses rest at 128 and rise to 228.
    if (shape != Shape::Homelab2Pulse) {
        o.amplitude = 100;
        o.dcOffset = 128;
    }
    return o;
}

std::vector<uint8_t> EncodeTape(const std::vector<TapeBlock>& blocks,
                                const EncodeOptions& options) {
    std::vector<std::size_t> unused;
    return EncodeTape(blocks, options, unused);
}

std::vector<uint8_t> EncodeTape(const std::vector<TapeBlock>& blocks, const EncodeOptions& options,
                                std::vector<std::size_t>& syncLastCellStarts) {
    std::vector<std::vector<bool>> streams;
    std::vector<std::size_t> markBits;
    for (const TapeBlock& b : blocks) {
        streams.push_back(BytesToBits(TapeBytes(b)));
        // The index of the last bit of the 0xA5 byte that follows the leader: with 2 leader bytes
        // it is 2 x 8 + 7 = 23. Each block has that bit, so the caller gets one start per block,
        // in order.
        markBits.push_back(static_cast<std::size_t>(std::max(0, b.leaderZeroBytes)) * 8 + 7);
    }
    return EncodeStreams(streams, markBits, options, &syncLastCellStarts);
}

// The bits form a single stream, so blockGap has no effect here.
std::vector<uint8_t> EncodeBits(const std::vector<bool>& bits, const EncodeOptions& options) {
    return EncodeStreams({bits}, {}, options, nullptr);
}

std::vector<uint8_t> EncodeBytes(const std::vector<uint8_t>& bytes, const EncodeOptions& options) {
    return EncodeBits(BytesToBits(bytes), options);
}

// Runs the same rendering as EncodeStreams but passes the levels on as they are, neither rounded
// nor clamped, so noise may take them outside 0 to 255.
int64_t EncodeLevels(const std::vector<std::vector<bool>>& streams, const EncodeOptions& options,
                     const LevelSink& sink) {
    Layout lay = LayStreams(streams, {}, options);
    std::vector<double> chunk;
    chunk.reserve(kChunk);
    int64_t count = 0;
    RenderShape(lay, options, [&](std::size_t, std::size_t, double v) {
        chunk.push_back(v);
        ++count;
        // Chunks are full except perhaps the last, which is sent after the loop if it holds
        // anything.
        if (chunk.size() == kChunk) {
            sink(chunk);
            chunk.clear();
        }
    });
    if (!chunk.empty()) sink(chunk);
    return count;
}

}  // namespace zantor
