/*
 * Turns programs into a stream of sample levels without ever holding the whole recording. Lay
 * fixes each program's start time from byte counts alone, Pulses then builds one program's tape
 * bytes at a time and yields its pulses in time order, and RenderPrograms averages the pulses over
 * each sample and hands the result to the sink. All times are fractional sample counts from the
 * first cell, so pulse edges need not fall on sample boundaries. RenderLength repeats only the
 * layout step and so gives the same total.
 */
#include "tape/render.h"

#include <cmath>
#include <deque>
#include <stdexcept>

namespace zantor {

namespace {

constexpr std::size_t kChunk = 16384;  // levels handed over at a time

struct Pulse {
    double start, end;  // in samples from the first cell
};

// A program's bytes as they stand on tape.
std::vector<uint8_t> TapeImage(const Program& program, const RenderOptions& r) {
    std::vector<uint8_t> bytes;
    for (const HtpBlock& b : program) {
        bytes.insert(bytes.end(), static_cast<std::size_t>(r.leaderZeroBytes), 0);
        bytes.push_back(0xA5);
        bytes.insert(bytes.end(), b.name.begin(), b.name.end());
        bytes.push_back(0);
        const auto length = static_cast<uint16_t>(b.data.size());
        for (uint16_t w : {b.start, length}) {
            bytes.push_back(static_cast<uint8_t>(w & 0xFF));
            bytes.push_back(static_cast<uint8_t>(w >> 8));
        }
        bytes.insert(bytes.end(), b.data.begin(), b.data.end());
        bytes.push_back(b.checksum);
        bytes.push_back(b.endByte);
        bytes.insert(bytes.end(), static_cast<std::size_t>(r.trailerZeroBytes), 0);
    }
    return bytes;
}

// Has to agree byte for byte with what TapeImage builds, since Lay places programs by this count.
// The 1, 1, 4 and 2 stand for the 0xA5, the zero after the name, start with length, and checksum
// with end byte.
uint64_t TapeBytes(const Program& program, const RenderOptions& r) {
    uint64_t n = 0;
    for (const HtpBlock& b : program) {
        n += static_cast<uint64_t>(r.leaderZeroBytes) + 1 + b.name.size() + 1 + 4 + b.data.size() +
             2 + static_cast<uint64_t>(r.trailerZeroBytes);
    }
    return n;
}

// Where the programs lie on tape: the start of each one's first cell, and the end of the
// last cell. Times are sums in this very order, so that every cell's start is the same
// number wherever it is computed.
struct Times {
    std::vector<double> starts;
    double end = 0;
};

Times Lay(std::span<const Program> programs, const RenderOptions& r, double cell, double gap) {
    Times times;
    double t = 0;
    for (std::size_t s = 0; s < programs.size(); ++s) {
        if (s > 0) t += gap;
        times.starts.push_back(t);
        t += static_cast<double>(TapeBytes(programs[s], r) * 8) * cell;
    }
    times.end = t;
    return times;
}

// The pulses of the programs in order, made as they are asked for.
class Pulses {
  public:
    // Keeps references to the options and times and a view of the programs, so all of these must
    // outlive the object. Filling here makes Front() usable at once.
    Pulses(std::span<const Program> programs, const RenderOptions& r, const Times& times,
           double cell, double width)
        : programs_(programs), options_(r), times_(times), cell_(cell), width_(width) {
        Fill();
    }
    // Front() and Pop() may be called only while this is false.
    bool Done() const { return pending_.empty(); }
    const Pulse& Front() const { return pending_.front(); }
    void Pop() {
        pending_.pop_front();
        if (pending_.empty()) Fill();
    }

