#pragma once
// Compact storage of a cleaned segment list. Once flat records are gone, records follow
// one another without gaps and alternate in direction, so a record is its start position
// and its two levels: its end is the next record's start minus one, its direction follows
// from the first record's.

#include <cstdint>

#include "core/big_array.h"

namespace zantor {

// Read access to a cleaned list, whatever holds it.
class SegmentView {
  public:
    virtual ~SegmentView() = default;
    virtual int32_t Count() const = 0;
    virtual int32_t Len(int32_t i) const = 0;
    virtual int32_t StartPos(int32_t i) const = 0;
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
    int32_t LevelDiff(int32_t i) const {
        return static_cast<int32_t>(EndLevels[i]) - static_cast<int32_t>(StartLevels[i]);
    }
};

}  // namespace zantor
