#pragma once
// BASIC program blocks tokenised by hand, for the tests of listings and their writers.

#include <cstdint>
#include <string>
#include <vector>

#include "core/conversion_result.h"

namespace zantor::test {

struct TokenisedLine {
    uint16_t number;
    std::vector<uint8_t> text;  // tokenised, without the line end
};

// A BASIC block as the machines save it, loaded at $4016: system variables ($4030 the
// text, $4018 the end marker, $404C 10), the lines from $40A0, then 80 60 00.
std::vector<uint8_t> BasicProgramBytes(const std::vector<TokenisedLine>& lines);

// 10 PRINT"HI" and 20 GOTO10, tokenised for either machine.
std::vector<uint8_t> TwoLineProgram();

// The place now holds data, read whole: its length, checksums and reads follow.
void SetPlaceData(Place& place, const std::vector<uint8_t>& data);

}  // namespace zantor::test
