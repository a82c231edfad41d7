#pragma once
// Fast ("turbo") blocks: a loader read at the standard speed reads its own data at a shorter
// bit cell, such as the Homelab 3 T3 loader's 0.5 ms. Outside --strict the sweeps read such a
// stretch at the cell its leader shows, their limits scaled to it, so that a turbo block gets
// as many voices as a standard one and its data is not hunted at the standard limits (where
// it gives headers that are none).

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "decoder/bit_rules.h"
#include "decoder/clean_list.h"

namespace zantor {

// A run of leader in a cleaned list whose sync byte follows it: records [begin, end), end
// being where the sync byte's first cell starts; cell: the mean record-pair period, samples;
// zeroLen[p]: a 0 bit's slope in its last records of even (p 0) and odd index.
struct ListLeader {
    int32_t begin = 0;
    int32_t end = 0;
    double cell = 0;
    double zeroLen[2] = {0, 0};
};

// A stretch of records [begin, end) read at its leader's cell instead of the standard one.
struct TurboStretch {
    int32_t begin = 0;
    int32_t end = 0;
    ListLeader leader;
};

// The limits one sweep classifies selected intervals with; !hunt: a block open there is read
// on, but no sync byte is looked for.
struct SweepLimits {
    int32_t shortLimit = 0;
    int32_t minLoHi = 0;
    int32_t maxLoHi = 0;
    bool hunt = true;
};

// The share of the standard cell under which a leader's cell is taken for a turbo one.
constexpr double kTurboShare = 0.7;

// The leaders in list, in order: at least kLeaderMinCells steady periods between a quarter and
// twice the standard cell, followed by an A5 read at their cell (which tells a leader from a
// run of 1 bits, which has a standard 0 bit after it).
std::vector<ListLeader> FindListLeaders(const SegmentView& list);
constexpr int kLeaderMinCells = 200;
// Lists from parallelFrom records on are searched one record parity on each of two threads.
constexpr int32_t kParallelLeaderRecords = 1 << 20;
std::vector<ListLeader> FindListLeaders(const CleanList& list,
                                        int32_t parallelFrom = kParallelLeaderRecords);

// From each leader clearly shorter than the standard to the next leader (or the end).
std::vector<TurboStretch> FindTurboStretches(const SegmentView& list);
std::vector<TurboStretch> FindTurboStretches(const CleanList& list);

// A turbo stretch is hunted for a sync byte only up to this many records after its leader:
// its blocks cannot be read as dependably as standard ones, and the hunt would find headers
// in their data wherever their leader was missed.
constexpr int32_t kSyncRecords = 64;
inline int32_t HuntEnd(const TurboStretch& s) {
    return s.leader.end + kSyncRecords < s.end ? s.leader.end + kSyncRecords : s.end;
}

// A sweep's limits at tolStep: the settings' own, or those for a leader's records of one
// index parity. A scaled standard limit would not do: a short pulse's rise does not shrink
// with the cell, so a 1 bit's slope keeps more of it than at the standard speed and lies
// near the scaled limit. So the limit stands halfway between a 0 bit's slope and half of it
// (mode 1: its pair's), the tolerance steps and the bounds of valid lengths scaled to the
// cell. A parity whose 0 bits are too short to read (the rises after short pulses) reads
// nothing.
SweepLimits LimitsAt(const RecognitionSettings& settings, int tolStep);
SweepLimits LimitsAt(const RecognitionSettings& settings, int sweepMode, int tolStep,
                     const ListLeader& leader, int parity);

// One sweep's pieces over a polarity's selected records (record first + 2j is the j-th):
// f(from, to, limits) for each run of j read at one set of limits, in order, covering
// [0, count).
template <typename F>
void ForEachPiece(const std::vector<TurboStretch>& stretches, const RecognitionSettings& settings,
                  int sweepMode, int tolStep, int32_t first, int32_t count, F&& f) {
    // The first selected record at or after record i.
    const auto selected = [first, count](int32_t i) {
        const int32_t j = i <= first ? 0 : (i - first + 1) / 2;
        return j < count ? j : count;
    };
    const SweepLimits standard = LimitsAt(settings, tolStep);
    int32_t j = 0;
    for (const TurboStretch& s : stretches) {
        const int32_t from = selected(s.begin);
        const int32_t huntEnd = selected(HuntEnd(s));
        const int32_t to = selected(s.end);
        if (from > j) f(j, from, standard);
        SweepLimits turbo = LimitsAt(settings, sweepMode, tolStep, s.leader, first % 2);
        if (huntEnd > from) f(from, huntEnd, turbo);
        turbo.hunt = false;
        if (to > huntEnd) f(huntEnd, to, turbo);
        j = to > j ? to : j;
    }
    if (count > j) f(j, count, standard);
}

// The limits record by record, for the reference run's sweeps: Next(i) for rising i.
class LimitsCursor {
  public:
    LimitsCursor(const std::vector<TurboStretch>& stretches, const RecognitionSettings& settings,
                 int sweepMode, int tolStep)
        : stretches_(stretches),
          settings_(settings),
          sweepMode_(sweepMode),
          tolStep_(tolStep),
          standard_(LimitsAt(settings, tolStep)) {}
    SweepLimits Next(int32_t i) {
        while (k_ < stretches_.size() && stretches_[k_].end <= i) ++k_;
        if (k_ < stretches_.size() && stretches_[k_].begin <= i) {
            SweepLimits l = LimitsAt(settings_, sweepMode_, tolStep_, stretches_[k_].leader, i % 2);
            l.hunt = i < HuntEnd(stretches_[k_]);
            return l;
        }
        return standard_;
    }

  private:
    const std::vector<TurboStretch>& stretches_;
    const RecognitionSettings& settings_;
    int sweepMode_;
    int tolStep_;
    SweepLimits standard_;
    size_t k_ = 0;
};

}  // namespace zantor
