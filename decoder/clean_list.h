#pragma once
// Compact storage of a cleaned segment list. Once flat records are gone, records follow
// one another without gaps and alternate in direction, so a record is its length and its two
// levels: its start is the previous record's end plus one, its direction follows from the
// first record's. A length takes a byte; the few of 255 and more are kept aside, and every
// 8th record's start is kept, so that any start is a few additions away (the sweeps ask for
// one with every byte of a block).

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <utility>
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
    static constexpr int kMarkShift = 3;
    static constexpr uint8_t kLongLen = 255;
    // Lens[k]: the length of record k, or kLongLen for one of kLongLen or more, whose length
    // is in LongLens. Room for a word's read past the last record.
    BigArray<uint8_t> Lens;
    std::vector<std::pair<int32_t, int32_t>> LongLens;  // (record, length), by record
    BigArray<int32_t> Marks;  // Marks[m]: StartPos of record m << kMarkShift
    BigArray<uint8_t> StartLevels;
    BigArray<uint8_t> EndLevels;
    int32_t Records = 0;
    int8_t FirstDirection = 0;

    int32_t Count() const override { return Records; }
    int32_t Len(int32_t i) const override { return Lens[i] != kLongLen ? Lens[i] : LongLen(i); }
    int32_t StartPos(int32_t i) const override {
        const int32_t from = i >> kMarkShift << kMarkShift;
        int32_t pos = Marks[i >> kMarkShift] + (i - from);
#if defined(__SSE2__)
        static_assert(kMarkShift == 3, "the lengths before a start are one 8-byte word");
        if (i == from) return pos;
        // The lengths since the mark, moved to the top of a word and added at once; a long
        // one among them takes the way below.
        uint64_t word;
        std::memcpy(&word, Lens.data() + from, sizeof word);
        word <<= 8 * (8 - (i - from));
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&word));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) == 0)
            return pos + _mm_cvtsi128_si32(_mm_sad_epu8(v, _mm_setzero_si128()));
#endif
        for (int32_t k = from; k < i; ++k) pos += Len(k);
        return pos;
    }
    int32_t EndPos(int32_t i) const { return StartPos(i) + Len(i); }
    int8_t Direction(int32_t i) const {
        return static_cast<int8_t>(i % 2 == 0 ? FirstDirection : -FirstDirection);
    }
    int32_t LevelDiff(int32_t i) const override {
        return static_cast<int32_t>(EndLevels[i]) - static_cast<int32_t>(StartLevels[i]);
    }

  private:
    int32_t LongLen(int32_t i) const;
};

// What the fused segmentation and first clean-up stages counted: records after the
// segmentation, the monotone merge, dropping flat records and joining same-direction ones,
// and the spikes the first and second noise passes removed (the second made only where the
// first removed some).
struct CleanCounts {
    int32_t segmented = 0;
    int32_t merged = 0;
    int32_t nonFlat = 0;
    int32_t joined = 0;
    int32_t firstSpikes = 0;
    int32_t secondSpikes = 0;
    // Whether a second piece was built, and the sample at which its list was taken up (0:
    // never).
    bool inPieces = false;
    int64_t handedOver = 0;
};

// A long recording's list is built in two pieces at once. The second starts at sample from,
// and from sample at on the first runs on until, at a run boundary, every stage of both
// holds the same runs; the second's list is taken up from there. Should that never happen,
// the first goes on to the end. at == 0: one piece. probe: a short trial around the seam
// first, which leaves the list in one piece where even a piece started a little earlier
// would not meet the second soon (a chain of spikes, say): the second's work would be lost.
struct CleanSeam {
    int64_t from = 0;
    int64_t at = 0;
    bool probe = true;
};
CleanSeam DefaultSeam(int64_t samples);

// The segmentation, the first four clean-up stages and the first two noise passes in one
// pass over samples, the list kept compact; counts gets what each stage would have counted. Throws
// std::bad_alloc when the list cannot be held, std::logic_error should the records ever fail
// to touch. Throws Cancelled soon after cancel is set.
CleanList BuildCleanList(const SampleBuffer& samples, const RecognitionSettings& settings,
                         CleanCounts& counts, const CancelToken* cancel = nullptr);
CleanList BuildCleanList(const SampleBuffer& samples, const RecognitionSettings& settings,
                         CleanCounts& counts, const CancelToken* cancel, CleanSeam seam);

// One noise pass over list in place; returns the spikes removed.
int32_t RemoveNoiseSpikes(CleanList& list, const RecognitionSettings& settings);

// The list the clean-up leaves (after the noise passes), as whole segment records, so that
// it can be checked against the stepwise stages'. Empty when it could not be held compactly.
std::vector<Segment> FusedCleanList(const SampleBuffer& samples,
                                    const RecognitionSettings& settings);
// The same, built in the pieces seam gives; counts gets the fused stages' counts.
std::vector<Segment> FusedCleanList(const SampleBuffer& samples,
                                    const RecognitionSettings& settings, CleanSeam seam,
                                    CleanCounts& counts);

}  // namespace zantor
