#pragma once

#include <cstdint>

namespace zantor {

// One monotone run of samples. Packed: the fields follow one another without gaps.
// Len and LevelDiff are meaningless until MeasureSegments sets them.
#pragma pack(push, 1)
struct Segment {
    int32_t StartPos;    // index of the first sample of the run
    int32_t EndPos;      // index of the last sample; never less than StartPos
    uint8_t StartLevel;  // level at the start of the run
    uint8_t EndLevel;    // level at the end of the run
    int32_t Len;         // EndPos - StartPos, in samples
    int32_t LevelDiff;   // EndLevel - StartLevel on the unsigned levels
    int8_t Direction;    // +1 rising, -1 falling, 0 flat
};
#pragma pack(pop)
static_assert(sizeof(Segment) == 19, "Segment must stay packed");

}  // namespace zantor
