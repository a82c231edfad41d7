#include "decoder/pulse_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace zantor {

namespace {

using Kind = PulseSymbol::Kind;
using Loss = PulseSymbol::Loss;

constexpr double kStandardCell44k = 66.7;
// Cells of leader before a sync byte, at most, that are looked through for it.
constexpr size_t kLongestLeader = 8192;

// Follows a block's bytes as the parser will, to know where it ends and how far it got.
class BlockScan {
  public:
    // strictHunt: before the sync byte, a 1 bit that cannot begin A5 ends the hunt (a
    // reader that locked on something that is no leader stops there); otherwise the hunt
    // goes on as the sweeps' does.
    explicit BlockScan(bool strictHunt) : strict_(strictHunt) {}

    enum class State { Hunt, Name, Header, Data, Checksum, End, Done, Failed };

    void Bit(int bit) {
        if (state_ == State::Hunt) {
            Hunt(bit);
            return;
        }
        if (state_ == State::Done || state_ == State::Failed) return;
        ++bitsAfterSync_;
        byte_ = static_cast<uint8_t>(byte_ * 2 + bit);
        if (++bitCount_ < 8) return;
        bitCount_ = 0;
        Byte(byte_);
    }

    State state() const { return state_; }
    bool HeaderRead() const { return state_ == State::Data || state_ >= State::Checksum; }
    bool NextBitIsLast() const { return state_ == State::End && bitCount_ == 7; }
    bool ChecksumOk() const { return checksumOk_; }
    int BitsAfterSync() const { return bitsAfterSync_; }
    // Bytes left after the header: data, checksum and end byte.
    int BytesLeft() const { return len_ - dataRead_ + 2; }

  private:
    void Hunt(int bit) {
        shift_ = static_cast<uint8_t>(shift_ * 2 + bit);
        if (!strict_) {
            if (bit == 1 && ++ones_ > 16) zeros_ = 0;
            if (bit == 0) {
                ++zeros_;
                ones_ = 0;
            }
            if (shift_ == 0xA5 && zeros_ > 64) Sync();
            return;
        }
        if (bit == 0 && sinceOne_ < 0) {
            ++zeros_;
            return;
        }
        sinceOne_ = sinceOne_ < 0 ? 1 : sinceOne_ + 1;
        const unsigned mask = (1u << sinceOne_) - 1;
        if ((shift_ & mask) != ((0xA5u >> (8 - sinceOne_)) & mask) || zeros_ < kMinZeros) {
            state_ = State::Failed;
        } else if (sinceOne_ == 8) {
            Sync();
        }
    }
    void Sync() {
        state_ = State::Name;
        bitCount_ = 0;
    }

    void Byte(uint8_t b) {
        switch (state_) {
            case State::Name:
                if (b == 0) {
                    state_ = State::Header;
                } else if (++nameLen_ > 64) {
                    state_ = State::Failed;
                }
                break;
            case State::Header:
                header_[headerRead_++] = b;
                if (headerRead_ == 4) {
                    len_ = header_[2] + 256 * header_[3];
                    // A length of 0 never ends the data, as the parser reads it.
                    state_ = len_ == 0 ? State::Failed : State::Data;
                }
                break;
            case State::Data:
                sum_ = static_cast<uint8_t>(sum_ + b);
                if (++dataRead_ == len_) state_ = State::Checksum;
                break;
            case State::Checksum:
                checksumOk_ = b == sum_;
                state_ = State::End;
                break;
            case State::End:
                state_ = State::Done;
                break;
            default:
                break;
        }
    }

