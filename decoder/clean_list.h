#pragma once
// Compact storage of a cleaned segment list. Once flat records are gone, records follow
// one another without gaps and alternate in direction, so a record is its start position
// and its two levels: its end is the next record's start minus one, its direction follows
// from the first record's.

#include <cstdint>
#include <vector>

#include "core/big_array.h"
#include "core/cancel_token.h"
#include "core/sample_buffer.h"
#include "core/settings.h"
#include "decoder/segment.h"

namespace zantor {

// Read access to a cleaned list, whatever holds it.
class SegmentView {
  public:
    virtual ~SegmentView() = default;
    virtual int32_t Count() const = 0;
    virtual int32_t Len(int32_t i) const = 0;
    virtual int32_t StartPos(int32_t i) const = 0;
    // EndLevel - StartLevel.
    virtual int32_t LevelDiff(int32_t i) const = 0;
};

struct CleanList final : SegmentView {
    // Starts[k]: StartPos of record k; Starts[Count()]: EndPos of the last record + 1.
    BigArray<int32_t> Starts;
    BigArray<uint8_t> StartLevels;
    BigArray<uint8_t> EndLevels;
    int32_t Records = 0;
    int8_t FirstDirection = 0;

    int32_t Count() const override { return Records; }
    int32_t Len(int32_t i) const override { return Starts[i + 1] - Starts[i] - 1; }
    int32_t StartPos(int32_t i) const override { return Starts[i]; }
    int32_t EndPos(int32_t i) const { return Starts[i + 1] - 1; }
    int8_t Direction(int32_t i) const {
        return static_cast<int8_t>(i % 2 == 0 ? FirstDirection : -FirstDirection);
    }
    int32_t LevelDiff(int32_t i) const override {
        return static_cast<int32_t>(EndLevels[i]) - static_cast<int32_t>(StartLevels[i]);
    }
};

// What the fused segmentation and first clean-up stages counted: records after the
// segmentation, the monotone merge, dropping flat records and joining same-direction ones.
struct CleanCounts {
    int32_t segmented = 0;
    int32_t merged = 0;
    int32_t nonFlat = 0;
    int32_t joined = 0;
};

// The segmentation and the first four clean-up stages in one pass over samples, the list
// kept compact; counts gets what each stage would have counted. Throws std::bad_alloc when
// the list cannot be held, std::logic_error should the records ever fail to touch.
// Throws Cancelled soon after cancel is set.
CleanList BuildCleanList(const SampleBuffer& samples, CleanCounts& counts,
                         const CancelToken* cancel = nullptr);

// One noise pass over list in place; returns the spikes removed.
int32_t RemoveNoiseSpikes(CleanList& list, const RecognitionSettings& settings);

// The list the clean-up leaves (after the noise passes), as whole segment records, so that
// it can be checked against the stepwise stages'. Empty when it could not be held compactly.
std::vector<Segment> FusedCleanList(const SampleBuffer& samples,
                                    const RecognitionSettings& settings);

}  // namespace zantor
