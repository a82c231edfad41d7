#include "decoder/turbo_stretches.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "decoder/bit_rules.h"

namespace zantor {

namespace {

// A record pair's period: from record i to record i + 2, both of one direction.
int32_t Period(const SegmentView& list, int32_t i) {
    return list.StartPos(i + 2) - list.StartPos(i);
}

// Periods within this share of the run's mean keep it going.
constexpr double kSteady = 0.15;

// Whether the periods from record i on read as A5 at cell: a 1 bit is two half cells.
bool SyncAt(const SegmentView& list, int32_t i, double cell) {
    const int32_t n = list.Count();
    uint32_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (i + 2 >= n) return false;
        const double p = Period(list, i);
        if (p < 0.25 * cell || p >= 1.4 * cell) return false;
        if (p >= 0.75 * cell) {
            byte = byte * 2;
            i += 2;
            continue;
        }
        if (i + 4 >= n) return false;
        const double second = Period(list, i + 2);
        if (second < 0.25 * cell || second >= 0.75 * cell) return false;
        byte = byte * 2 + 1;
        i += 4;
    }
    return byte == 0xA5;
}

// Misfit periods in a row a run of leader survives: a click or a spike the clean-up left
// breaks a period or two.
constexpr int kMisfits = 3;
// 0 bits whose slopes give a leader's lengths: the last ones, after whatever broke it.
constexpr int32_t kLengthCells = 64;

// The leaders among the record pairs starting at records of one parity.
void LeadersOfParity(const SegmentView& list, int32_t parity, std::vector<ListLeader>& out) {
    const int32_t n = list.Count();
    const double minCell = kStandardCell / 4;
    const double maxCell = kStandardCell * 2;
    int32_t start = parity;
    int32_t cells = 0;
    int misfits = 0;
    int32_t misfitAt = 0;  // the first of the misfits in a row
    double sum = 0;
    for (int32_t i = parity; i + 2 < n; i += 2) {
        const double p = Period(list, i);
        if (cells > 0 && std::abs(p - sum / cells) <= kSteady * sum / cells) {
            ++cells;
            sum += p;
            misfits = 0;
            continue;
        }
        const double cell = cells > 0 ? sum / cells : 0;
        if (misfits == 0) misfitAt = i;
        if (cells >= kLeaderMinCells && misfits == 0 && SyncAt(list, i, cell)) {
            ListLeader l{start, i, cell};
            const int32_t k = std::min(kLengthCells, (i - start) / 2);
            for (int32_t m = 1; m <= k; ++m) {
                l.zeroLen[i % 2] += list.Len(i - 2 * m);
                l.zeroLen[1 - i % 2] += list.Len(i - 2 * m + 1);
            }
            l.zeroLen[0] /= k;
            l.zeroLen[1] /= k;
            out.push_back(l);
        } else if (cells > 0 && ++misfits <= kMisfits) {
            continue;
        }
        // A new run, from the first misfit on: it may be the start of another leader.
        i = misfits > 0 && misfitAt < i ? misfitAt : i;
        const double q = Period(list, i);
        const bool inRange = q >= minCell && q <= maxCell;
        start = i;
        cells = inRange ? 1 : 0;
        sum = inRange ? q : 0;
        misfits = 0;
    }
}

// A 0 bit's slope shorter than this share of the cell leaves too little room for a 1 bit's.
constexpr double kReadableShare = 0.3;

int32_t Rounded(double x) {
    return static_cast<int32_t>(std::clamp<double>(std::round(x),
                                                   std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::vector<ListLeader> FindListLeaders(const SegmentView& list) {
    std::vector<ListLeader> all;
    LeadersOfParity(list, 0, all);
    LeadersOfParity(list, 1, all);
    std::sort(all.begin(), all.end(),
              [](const ListLeader& a, const ListLeader& b) { return a.begin < b.begin; });
    // Both parities see each leader: the first found stands for it.
    std::vector<ListLeader> out;
    for (const ListLeader& l : all) {
        if (out.empty() || l.begin >= out.back().end) out.push_back(l);
    }
    return out;
}

std::vector<TurboStretch> FindTurboStretches(const SegmentView& list) {
    const std::vector<ListLeader> leaders = FindListLeaders(list);
    std::vector<TurboStretch> out;
    for (size_t k = 0; k < leaders.size(); ++k) {
        if (leaders[k].cell >= kTurboShare * kStandardCell) continue;
        const int32_t end = k + 1 < leaders.size() ? leaders[k + 1].begin : list.Count();
        out.push_back({leaders[k].begin, end, leaders[k]});
    }
    return out;
}

SweepLimits LimitsAt(const RecognitionSettings& settings, int tolStep) {
    return {ShortLimitOf(settings.MostPossibleLoHiLen, tolStep), settings.MinLoHi,
            settings.MaxLoHi};
}

SweepLimits LimitsAt(const RecognitionSettings& settings, int sweepMode, int tolStep,
                     const ListLeader& leader, int parity) {
    const double share = leader.cell / kStandardCell;
    const double offset =
        static_cast<double>(ShortLimitOf(settings.MostPossibleLoHiLen, tolStep)) -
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