  private:
    // The pulses of the next cell (one or two), or nothing after the last.
    void Fill() {
        while (program_ < programs_.size()) {
            if (bit_ < bytes_.size() * 8) {
                const double start = times_.starts[program_] + static_cast<double>(bit_) * cell_;
                pending_.push_back({start, start + width_});
                if ((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1) {
                    const double half = start + cell_ / 2;
                    pending_.push_back({half, half + width_});
                }
                ++bit_;
                return;
            }
            // The first pass loads program 0 without stepping on; later passes move to the next
            // one. A program without blocks yields no bits and is stepped over. After the last one
            // bytes_ becomes empty and pending_ stays empty, which is what Done() reports.
            if (started_) ++program_;
            started_ = true;
            bit_ = 0;
            bytes_ = program_ < programs_.size() ? TapeImage(programs_[program_], options_)
                                                 : std::vector<uint8_t>();
        }
    }

    std::span<const Program> programs_;
    const RenderOptions& options_;
    const Times& times_;
    double cell_, width_;
    std::size_t program_ = 0;
    bool started_ = false;
    std::vector<uint8_t> bytes_;
    std::size_t bit_ = 0;
    std::deque<Pulse> pending_;
};

}  // namespace

// Conditions of the form !(x > 0) also refuse NaN, which x <= 0 would let through. A pulse under
// half a cell keeps the two pulses of a 1 bit apart.
void CheckRenderOptions(const RenderOptions& r) {
    if (r.sampleRate <= 0) throw std::invalid_argument("the sample rate must be positive");
    if (!(r.cellMicros > 0)) throw std::invalid_argument("the bit cell must be longer than 0");
    if (!(r.pulseMicros > 0) || !(r.pulseMicros < r.cellMicros / 2))
        throw std::invalid_argument("the pulse must be longer than 0 and shorter than half a cell");
    if (!(r.gapSeconds >= 0)) throw std::invalid_argument("the gap must not be negative");
    if (!(r.level > 0) || !(r.level <= 1))
        throw std::invalid_argument("the level must be above 0 and at most 1");
    if (r.leaderZeroBytes < 0 || r.trailerZeroBytes < 0)
        throw std::invalid_argument("leader and trailer must not be negative");
}

int64_t RenderLength(std::span<const Program> programs, const RenderOptions& r) {
    CheckRenderOptions(r);
    const double perMicro = r.sampleRate / 1e6;
    const Times times = Lay(programs, r, r.cellMicros * perMicro, r.gapSeconds * r.sampleRate);
    return static_cast<int64_t>(std::ceil(times.end));
}

int64_t RenderPrograms(std::span<const Program> programs, const RenderOptions& r,
                       RenderSink& sink) {
    CheckRenderOptions(r);
    const double perMicro = r.sampleRate / 1e6;
    const double cell = r.cellMicros * perMicro;
    const Times times = Lay(programs, r, cell, r.gapSeconds * r.sampleRate);
    const auto total = static_cast<int64_t>(std::ceil(times.end));
    const double height = r.negative ? -r.level : r.level;

    Pulses pulses(programs, r, times, cell, r.pulseMicros * perMicro);
    std::deque<Pulse> active;  // pulses that reach into the current sample, in order
    std::vector<double> chunk;
    chunk.reserve(kChunk);
    const auto flush = [&] {
        if (!chunk.empty()) sink.Levels(chunk);
        chunk.clear();
    };
    int64_t i = 0;
    while (i < total) {
        const auto u = static_cast<double>(i);
        while (!active.empty() && active.front().end <= u) active.pop_front();
        // Takes in each pulse that starts before this sample ends. There can be several: at 1000
        // Hz a default cell is 1.6 samples, so a 1 bit in the first cell has pulses at 0 and 0.8,
        // both inside sample 0.
        while (!pulses.Done() && pulses.Front().start < u + 1) {
            if (pulses.Front().end > u) active.push_back(pulses.Front());
            pulses.Pop();
        }
        // Here the next pulse starts at u + 1 or later, so its start rounded down is past i and
        // the loop always advances.
        if (active.empty()) {
            // Nothing sounds until the sample the next pulse reaches into.
            int64_t quiet = pulses.Done() ? total
                                          : std::min<int64_t>(
                                                total, static_cast<int64_t>(pulses.Front().start));
            quiet -= i;
            // Only a stretch of at least kChunk samples becomes a Silence call; shorter ones go
            // out as zeros among the levels. Flushing first keeps the sink's input in order.
            if (quiet >= static_cast<int64_t>(kChunk)) {
                flush();
                sink.Silence(quiet);
            } else {
                for (int64_t k = 0; k < quiet; ++k) {
                    chunk.push_back(0.0);
                    if (chunk.size() == kChunk) flush();
                }
            }
            i += quiet;
            continue;
        }
        double covered = 0;
        // A default pulse lasts 6.615 samples, so one starting at 0 fills samples 0 to 5 at 0.9
        // and covers 0.615 of sample 6, which gets 0.5535.
        for (const Pulse& p : active) covered += std::min(u + 1, p.end) - std::max(u, p.start);
        chunk.push_back(0.0 + height * covered);
        if (chunk.size() == kChunk) flush();
        ++i;
    }
    flush();
    return total;
}

}  // namespace zantor
