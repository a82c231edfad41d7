#include "decoder/block_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "decoder/matched_filter.h"
#include "decoder/pulse_block_scan.h"

namespace zantor {

namespace {

using Kind = PulseSymbol::Kind;
using Loss = PulseSymbol::Loss;
using pulse_detail::BlockScan;
using pulse_detail::MatchedFilter;
using pulse_detail::Symbol;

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
// A decision whose margin is under this many times the filter's noise is weak.
constexpr double kSureMargin = 4;
constexpr int kSteadyCells = 8;
// A pulse is timed only where the filter's output reaches this many times its noise.
constexpr double kLiftedNoise = 5;
// Pulses around a cell under this many times the filter's noise say nothing of the level:
// about what the strongest output of noise alone within the search window reaches.
constexpr double kHeardNoise = 3;
// Cells a lower level is held before the clock follows it.
constexpr int kHoldCells = 2;

// How far from where it is expected a cell's pulse is looked for.
int Radius(double cell) { return std::clamp(static_cast<int>(cell / 10), 2, 30); }

// What the leader's first pulses teach: their onsets, the cell they keep, the pulse's shape
// as a matched filter, and the filter's output on them.
struct Leader {
    Leader(const uint8_t* x, size_t count) : filter(x, count) {}
    std::vector<int64_t> onsets;
    double cell = 0;
    int width = 0;  // of the filter's pulse, after its onset
    MatchedFilter filter;
    double reference = 0;
    // The spread of the filter's output where no pulse is: at half cell in the leader's
    // cells (0 bits), about what the pulse's tail leaves there.
    double noise = 0;
    // What a pulse leaves of itself at half cell, as a share of its own output.
    double tail = 0;
};

// The noise of the filter's output at half cell of the leader's cells: the pulse's tail is
// the same in each, so what varies is noise. At least what rounding to levels gives.
double FilterNoise(const Leader& leader, double cell) {
    const std::vector<int64_t>& onsets = leader.onsets;
    double pooled = 0;
    int n = 0;
    for (int off : {-3, 0, 3}) {
        std::vector<double> v;
        for (size_t k = 0; k + 1 < onsets.size(); ++k)
            v.push_back(leader.filter.At(onsets[k] + std::llround(cell / 2) + off));
        double mean = 0;
        for (double x : v) mean += x;
        mean /= static_cast<double>(v.size());
        for (double x : v) pooled += (x - mean) * (x - mean);
        n += static_cast<int>(v.size()) - 1;
    }
    return std::max(std::sqrt(pooled / std::max(1, n)), 0.3 * leader.filter.LevelStep());
}

// The leader's first onsets, each looked for a cell after the one before; false where the
// recording ends first.
bool FindOnsets(const uint8_t* x, size_t count, const LeaderLock& lock,
                std::vector<int64_t>& onsets) {
    const double cell = lock.cell;
    const int pol = lock.polarity;
    const auto n = static_cast<int64_t>(count);
    auto onset = [&](int64_t i) -> int {
        if (i < LeaderScanner::kLag + 1 || i >= n) return INT_MIN;
        return pol *
               (x[i] + x[i - 1] - x[i - LeaderScanner::kLag] - x[i - LeaderScanner::kLag - 1]);
    };
    double t = lock.pos;
    const int seek = std::max(2, static_cast<int>(cell / 8));
    for (int k = 0; k < kLearnCells; ++k) {
        const int64_t c = std::llround(t);
        int64_t best = c;
        for (int64_t i = c - seek; i <= c + seek; ++i) {
            if (onset(i) > onset(best)) best = i;
        }
        if (onset(best) == INT_MIN) return false;
        onsets.push_back(best);
        t = static_cast<double>(best) + cell;
    }
    return true;
}

// The filter learnt from the leader's onsets, less its slope or not: its output on them,
// its noise and its tail. False where it gives the pulses no output.
bool LearnFilter(Leader& leader, int pre, bool lessSlope) {
    leader.filter.Learn(leader.onsets, pre, leader.width, lessSlope);
    double reference = 0, tail = 0;
    for (int64_t at : leader.onsets) {
        reference += leader.filter.At(at);
        tail += leader.filter.Between(static_cast<double>(at) + leader.cell / 2);
    }
    reference /= kLearnCells;
    if (!(reference > 0)) return false;
    leader.reference = reference;
    leader.noise = FilterNoise(leader, leader.cell);
    leader.tail = std::max(0.0, tail / kLearnCells / reference);
    return true;
}

// How far a filter lifts a 1 at half cell above a 0, against its noise.
double Separation(const Leader& leader) {
    return leader.reference * (1 - leader.tail) / leader.noise;
}

// Learns the cell and the pulse from the leader at lock; nothing where it holds no pulses.
// The shape less its slope ignores a rest level that slides (hum, a dropout's fade), but
// where the pulse is short against the filter it leaves side lobes: of the two, the one
// that tells a 1 from a 0 better on the leader.
std::optional<Leader> LearnLeader(const uint8_t* x, size_t count, const LeaderLock& lock) {
    Leader leader(x, count);
    if (!FindOnsets(x, count, lock, leader.onsets)) return std::nullopt;
    const std::vector<int64_t>& onsets = leader.onsets;
    leader.cell = static_cast<double>(onsets.back() - onsets.front()) / (kLearnCells - 1);
    const int pre = std::clamp(static_cast<int>(leader.cell / 6), 2, 8);
    leader.width = std::clamp(static_cast<int>(leader.cell * 0.4), 6, 32);
    Leader plain = leader;
    const bool plainOk = LearnFilter(plain, pre, false);
    if (!LearnFilter(leader, pre, true))
        return plainOk ? std::optional<Leader>(plain) : std::nullopt;
    if (plainOk && Separation(plain) > Separation(leader)) return plain;
    return leader;
}

// The bit clock: a phase-locked loop on the pulses that begin the cells, which coasts
// through pulses too weak to time. After the level falls it follows within a few cells:
// pulses the filter still lifts well above its noise, weaker than the recent ones for
// kHoldCells cells in a row, become the reference, and are timed from then on.
class BitClock {
  public:
    enum class Verdict { Go, SignalLost, ClockLost };