    static constexpr int kMinZeros = 32;
    bool strict_;
    State state_ = State::Hunt;
    uint8_t shift_ = 0;
    int zeros_ = 0;
    int ones_ = 0;
    int sinceOne_ = -1;
    int bitsAfterSync_ = 0;
    int bitCount_ = 0;
    uint8_t byte_ = 0;
    int nameLen_ = 0;
    uint8_t header_[4] = {};
    int headerRead_ = 0;
    int len_ = 0;
    int dataRead_ = 0;
    uint8_t sum_ = 0;
    bool checksumOk_ = false;
};

PulseSymbol Symbol(Kind kind, double pos, Loss loss = Loss::None) {
    PulseSymbol s;
    s.kind = kind;
    s.pos = static_cast<int32_t>(std::llround(pos));
    s.loss = loss;
    return s;
}

// How far the event reader's symbols read a block: INT_MAX for a block read whole with
// its checksum matching, else the most bits read after a sync byte.
int EventProgress(const std::vector<PulseSymbol>& symbols, size_t from, size_t to) {
    int best = 0;
    BlockScan scan(false);
    for (size_t i = from; i < to; ++i) {
        const PulseSymbol& s = symbols[i];
        if (s.kind == Kind::Lost) {
            if (s.mayBeZero && scan.NextBitIsLast()) scan.Bit(0);
        } else {
            scan.Bit(s.kind == Kind::One ? 1 : 0);
        }
        if (scan.state() == BlockScan::State::Done && scan.ChecksumOk()) return INT_MAX;
        best = std::max(best, scan.BitsAfterSync());
        if (s.kind == Kind::Lost || scan.state() == BlockScan::State::Done ||
            scan.state() == BlockScan::State::Failed) {
            scan = BlockScan(false);
        }
    }
    return best;
}

// Where the event reader's symbols from index `from` on read a whole block with its
// checksum matching straight out of the leader they begin in: the position of the block's
// last symbol; -1 when they break off first.
int64_t EventBlockEnd(const std::vector<PulseSymbol>& symbols, size_t from) {
    BlockScan scan(false);
    for (size_t i = from; i < symbols.size(); ++i) {
        // A leader longer than this is no leader the scanner locked on.
        if (scan.state() == BlockScan::State::Hunt && i - from > kLongestLeader) return -1;
        const PulseSymbol& s = symbols[i];
        if (s.kind == Kind::Lost) {
            if (!(s.mayBeZero && scan.NextBitIsLast())) return -1;
            scan.Bit(0);
        } else {
            scan.Bit(s.kind == Kind::One ? 1 : 0);
        }
        if (scan.state() == BlockScan::State::Done) return scan.ChecksumOk() ? s.pos : -1;
        if (scan.state() == BlockScan::State::Failed) return -1;
    }
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// LeaderScanner

LeaderScanner::LeaderScanner(uint32_t sampleRate, int64_t firstPos)
    : fed_(firstPos),
      first_(firstPos),
      minCell_(kStandardCell44k / 4 * sampleRate / 44100.0),
      maxCell_(kStandardCell44k * 2 * sampleRate / 44100.0) {
    tracks_[0].polarity = 1;
    tracks_[1].polarity = -1;
}

void LeaderScanner::Onset(Track& t, double pos,
                          const std::function<void(const LeaderLock&)>& onLock) {
    if (!t.running) {
        const double iv = pos - t.last;
        t.last = pos;
        if (iv >= minCell_ && iv <= maxCell_) {
            t.running = true;
            t.first = pos - iv;
            t.cell = iv;
            t.cells = 1;
            t.pulses = 2;
            t.halves = 0;
        }
        return;
    }
    const double iv = pos - t.last;
    const double r = iv / t.cell;
    // Between two pulses: an echo or a click, or the second pulse of a 1 bit, which
    // leader has none of; measure on from the last pulse.
    if (r < 0.6) {
        if (r > 0.4) ++t.halves;
        return;
    }
    const double n = std::round(r);
    if (n > 3 || std::fabs(r - n) > 0.15 * n) {
        t.running = false;
        Onset(t, pos, onLock);  // the interval may begin the next run
        return;
    }
    t.cell += (iv / n - t.cell) / 8;
    t.last = pos;
    t.cells += static_cast<int>(n);
    ++t.pulses;
    if (t.cells < kLockCells) return;
    t.running = false;
    if (t.pulses >= kMinPulseShare * (t.cells + 1) && t.halves * 8 <= t.cells &&
        pos >= t.quietUntil) {
        onLock(LeaderLock{t.first, t.cell, t.polarity});
        // The rest of this leader holds nothing new.
        t.quietUntil = pos + 256 * t.cell;
    }
}

void LeaderScanner::Feed(const uint8_t* samples, size_t count,
                         const std::function<void(const LeaderLock&)>& onLock) {
    static_assert(kLag == 3);
    // Refractory time after an onset: half the shortest cell.
    const int64_t refractory = static_cast<int64_t>(minCell_ / 2);
    // Everything in locals, and free of branches but for the onsets found, so that noise
    // costs no mispredictions.
    uint8_t h1 = history_[0], h2 = history_[1], h3 = history_[2], h4 = history_[3];
    auto shift = [&](uint8_t x) {
        h4 = h3;
        h3 = h2;
        h2 = h1;
        h1 = x;
    };
    size_t i = 0;
    // Onsets last several samples: only those at even positions are looked at, which
    // halves the cost; the block reader times the pulses to the sample.
    if (fed_ & 1 && count > 0) shift(samples[i++]);
    for (; i + 1 < count; i += 2) {
        const int64_t pos = fed_ + static_cast<int64_t>(i);
        const uint8_t x = samples[i];
        const int32_t onset = pos < first_ + kLag + 1 ? 0 : x + h1 - h3 - h4;
        shift(x);
        shift(samples[i + 1]);
        for (Track& t : tracks_) {
            const int32_t v = t.polarity * onset;
            const int32_t v8 = v * 256;
            t.envelope = std::max(v8, t.envelope - (t.envelope >> 6));
            const bool ends = t.inPeak && 2 * v < t.peak;
            const bool starts = !t.inPeak && v >= kMinOnset && 4 * v8 >= 3 * t.envelope &&
                                pos - t.lastEvent > refractory;
            const bool higher = t.inPeak && v > t.peak;
            t.peak = starts || higher ? v : t.peak;
            t.peakAt = starts || higher ? pos : t.peakAt;
            t.inPeak = (t.inPeak && !ends) || starts;
            if (ends) {
                t.lastEvent = t.peakAt;
                Onset(t, static_cast<double>(t.peakAt), onLock);
            }
        }
    }
    if (i < count) shift(samples[i]);
    history_[0] = h1;
    history_[1] = h2;
    history_[2] = h3;
    history_[3] = h4;
    fed_ += static_cast<int64_t>(count);
}

std::vector<LeaderLock> LeaderScanner::FindAll(const uint8_t* samples, size_t count,
                                               uint32_t sampleRate) {
    std::vector<LeaderLock> out;
    LeaderScanner scanner(sampleRate);
    scanner.Feed(samples, count, [&out](const LeaderLock& l) { out.push_back(l); });
    SortLeaders(out);
    return out;
}

void SortLeaders(std::vector<LeaderLock>& out) {
    // The two polarities report in their own order.
    std::sort(out.begin(), out.end(),
              [](const LeaderLock& a, const LeaderLock& b) { return a.pos < b.pos; });
    // A pulse gives onsets of both polarities, its start and the edge after its peak a few
    // samples later. Where both locked on one leader, keep the start: the one earlier in
    // the cell, so that positions are those of the pulses' starts.
    std::vector<LeaderLock> kept;
    for (const LeaderLock& l : out) {
        if (!kept.empty()) {
            LeaderLock& k = kept.back();
            const double apart = l.pos - k.pos;
            const double phase = apart - k.cell * std::round(apart / k.cell);
            if (l.polarity != k.polarity && apart < 64 * k.cell && std::fabs(phase) < k.cell / 3) {
                if (phase < 0)
                    k = LeaderLock{l.pos - k.cell * std::ceil(apart / k.cell), l.cell, l.polarity};
                continue;
            }
        }
        kept.push_back(l);
    }
    out = std::move(kept);
}

// ---------------------------------------------------------------------------
// BlockReader

namespace {

class MatchedFilter {
  public:
    MatchedFilter(const uint8_t* samples, size_t count) : x_(samples), count_(count) {}

    // Learns the pulse from the leader: the mean of the samples around each onset, less
    // its own mean, so that neither DC nor hum that is slow against a cell passes. The
    // taps are kept as integers, which the compiler turns into vector code.
    void Learn(const std::vector<int64_t>& onsets, int pre, int width) {
        pre_ = pre;
        std::vector<double> mean(static_cast<size_t>(pre + width), 0.0);
        for (int64_t at : onsets) {
            for (int j = 0; j < pre + width; ++j)
                mean[static_cast<size_t>(j)] += Sample(at - pre + j);
        }
        double dc = 0;
        for (double& v : mean) {
            v /= static_cast<double>(onsets.size());
            dc += v;
        }
        dc /= static_cast<double>(mean.size());
        double peak = 0;
        for (double& v : mean) {
            v -= dc;
            peak = std::max(peak, std::fabs(v));
        }
        // At most 2^11 times a sample of at most 2^8, over at most 2^6 taps: within 2^25.
        const double scale = peak > 0 ? 2047 / peak : 0;
        taps_.resize(mean.size());
        for (size_t j = 0; j < mean.size(); ++j)
            taps_[j] = static_cast<int32_t>(std::lround(mean[j] * scale));
    }

    // The filter's output with the pulse's onset at n.
    float At(int64_t n) const {
        const int64_t from = n - pre_;
        const auto taps = static_cast<int64_t>(taps_.size());
        if (from < 0 || from + taps > static_cast<int64_t>(count_)) return 0;
        const uint8_t* s = x_ + from;
        const int32_t* w = taps_.data();
        int32_t sum = 0;
        for (int64_t j = 0; j < taps; ++j) sum += w[j] * s[j];
        return static_cast<float>(sum);
    }

    struct Peak {
        double pos;
        float value;
    };
    // The strongest output within radius of centre, its place refined between samples.
    Peak Best(double centre, int radius) const {
        const int64_t c = std::llround(centre);
        float v[kMaxSpan] = {};
        const int span = std::min(2 * radius + 3, kMaxSpan);
        const int64_t first = c - radius - 1;
        for (int k = 0; k < span; ++k) v[k] = At(first + k);
        int best = 1 + radius;
        for (int k = 1; k < span - 1; ++k) {
            if (v[k] > v[best]) best = k;
        }
        double pos = static_cast<double>(first + best);
        const float l = v[best - 1], r = v[best + 1];
        const float den = l - 2 * v[best] + r;
        if (den < 0) pos += std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
        return {pos, v[best]};
    }

    static constexpr int kMaxSpan = 64;

  private:
    float Sample(int64_t n) const {
        if (n < 0 || n >= static_cast<int64_t>(count_)) return 0;
        return x_[n];
    }
    const uint8_t* x_;
    size_t count_;
    int pre_ = 0;
    std::vector<int32_t> taps_;
};

// Loop gains of the bit clock: the share of a timing error taken into the phase at once,
// and into the cell.
constexpr double kPhaseGain = 0.5;
constexpr double kCellGain = 0.05;
// A cell's pulse is timed only when its filter output reaches this share of the recent
// pulses'; weaker ones are coasted through on the clock.
constexpr double kTimedShare = 0.3;
// Outputs below this share of the recent pulses' are taken for a loss, not a dropout, and
// do not lower the reference.
constexpr double kFollowShare = 0.1;
// Cells the clock coasts through before the reading gives up.
constexpr int kCoastCells = 48;
// Cells in a row timed at the edge of their search window before the clock counts as lost.
constexpr int kEdgeCells = 6;
constexpr int kLearnCells = 16;
constexpr int kSteadyCells = 8;

}  // namespace

CarefulRead BlockReader::Read(const uint8_t* x, size_t count, const LeaderLock& lock,
                              const std::function<bool(int32_t)>& savedAt) {
    CarefulRead out;
    out.from = static_cast<int32_t>(std::llround(lock.pos));
    out.to = out.from;
    double cell = lock.cell;
    const int pol = lock.polarity;
    const auto n = static_cast<int64_t>(count);
    auto onset = [&](int64_t i) -> int {
        if (i < LeaderScanner::kLag + 1 || i >= n) return INT_MIN;
        return pol *
               (x[i] + x[i - 1] - x[i - LeaderScanner::kLag] - x[i - LeaderScanner::kLag - 1]);
    };

    // The leader's first onsets, each looked for a cell after the one before.
    std::vector<int64_t> onsets;
    double t = lock.pos;
    const int seek = std::max(2, static_cast<int>(cell / 8));
    for (int k = 0; k < kLearnCells; ++k) {
        const int64_t c = std::llround(t);
        int64_t best = c;
        for (int64_t i = c - seek; i <= c + seek; ++i) {
            if (onset(i) > onset(best)) best = i;
        }
        if (onset(best) == INT_MIN) return out;
        onsets.push_back(best);
        t = static_cast<double>(best) + cell;
    }
    cell = static_cast<double>(onsets.back() - onsets.front()) / (kLearnCells - 1);
    const int pre = std::clamp(static_cast<int>(cell / 6), 2, 8);
    const int width = std::clamp(static_cast<int>(cell * 0.4), 6, 32);
    MatchedFilter filter(x, count);
    filter.Learn(onsets, pre, width);

    double reference = 0;
    for (int64_t at : onsets) reference += filter.At(at);
    reference /= kLearnCells;
    if (!(reference > 0)) return out;

    const int radius = std::clamp(static_cast<int>(cell / 10), 2, 30);
    const int halfRadius = std::max(1, radius / 2);
    BlockScan scan(true);
    t = static_cast<double>(onsets.front());
    MatchedFilter::Peak cur = filter.Best(t, radius);
    int weak = 0;
    int atEdge = 0;
    // The end of the last stretch read steadily (kSteadyCells timed near where expected):
    // where a reading given up on went wrong, as near as can be told.
    int steady = 0;
    double steadyEnd = t;
    auto stop = [&](double pos, Loss why) {
        out.symbols.push_back(Symbol(Kind::Lost, why == Loss::None ? pos : steadyEnd, why));
        out.to = static_cast<int32_t>(std::llround(pos));
    };
    for (;;) {
        if (t + 2 * cell + width >= static_cast<double>(n)) {
            stop(t, Loss::Signal);
            return out;
        }
        const bool timed = cur.value >= kTimedShare * reference;
        double start = t;
        if (timed) {
            const double err = cur.pos - t;
            start = t + kPhaseGain * err;
            cell += kCellGain * err;
            atEdge = std::fabs(err) >= radius - 0.25 ? atEdge + 1 : 0;
            weak = 0;
            steady = std::fabs(err) < radius / 2.0 ? steady + 1 : 0;
            if (steady >= kSteadyCells) steadyEnd = start + cell;
        } else {
            ++weak;
            steady = 0;
            if (out.synced) ++out.coastedAfterSync;
        }
        if (cur.value >= kFollowShare * reference) reference += (cur.value - reference) / 8;
        if (weak > kCoastCells) {
            stop(t, Loss::Signal);
            return out;
        }
        if (atEdge >= kEdgeCells) {
            stop(start, Loss::Clock);
            return out;
        }
        const MatchedFilter::Peak half = filter.Best(start + cell / 2, halfRadius);
        const double nextT = start + cell;
        const MatchedFilter::Peak next = filter.Best(nextT, radius);
        // A 1 bit has a pulse at half cell as strong as those around it; compare with the
        // pulses that begin this cell and the next, so that the level may change.
        const double around = scan.NextBitIsLast()
                                  ? std::max(0.0f, cur.value)
                                  : (std::max(0.0f, cur.value) + std::max(0.0f, next.value)) / 2;
        const int bit = half.value > 0.5 * around ? 1 : 0;
        out.symbols.push_back(bit ? Symbol(Kind::One, start + cell / 2)
                                  : Symbol(Kind::Zero, start));
        const bool wasHunting = scan.state() == BlockScan::State::Hunt;
        scan.Bit(bit);
        const BlockScan::State st = scan.state();
        if (st == BlockScan::State::Failed) {
            stop(start + cell, Loss::None);
            return out;
        }
        if (wasHunting && st != BlockScan::State::Hunt) {
            out.synced = true;
            out.syncPos = out.symbols.back().pos;
            if (savedAt(out.symbols.back().pos)) out.skipped = true;
        }
        if (out.synced) out.bitsAfterSync = scan.BitsAfterSync();
        if (out.skipped && scan.HeaderRead()) {
            // Saved by the sweeps: step over its data without reading it.
            out.to = static_cast<int32_t>(std::llround(nextT + scan.BytesLeft() * 8 * cell));
            return out;
        }
        if (st == BlockScan::State::Done) {
            out.complete = true;
            out.checksumOk = scan.ChecksumOk();
            stop(nextT, Loss::None);
            return out;
        }
        cur = next;
        t = nextT;
    }
}

// ---------------------------------------------------------------------------

namespace {

// The stretches in which the event reader's symbols read a block whole with its checksum
// matching: from the first symbol after the break before it (where the reader locked on
// its leader) to the block's last symbol.
std::vector<std::pair<int64_t, int64_t>> BlocksReadWhole(const std::vector<PulseSymbol>& symbols) {
    std::vector<std::pair<int64_t, int64_t>> out;
    BlockScan scan(false);
    int64_t since = symbols.empty() ? 0 : symbols.front().pos;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const PulseSymbol& s = symbols[i];
        if (s.kind == Kind::Lost && !(s.mayBeZero && scan.NextBitIsLast())) {
            scan = BlockScan(false);
            since = i + 1 < symbols.size() ? symbols[i + 1].pos : s.pos;
            continue;
        }
        scan.Bit(s.kind == Kind::One ? 1 : 0);
        if (scan.state() == BlockScan::State::Done) {
            if (scan.ChecksumOk()) out.emplace_back(since, s.pos);
            scan = BlockScan(false);
            since = s.pos;
        } else if (scan.state() == BlockScan::State::Failed) {
            scan = BlockScan(false);
        }
    }
    return out;
}

}  // namespace

PulseReading ReadPulses(const uint8_t* samples, size_t count, uint32_t sampleRate,
                        const CancelToken* cancel) {
    PulseReading r;
    r.symbols = PulseDecoder::ReadAll(samples, count, sampleRate, cancel);
    const std::vector<PulseSymbol>& events = r.symbols;
    // Leaders are looked for only where the event reader read no block whole: on a good
    // recording that is little more than the gaps between programs.
    std::vector<std::pair<int64_t, int64_t>> skip = BlocksReadWhole(events);
    skip.emplace_back(static_cast<int64_t>(count), static_cast<int64_t>(count));
    int64_t from = 0;
    for (const auto& [a, b] : skip) {
        if (a > from) {
            LeaderScanner scanner(sampleRate, from);
            // In pieces, so that a cancel is seen soon.
            constexpr int64_t kPiece = int64_t{1} << 22;
            for (int64_t at = from; at < a; at += kPiece) {
                ThrowIfCancelled(cancel);
                scanner.Feed(samples + at, static_cast<size_t>(std::min(kPiece, a - at)),
                             [&r](const LeaderLock& l) { r.leaders.push_back(l); });
            }
        }
        from = std::max(from, b);
    }
    SortLeaders(r.leaders);

    // The blocks are read here, on the pulse thread, while the sweeps run; which of them
    // the sweeps saved is known only afterwards.
    const auto never = [](int32_t) { return false; };
    double readUpTo = -1;
    for (const LeaderLock& lock : r.leaders) {
        if (lock.pos < readUpTo) continue;
        const auto at =
            std::lower_bound(events.begin(), events.end(), lock.pos,
                             [](const PulseSymbol& s, double pos) { return s.pos < pos; });
        const int64_t end = EventBlockEnd(events, static_cast<size_t>(at - events.begin()));
        if (end >= 0) {
            readUpTo = static_cast<double>(end);
            continue;
        }
        ThrowIfCancelled(cancel);
        CarefulRead b = BlockReader::Read(samples, count, lock, never);
        readUpTo = std::max<double>(b.to, lock.pos + 1);
        if (b.synced) r.reads.push_back(std::move(b));
    }
    return r;
}

std::vector<PulseSymbol> ReadCarefully(PulseReading reading,
                                       const std::function<bool(int32_t)>& savedAt) {
    const std::vector<PulseSymbol>& events = reading.symbols;
    // Built only once a block is put in place: most recordings need no copy.
    std::vector<PulseSymbol> out;
    bool replaced = false;
    size_t next = 0;  // the first event symbol not yet passed on
    for (const CarefulRead& b : reading.reads) {
        if (savedAt(b.syncPos)) continue;
        auto first =
            std::lower_bound(events.begin() + static_cast<std::ptrdiff_t>(next), events.end(),
                             b.from, [](const PulseSymbol& s, int32_t pos) { return s.pos < pos; });
        auto last = std::upper_bound(first, events.end(), b.to,
                                     [](int32_t pos, const PulseSymbol& s) { return pos < s.pos; });
        const size_t i0 = static_cast<size_t>(first - events.begin());
        const size_t i1 = static_cast<size_t>(last - events.begin());
        const int theirs = EventProgress(events, i0, i1);
        if (theirs == INT_MAX) continue;
        // A block read mostly on a coasting clock may match its checksum by chance: it is
        // not offered for saving.
        const bool whole = b.complete && b.checksumOk;
        if (whole && b.coastedAfterSync * 4 > b.bitsAfterSync) continue;
        if (!whole && b.bitsAfterSync <= theirs) continue;
        if (!replaced) out.reserve(events.size() + b.symbols.size());
        replaced = true;
        out.insert(out.end(), events.begin() + static_cast<std::ptrdiff_t>(next), first);
        out.push_back(Symbol(Kind::Lost, b.from));
        out.insert(out.end(), b.symbols.begin(), b.symbols.end());
        next = i1;
    }
    if (!replaced) return std::move(reading.symbols);
    out.insert(out.end(), events.begin() + static_cast<std::ptrdiff_t>(next), events.end());
    return out;
}

}  // namespace zantor
