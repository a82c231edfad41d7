#pragma once
// Arithmetic shared by the stepwise and the fast detection.

#include <cstdint>

namespace zantor {

// Settings are never range-checked, so sums of them wrap as 32-bit integers do.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The short/long boundary of a tolerance step: 0, +1, -1, +2, -2, ... around the most
// probable slope length.
inline int32_t ShortLimitOf(int32_t mostPossibleLoHiLen, int tolStep) {
    int offset = (tolStep % 2 == 1) ? (tolStep + 1) / 2 : -(tolStep / 2);
    return Wrap32(static_cast<int64_t>(mostPossibleLoHiLen) + offset);
}

}  // namespace zantor