    BitClock(double t, double cell, double reference, double noise, int radius)
        : t_(t),
          start_(t),
          cell_(cell),
          reference_(reference),
          lifted_(kLiftedNoise * noise),
          radius_(radius),
          steadyEnd_(t) {}

    // Takes the filter's strongest output near t(): where this cell starts, the cell, and
    // whether the reading goes on.
    Verdict Take(const MatchedFilter::Peak& cur) {
        const bool lifted = cur.value >= lifted_;
        timed_ = lifted && cur.value >= kTimedShare * reference_;
        start_ = t_;
        if (timed_) {
            const double err = cur.pos - t_;
            start_ = t_ + kPhaseGain * err;
            cell_ += kCellGain * err;
            atEdge_ = std::fabs(err) >= radius_ - 0.25 ? atEdge_ + 1 : 0;
            weak_ = 0;
            steady_ = std::fabs(err) < radius_ / 2.0 ? steady_ + 1 : 0;
            if (steady_ >= kSteadyCells) steadyEnd_ = start_ + cell_;
        } else {
            ++weak_;
            steady_ = 0;
        }
        Follow(cur.value, lifted && !timed_);
        if (weak_ > kCoastCells) return Verdict::SignalLost;
        if (atEdge_ >= kEdgeCells) return Verdict::ClockLost;
        return Verdict::Go;
    }
    void Advance(double nextT) { t_ = nextT; }

    double t() const { return t_; }          // where the current cell is expected
    double start() const { return start_; }  // where it was found to start
    double cell() const { return cell_; }
    bool timed() const { return timed_; }  // false: coasted
    // The end of the last stretch read steadily (kSteadyCells timed near where expected):
    // where a reading given up on went wrong, as near as can be told.
    double steadyEnd() const { return steadyEnd_; }

