#pragma once
// Bytes of a block as a hex dump with the characters beside them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zantor {

inline constexpr std::size_t kHexDumpWidth = 16;

struct HexLine {
    uint16_t address = 0;
    std::vector<uint8_t> bytes;  // up to kHexDumpWidth
    std::string chars;           // one character a byte, UTF-8; '.' for what has none
};

// data loaded at start, from address from to its end.
std::vector<HexLine> HexDump(uint16_t start, std::span<const uint8_t> data, uint16_t from);

}  // namespace zantor
