#pragma once
// What the 66 sweeps share, built once per polarity: the selected intervals' lengths (and
// mode 1's sums) and the runs where a block may open; and the blocks they read.

#include <cstdint>

#include "core/big_array.h"
#include "core/settings.h"
#include "decoder/bit_rules.h"
#include "decoder/clean_list.h"
#include "decoder/slope_sweeps.h"

namespace zantor {

// Each polarity's selected lengths and sums, in bytes when every limit allows: then they
// fit in the room of one of the list's two level arrays, which are not read again and whose
// pages are already resident.
class SweepLengths {
  public:
    // From so many records on, the two polarities' lengths are worked out at once.
    static constexpr int32_t kParallelRecords = 1 << 20;

    SweepLengths(CleanList& list, const RecognitionSettings& settings,
                 int32_t parallelFrom = kParallelRecords);

    // Calls f(input) with one sweep's input, in whichever width the lengths were built.
    template <typename F>
    void With(int sweepMode, int tolStep, int polarity, F&& f) const {
        const int32_t shortLimit = ShortLimitOf(settings_.MostPossibleLoHiLen, tolStep);
        if (bytes_) {
            f(SweepInput<uint8_t>{list_, lens8_[polarity], sums8_[polarity], selected_[polarity],
                                  first_[polarity], sweepMode, tolStep, shortLimit,
                                  &runs_[polarity], 0, true, Reads(sweepMode, polarity),
                                  Hunts(sweepMode, polarity)});
        } else {
            f(SweepInput<int32_t>{list_, lens32_[polarity].data(), sums32_[polarity].data(),
                                  selected_[polarity], first_[polarity], sweepMode, tolStep,
                                  shortLimit, &runs_[polarity], 0, true, Reads(sweepMode, polarity),
                                  Hunts(sweepMode, polarity)});
        }
    }

  private:
    SharedReads* Reads(int sweepMode, int polarity) const {
        return sweepMode < 2 ? &reads_[sweepMode][polarity] : nullptr;
    }
    // Mode 0's sweeps run on one thread; mode 1's dry ones bring their own.
    SharedHunts* Hunts(int sweepMode, int polarity) const {
        return sweepMode == 0 ? &hunts_[polarity] : nullptr;
    }

    const CleanList& list_;
    const RecognitionSettings& settings_;
    bool bytes_;
    uint8_t* lens8_[2] = {nullptr, nullptr};
    uint8_t* sums8_[2] = {nullptr, nullptr};
    BigArray<int32_t> lens32_[2], sums32_[2];
    HuntRuns runs_[2];
    int32_t selected_[2] = {0, 0};
    int32_t first_[2] = {0, 0};
    // Blocks read by mode and polarity, for the later sweeps that open them alike.
    mutable SharedReads reads_[2][2];
    mutable SharedHunts hunts_[2];
};

}  // namespace zantor