  private:
    // The reference follows the pulses: at once to a lower level held for kHoldCells, up
    // faster than down, and not at all to outputs too weak to be pulses.
    void Follow(double value, bool lower) {
        held_ = lower ? held_ + 1 : 0;
        heldSum_ = lower ? heldSum_ + value : 0;
        if (held_ >= kHoldCells) {
            reference_ = heldSum_ / held_;
            held_ = 0;
            heldSum_ = 0;
        } else if (value >= kFollowShare * reference_) {
            reference_ += (value - reference_) / (value > reference_ ? 4 : 8);
        }
    }

    double t_;
    double start_;
    double cell_;
    double reference_;
    double lifted_;  // the least output timed: well above the filter's noise
    int radius_;
    bool timed_ = false;
    int weak_ = 0;
    int atEdge_ = 0;
    int steady_ = 0;
    int held_ = 0;  // cells in a row lifted above the noise but weaker than the reference
    double heldSum_ = 0;
    double steadyEnd_;
};

// Ends the reading at pos: a Lost symbol at lostAt, and why.
void Stop(CarefulRead& out, double pos, double lostAt, Loss why) {
    out.symbols.push_back(Symbol(Kind::Lost, lostAt, why));
    out.to = static_cast<int32_t>(std::llround(pos));
}

// A bit decided between these shares of the way from a 0 to a 1 is weak, not sure.
constexpr double kSureBelow = 0.3;
constexpr double kSureAbove = 0.7;

// Between these, a decision is no better than a coin.
constexpr double kGuessBelow = 0.4;
constexpr double kGuessAbove = 0.6;

// Pulses around a cell further apart than this are a level changing within it.
constexpr double kEdgeRatio = 10;

struct Decision {
    int bit = 0;
    double share = 0;    // of the way from what a 0 leaves at half cell to what a 1 gives
    bool sure = true;    // far enough from the line
    bool coin = false;   // no better than a coin
    double margin = 0;   // from the line, in the filter's units
    double halfway = 0;  // half the way from a 0 to a 1, in the filter's units
    double one = 0;      // what a 1 gives at least
};

// A 1 bit has a pulse at half cell; a 0 leaves there only the tail of the pulse before it
// (tail: its share of the pulse, learnt from the leader). The pulses that begin this cell
// and the next (only this one before the last bit) bound the level, so that it may change:
// a 1 at half cell is at least about the lower of them, a 0's tail at most the higher
// one's share. Where the level changes tenfold within the cell (a deep dropout's edge), the
// rest level moves with it and the filter's output at half cell with that: the bit is a
// coin, however far from the line.
Decision DecideBit(float half, float cur, float next, bool last, double tail) {
    const double c = std::max(0.0f, cur);
    const double n = last ? c : std::max(0.0f, next);
    const double zero = tail * std::max(c, n);
    const bool edge = std::max(c, n) > kEdgeRatio * std::min(c, n);
    // Where the level rises steeply, the rest level's rise lifts the half-cell output of a
    // 0 above the low pulse before it: there a 1 is the mean of the two.
    const double one = edge && n > c ? (c + n) / 2 : std::min(c, n);
    Decision d;
    const double line = (zero + one) / 2;
    d.share = one > zero ? (half - zero) / (one - zero) : 0.5;
    d.bit = half > line ? 1 : 0;
    d.sure = !edge && (d.share < kSureBelow || d.share > kSureAbove);
    d.coin = edge || (d.share > kGuessBelow && d.share < kGuessAbove);
    d.margin = std::fabs(half - line);
    d.halfway = std::max(0.0, one - zero) / 2;
    d.one = one;
    return d;
}

// The chance that a decision is wrong: with the 0 and the 1 expected 2 * halfway apart and
// Gaussian noise of the filter's spread, the odds against a decision margin from the line
// are exp(2 * halfway * margin / noise^2). As PulseSymbol::doubt.
uint16_t Doubt(double halfway, double margin, double noise) {
    const double p = 1 / (1 + std::exp(std::min(40.0, 2 * halfway * margin / (noise * noise))));
    return static_cast<uint16_t>(std::clamp(std::lround(p * 65536), 1L, 32768L));
}

// Follows the bit just read (the last of out's symbols) through the block's bytes; true
// when the reading ends with it. nextT: where the next cell begins.
bool FollowBit(BlockScan& scan, int bit, double nextT, double cell,
               const std::function<bool(int32_t)>& savedAt, CarefulRead& out) {
    const bool wasHunting = scan.state() == BlockScan::State::Hunt;
    scan.Bit(bit);
    const BlockScan::State st = scan.state();
    if (st == BlockScan::State::Failed) {
        Stop(out, nextT, nextT, Loss::None);
        return true;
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
        return true;
    }
    if (st == BlockScan::State::Done) {
        out.complete = true;
        out.checksumOk = scan.ChecksumOk();
        Stop(out, nextT, nextT, Loss::None);
        return true;
    }
    return false;
}

// Reads the cells from the leader's first onset on, until the block ends or the reading is
// lost.
void ReadCells(const Leader& leader, int64_t n, const std::function<bool(int32_t)>& savedAt,
               CarefulRead& out) {
    const MatchedFilter& filter = leader.filter;
    const int radius = Radius(leader.cell);
    BlockScan scan(true);
    BitClock clock(static_cast<double>(leader.onsets.front()), leader.cell, leader.reference,
                   leader.noise, radius);
    MatchedFilter::Peak cur = filter.Best(clock.t(), radius);
    for (;;) {
        const double t = clock.t();
        if (t + 2 * clock.cell() + leader.width >= static_cast<double>(n)) {
            Stop(out, t, clock.steadyEnd(), Loss::Signal);
            return;
        }
        const BitClock::Verdict verdict = clock.Take(cur);
        if (!clock.timed() && out.synced) ++out.coastedAfterSync;
        if (verdict == BitClock::Verdict::SignalLost) {
            Stop(out, t, clock.steadyEnd(), Loss::Signal);
            return;
        }
        if (verdict == BitClock::Verdict::ClockLost) {
            Stop(out, clock.start(), clock.steadyEnd(), Loss::Clock);
            return;
        }
        const double start = clock.start();
        const double cell = clock.cell();
        // Where the clock puts it, not the strongest nearby: in noise that would lift a 0.
        const float half = filter.Between(start + cell / 2);
        const double nextT = start + cell;
        const MatchedFilter::Peak next = filter.Best(nextT, radius);
        const Decision d =
            DecideBit(half, cur.value, next.value, scan.NextBitIsLast(), leader.tail);
        out.symbols.push_back(d.bit ? Symbol(Kind::One, start + cell / 2)
                                    : Symbol(Kind::Zero, start));
        // A weak pulse is still read while the filter lifts it above the noise (a dropout to
        // a fiftieth of the level may be); a decision on a coasting clock, near the line or
        // within the noise is weak, with the chance that it is wrong; one near half way or
        // at a steep change of level is a coin.
        // Pulses around that the filter does not lift above its noise say nothing of the
        // level: a coin too.
        PulseSymbol& sym = out.symbols.back();
        const bool unheard = d.one < kHeardNoise * leader.noise;
        sym.weak = !d.sure || unheard || !clock.timed() || d.margin < kSureMargin * leader.noise;
        if (sym.weak) {
            sym.doubt =
                d.coin || unheard ? PulseSymbol::kCoin : Doubt(d.halfway, d.margin, leader.noise);
        }
        if (FollowBit(scan, d.bit, nextT, cell, savedAt, out)) return;
        cur = next;
        clock.Advance(nextT);
    }
}

}  // namespace

CarefulRead BlockReader::Read(const uint8_t* x, size_t count, const LeaderLock& lock,
                              const std::function<bool(int32_t)>& savedAt) {
    CarefulRead out;
    out.from = static_cast<int32_t>(std::llround(lock.pos));
    out.to = out.from;
    const std::optional<Leader> leader = LearnLeader(x, count, lock);
    if (leader) ReadCells(*leader, static_cast<int64_t>(count), savedAt, out);
    return out;
}

}  // namespace zantor
