/*
 * Cuts a block's bytes into rows of up to sixteen, each with its address and printable characters.
 */
#include "tape/hex_dump.h"

#include <algorithm>

#include "tape/homelab_chars.h"

namespace zantor {

std::vector<HexLine> HexDump(uint16_t start, std::span<const uint8_t> data, uint16_t from) {
    std::vector<HexLine> lines;
    // The offset is the 16-bit distance, so start 4000 and from 4010 hex skip 16 bytes; a from at
    // or past the end gives no rows.
    for (std::size_t offset = static_cast<uint16_t>(from - start); offset < data.size();
         offset += kHexDumpWidth) {
        HexLine line;
        line.address = static_cast<uint16_t>(start + offset);
        const std::size_t end = std::min(data.size(), offset + kHexDumpWidth);
        line.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                          data.begin() + static_cast<std::ptrdiff_t>(end));
        for (uint8_t b : line.bytes) {
            const std::string c = HomelabCharText(b);
            line.chars += c.empty() ? "." : c;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace zantor
