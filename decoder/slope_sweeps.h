#pragma once
// The sweeps over a cleaned slope list: which selected intervals are short or long in each
// sweep mode and tolerance step, paired into bits for a block parser. One SlopeSweeps serves
// the 66 sweeps of a detection stage: ShortPending lives for all of them.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/settings.h"
#include "core/tape_events.h"
#include "decoder/block_parser.h"
#include "decoder/clean_list.h"
#include "decoder/shared_reads.h"

namespace zantor {

// Where a sweep's sync byte completed, and the hunt's state just before its last bit.
struct SyncSpan {
    int32_t j;
    uint8_t shift;
    int32_t zeros;
    int32_t ones;
    bool pending;
    int bit;
    // The block's read, as it emits it when it is no duplicate; none for a block that ran
    // into the end of the sweep.
    std::shared_ptr<const SharedRead> read = nullptr;
};

// Where in one polarity's selected intervals a block may open, in any sweep: the runs of
// intervals none of which resets every sweep's hunt, long enough to hold the zeros a sync
// byte needs. The last run always ends at the count (the stretch after the last reset, even
// a short or empty one), so that a sweep ends as it would have. Between runs a sweep only
// carries ShortPending along.
struct HuntRuns {
    std::vector<int32_t> starts;
    std::vector<int32_t> ends;  // each the index of the reset that ends the run, or count
};

// The selected intervals of one sweep over a compact list, as lengths of type T: lens[j] is
// the length of record first + 2j, sums[j] that plus the record before (mode 1).
template <typename T>
struct SweepInput {
    const CleanList& list;
    const T* lens;
    const T* sums;
    int32_t count;
    int32_t first;
    int sweepMode;
    int tolStep;
    int32_t shortLimit;
    const HuntRuns* runs = nullptr;  // none: every interval is hunted through
    // The sweep goes on from selected interval from (a piece of it read at other limits).
    int32_t from = 0;
    // false: only a block left open is read on; once it ends, the hunt starts afresh.
    bool hunt = true;
    // The reads of this mode and polarity at the standard limits; none: every block is read.
    SharedReads* reads = nullptr;
    // The hunts of this mode and polarity at the standard limits, of this thread's sweeps;
    // none: every stretch is hunted.
    SharedHunts* hunts = nullptr;
};

class SlopeSweeps {
  public:
    // parser must outlive the sweeps.
    SlopeSweeps(BlockParser& parser, const RecognitionSettings& settings);

    // A detection stage begins: no short interval is pending.
    void Begin() { shortPending_ = false; }
    // Where no sync byte is looked for: the hunt and a pending short are forgotten.
    void ForgetHunt() {
        parser_.ResetCurPrg();
        shortPending_ = false;
    }
    // The limits of invalid intervals from now on (a turbo stretch's, turbo_stretches.h).
    void SetLimits(int32_t minLoHi, int32_t maxLoHi) {
        minLoHi_ = minLoHi;
        maxLoHi_ = maxLoHi;
    }

    // Record i of list as a selected interval of a sweep: classification (isShort is the
    // sweep mode's short test), its events, pairing and the bit. The way every interval
    // takes in the reference run, and the fast sweeps' way for the rare ones.
    void Interval(const SegmentView& list, int32_t i, bool isShort, int tolStep);

    // A whole sweep, hunting on lengths alone between blocks. With spans (a dry read), each
    // block's opening is recorded there and the events it emits are expected to be kept by
    // the parser's sink.
    template <typename T>
    void FastSweep(const SweepInput<T>& in, std::vector<SyncSpan>* spans = nullptr);
    // A sweep from the blocks a dry read of it recorded: each opens from the hunt's state
    // then, and emits what it emitted; a block to be saved is read again for its bytes, and
    // one that ran into the end.
    template <typename T>
    void ReplaySweep(const SweepInput<T>& in, std::vector<SyncSpan>& spans);

  private:
    // Reads an open block from selected interval j on; returns where it closed (or count).
    template <typename T>
    int32_t ReadOpenBlock(const SweepInput<T>& in, int32_t j);
    // The same for a block just opened from the hunt, which one read of it at the same
    // limits serves where it can; span: a dry sweep's, which takes the read along.
    template <typename T>
    int32_t ReadOrShare(const SweepInput<T>& in, int32_t j, SyncSpan* span);
    // ShortPending after hunting through selected intervals [from, to) with pending before.
    template <typename T>
    bool PendingAfter(const SweepInput<T>& in, int32_t from, int32_t to, bool pending) const;
    TapeEvent NonDoubleEvent(const SegmentView& list, int32_t i) const;
    // The hunt completed a sync byte at selected interval at.j, of tape position pos: the
    // block opens (a dry sweep keeps where, in spans).
    void OpenFromHunt(const SyncSpan& at, int32_t pos, std::vector<SyncSpan>* spans);

    BlockParser& parser_;
    int32_t minLoHi_;
    int32_t maxLoHi_;
    bool shortPending_ = false;  // ShortPending: lives for the whole detection stage
    SameLimits readLimits_;      // of the last block read
};

}  // namespace zantor
