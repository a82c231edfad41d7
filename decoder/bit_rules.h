#pragma once
// The rules by which intervals become bits and bits become a block, written once for every
// path that reads bits: the sweeps (stepwise and fast) and the noise-tolerant pass.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decoder/prg_info.h"

namespace zantor {

// The standard bit cell (1.6 ms) at 44100 Hz, in samples; a leader's cell lies between a
// quarter and twice it.
constexpr double kStandardCell = 66.7;

// Settings are never range-checked, so sums of them wrap as 32-bit integers do.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The short/long boundary of a tolerance step: 0, +1, -1, +2, -2, ... around the most
// probable slope length.
inline int32_t ShortLimitOf(int32_t mostPossibleLoHiLen, int tolStep) {
    int offset = (tolStep % 2 == 1) ? (tolStep + 1) / 2 : -(tolStep / 2);
    return Wrap32(static_cast<int64_t>(mostPossibleLoHiLen) + offset);
}

// A short interval: more than 16 in a row end a run of zeros.
inline void CountShort(int32_t& ones, int32_t& zeros) {
    if (++ones > 16) zeros = 0;
}
// A long interval: one more zero, and the run of shorts is over.
inline void CountLong(int32_t& ones, int32_t& zeros) {
    ++zeros;
    ones = 0;
}

// The longest name a block may have; a longer one ends the block.
constexpr std::size_t kMaxNameBytes = 64;

// A block starts where the sync byte A5 completes after more than kZerosBeforeSync zeros.
constexpr int32_t kZerosBeforeSync = 64;
inline bool CompletesSync(int32_t zeros, uint32_t nextShift) {
    return zeros > kZerosBeforeSync && (nextShift & 0xFF) == 0xA5;
}

// The end byte is the last thing on a tape: its final interval has no pulse to end it.
// An interval too long for a bit still counts as a 0 when it would complete the end byte of
// a block whose checksum matched.
inline bool EndOfTapeZero(const TPrgInfo& p) {
    return p.HeaderFound && p.ChecksumDone && !p.EndDone && p.BitCount == 7;
}

// A block met within 500 samples of a saved one is that block again.
inline bool IsSavedPlace(const std::vector<TPrgInfo>& found, int32_t headerPos) {
    for (const TPrgInfo& p : found) {
        if (std::llabs(static_cast<int64_t>(p.HeaderPos) - headerPos) < 500) return true;
    }
    return false;
}

}  // namespace zantor
