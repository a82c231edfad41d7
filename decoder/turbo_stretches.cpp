#include "decoder/turbo_stretches.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <type_traits>

#include "decoder/bit_rules.h"

namespace zantor {

namespace {

// A 0 bit's slope shorter than this share of the cell leaves too little room for a 1 bit's.
constexpr double kReadableShare = 0.3;

int32_t Rounded(double x) {
    return static_cast<int32_t>(std::clamp<double>(
        std::round(x), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A record of less than this share of a run's swing, and shorter than this share of its
// cell, is a piece of noise, not a pulse.
constexpr double kSpikeSwing = 0.4;
constexpr double kSpikeLength = 0.2;
// Periods within this share of the run's mean keep it going.
constexpr double kSteady = 0.15;
// Misfit periods in a row a run of leader survives: a click breaks a period or two.
constexpr int kMisfits = 3;
// 0 bits whose slopes give a leader's lengths: the last ones before its sync byte.
constexpr size_t kLengthCells = 63;

// Samples from record i's start to record j's. A compact list's records follow one another,
// a sample apart, so its lengths add up to that without a start looked up at either end.
template <typename View>
[[gnu::always_inline]] inline int32_t Apart(const View& list, int32_t i, int32_t j) {
    if constexpr (std::is_same_v<View, CleanList>) {
        // Most steps are a pulse of two records: two bytes, unless one is a long length.
        if (j - i == 2 && list.Lens[i] != CleanList::kLongLen &&
            list.Lens[i + 1] != CleanList::kLongLen) {
            return 2 + list.Lens[i] + list.Lens[i + 1];
        }
        int32_t p = j - i;
        for (int32_t k = i; k < j; ++k) p += list.Len(k);
        return p;
    } else {
        return list.StartPos(j) - list.StartPos(i);
    }
}

template <typename View>
int32_t Swing(const View& list, int32_t i) {
    return std::abs(list.LevelDiff(i));
}

// A run's cell, sum / cells, whose division is slow against the rest of a step of the search
// and holds it up at every step: it is compared with through products with cells instead,
// the quotient taken only where a value lies so near a bound that rounding could tell.
// Rounding moves the products by a few parts in 1e16 of sum: kNearBound is far wider.
class RunCell {
  public:
    RunCell(double sum, int32_t cells) : sum_(sum), cells_(cells) {}
    double Value() const { return cells_ > 0 ? sum_ / cells_ : 0; }
    // x < share * Value().
    bool Under(double x, double share) const {
        if (cells_ > 0) {
            const double scaled = x * cells_;
            if (scaled < (share - kNearBound) * sum_) return true;
            if (scaled > (share + kNearBound) * sum_) return false;
        }
        return x < share * Value();
    }
    // |x - Value()| <= share * Value().
    bool Within(double x, double share) const {
        if (cells_ > 0) {
            const double off = std::abs(x * cells_ - sum_);
            if (off < (share - kNearBound) * sum_) return true;
            if (off > (share + kNearBound) * sum_) return false;
        }
        const double cell = Value();
        return std::abs(x - cell) <= share * cell;
    }

  private:
    static constexpr double kNearBound = 1e-6;
    double sum_;
    int32_t cells_;
};

// The record after i in its direction that begins the next pulse: the pieces a spike left
// in between, short and of a small swing, are passed over (three at most). n when there is
// none. swing() gives the run's swing: asked for only after a short record, as it costs a
// division that the search would otherwise wait for at every step.
template <typename View, typename RunSwing>
int32_t NextPulse(const View& list, int32_t i, const RunSwing& swing, const RunCell& cell) {
    const int32_t n = list.Count();
    int32_t j = i + 2;
    for (int k = 0; k < 3 && j < n && cell.Under(list.Len(j), kSpikeLength) &&
                    Swing(list, j) < kSpikeSwing * swing();
         ++k) {
        j += 2;
    }
    return j < n ? j : n;
}

// Whether the pulses from record i on read as A5 at cell: a 1 bit is two half cells.
template <typename View>
bool SyncAt(const View& list, int32_t i, double cell, double swing) {
    const int32_t n = list.Count();
    uint32_t byte = 0;
    const auto runSwing = [swing] { return swing; };
    const RunCell runCell(cell, 1);
    for (int bit = 0; bit < 8; ++bit) {
        const int32_t j = NextPulse(list, i, runSwing, runCell);
        if (j >= n) return false;
        const double p = Apart(list, i, j);
        if (p >= 0.75 * cell && p < 1.4 * cell) {
            byte = byte * 2;
            i = j;
            continue;
        }
        const int32_t k = NextPulse(list, j, runSwing, runCell);
        if (k >= n || p < 0.3 * cell || p >= 0.75 * cell) return false;
        const double q = Apart(list, j, k);
        if (q < 0.3 * cell || q >= 0.75 * cell) return false;
        byte = byte * 2 + 1;
        i = k;
    }
    return byte == 0xA5;
}

// A 0 bit's slope among the records before end in its direction (at most kLengthCells of
// them, none before start): the upper quartile of their lengths, as noise cuts some slopes
// into pieces.
template <typename View>
double ZeroLength(const View& list, int32_t start, int32_t end) {
    std::vector<int32_t> lens;
    for (int32_t i = end - 2; i >= start && lens.size() < kLengthCells; i -= 2) {
        lens.push_back(list.Len(i));
    }
    if (lens.empty()) return 0;
    const auto at = lens.begin() + static_cast<std::ptrdiff_t>(lens.size() * 3 / 4);
    std::nth_element(lens.begin(), at, lens.end());
    return *at;
}

// Whether half cells come just before record start. A short run of 0 bits there is zero
// bytes in a block's data, not a leader, even where a byte that reads as A5 ends it; a
// leader right after the end byte of the block before is long.
constexpr int kLeaderAfterData = 1024;
template <typename View>
bool AfterData(const View& list, int32_t start, double cell) {
    int halves = 0;
    for (int32_t i = start - 2; i >= 0 && i >= start - 32; i -= 2) {
        const double p = Apart(list, i, i + 2);
        halves += std::abs(p - cell / 2) <= kSteady * cell;
    }
    return halves >= 4;
}

constexpr double kMinCell = kStandardCell / 4;
constexpr double kMaxCell = kStandardCell * 2;
inline bool InCell(double p) { return p >= kMinCell && p <= kMaxCell; }

// The leaders whose pulses begin with records of one parity (one direction).
template <typename View>
void LeadersOfParity(const View& list, int32_t parity, std::vector<ListLeader>& out) {
    const int32_t n = list.Count();
    // The run: its first record, cells, their sum, its pulses' swings.
    int32_t start = parity;
    int32_t cells = 0;
    double sum = 0;
    double swings = parity < n ? Swing(list, parity) : 0;
    int misfits = 0;
    int32_t misfitAt = 0;  // the first of the misfits in a row
    for (int32_t i = parity; i + 2 < n;) {
        if (cells == 0) {
            // No run going (so start is i and swings its swing): a pair whose period is no
            // cell would only start a new run at the record after it, so such pairs are
            // passed over here, without the work of a step. Most of a quiet stretch.
            while (i + 2 < n && !InCell(Apart(list, i, i + 2))) i += 2;
            if (i + 2 >= n) break;
            start = i;
            swings = Swing(list, i);
            // The step this pair would take anyway: with no cell yet no length is short enough
            // to be passed over as a spike, and the period was just found to be a cell.
            if (list.Len(i + 2) >= 0) {
                cells = 1;
                sum = Apart(list, i, i + 2);
                swings += Swing(list, i + 2);
                i += 2;
                continue;
            }
        }
        const auto swing = [&swings, cells] { return swings / (cells + 1); };
        const RunCell cell(sum, cells);
        const int32_t j = NextPulse(list, i, swing, cell);
        if (j >= n) break;
        const double p = Apart(list, i, j);
        if (cells > 0 && cell.Within(p, kSteady)) {
            ++cells;
            sum += p;
            swings += Swing(list, j);
            misfits = 0;
            i = j;
            continue;
        }
        if (cells == 0 && InCell(p)) {
            cells = 1;
            sum = p;
            swings += Swing(list, j);
            i = j;
            continue;
        }
        if (misfits == 0) misfitAt = i;
        if (cells >= kLeaderMinCells && misfits == 0 && SyncAt(list, i, cell.Value(), swing()) &&
            (cells >= kLeaderAfterData || !AfterData(list, start, cell.Value()))) {
            ListLeader l{start, i, cell.Value()};
            l.zeroLen[i % 2] = ZeroLength(list, start, i);
            l.zeroLen[1 - i % 2] = ZeroLength(list, start + 1, i + 1);
            out.push_back(l);
        } else if (cells > 0 && ++misfits <= kMisfits) {
            i = j;
            continue;
        }
        // A new run, from the first misfit on (or the next record): it may be the start of
        // another leader.
        start = misfits > 0 && misfitAt > start ? misfitAt : j;
        i = start;
        cells = 0;
        sum = 0;
        swings = Swing(list, start);
        misfits = 0;
    }
}

template <typename View>
std::vector<ListLeader> Leaders(const View& list, int32_t parallelFrom = kParallelLeaderRecords) {
    std::vector<ListLeader> all;
    if (list.Count() >= parallelFrom) {
        std::vector<ListLeader> odd;
        auto other = std::async(std::launch::async, [&] { LeadersOfParity(list, 1, odd); });
        LeadersOfParity(list, 0, all);
        other.get();
        all.insert(all.end(), odd.begin(), odd.end());
    } else {
        LeadersOfParity(list, 0, all);
        LeadersOfParity(list, 1, all);
    }
    std::sort(all.begin(), all.end(),
              [](const ListLeader& a, const ListLeader& b) { return a.begin < b.begin; });
    // Both parities see each leader: the first found stands for it.
    std::vector<ListLeader> out;
    for (const ListLeader& l : all) {
        if (out.empty() || l.begin >= out.back().end) out.push_back(l);
    }
    return out;
}

template <typename View>
std::vector<TurboStretch> Stretches(const View& list) {
    const std::vector<ListLeader> leaders = Leaders(list);
    std::vector<TurboStretch> out;
    for (size_t k = 0; k < leaders.size(); ++k) {
        if (leaders[k].cell >= kTurboShare * kStandardCell) continue;
        const int32_t end = k + 1 < leaders.size() ? leaders[k + 1].begin : list.Count();
        out.push_back({leaders[k].begin, end, leaders[k]});
    }
    return out;
}

}  // namespace

// The lists the runs hold are read without a virtual call per record.
std::vector<ListLeader> FindListLeaders(const SegmentView& list) { return Leaders(list); }
std::vector<ListLeader> FindListLeaders(const CleanList& list, int32_t parallelFrom) {
    return Leaders(list, parallelFrom);
}
std::vector<TurboStretch> FindTurboStretches(const SegmentView& list) { return Stretches(list); }
std::vector<TurboStretch> FindTurboStretches(const CleanList& list) { return Stretches(list); }

SweepLimits LimitsAt(const RecognitionSettings& settings, int tolStep) {
    return {ShortLimitOf(settings.MostPossibleLoHiLen, tolStep), settings.MinLoHi,
            settings.MaxLoHi};
}

SweepLimits LimitsAt(const RecognitionSettings& settings, int sweepMode, int tolStep,
                     const ListLeader& leader, int parity) {
    const double share = leader.cell / kStandardCell;
    const double offset = static_cast<double>(ShortLimitOf(settings.MostPossibleLoHiLen, tolStep)) -
                          settings.MostPossibleLoHiLen;
    SweepLimits l{0, Rounded(settings.MinLoHi * share), Rounded(settings.MaxLoHi * share)};
    // Mode 1 doubles its limit for a slope and the one before it, together a cell less the
    // two samples the records' ends take.
    const double zero = sweepMode == 1 ? (leader.cell - 2) / 2 : leader.zeroLen[parity];
    const double limit = 0.75 * zero + offset * share;
    if (zero < kReadableShare * leader.cell || limit <= l.minLoHi) {
        l.minLoHi = std::numeric_limits<int32_t>::max();
        return l;
    }
    l.shortLimit = Rounded(limit);
    return l;
}

}  // namespace zantor
