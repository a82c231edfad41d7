#pragma once
// Machine code of a block, disassembled (libz80ex's disassembler).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zantor {

struct Z80Line {
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
    std::string text;  // "JP $4400"; hexadecimal numbers after $
};

// Disassembles data loaded at start, from address from to the end of data. An instruction
// the data end cuts through is listed as DB bytes.
std::vector<Z80Line> DisassembleZ80(uint16_t start, std::span<const uint8_t> data, uint16_t from);

}  // namespace zantor
