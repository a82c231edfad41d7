/*
 * Lists Z80 machine code by running libz80ex's disassembler over the data one instruction at a
 * time. The library fetches its bytes through a callback that maps addresses back into the
 * caller's span. Each result has its length corrected and its text respelt before it becomes a
 * line. The walk advances by the corrected length, so a wrong length would put the following lines
 * out of step.
 */
#include "tape/z80_listing.h"

#include <z80ex/z80ex_dasm.h>

#include <cstdio>

namespace zantor {

namespace {

struct Memory {
    uint16_t start;
    std::span<const uint8_t> data;
};

Z80EX_BYTE ReadByte(Z80EX_WORD address, void* user) {
    const auto* memory = static_cast<const Memory*>(user);
    // The subtraction wraps at 65536, so a block loaded at FFF0 still finds address 0005, at
    // offset 21.
    const uint16_t offset = static_cast<uint16_t>(address - memory->start);
    return offset < memory->data.size() ? memory->data[offset] : 0;
}

// libz80ex prints a negative index displacement as +#FFFFFFxx: written -$yy here, and its
// other hexadecimal numbers after $ as Homelab listings write them.
std::string Tidy(const char* raw) {
    std::string text(raw);
    const std::string wide = "+#FFFFFF";
    for (std::size_t at; (at = text.find(wide)) != std::string::npos;) {
        // The digits are the displacement as an unsigned byte: FE is 254, and 256 - 254 gives
        // -$02.
        const unsigned value = std::stoul(text.substr(at + wide.size(), 2), nullptr, 16);
        char minus[8];
        std::snprintf(minus, sizeof minus, "-$%02X", 256 - value);
        text.replace(at, wide.size() + 2, minus);
    }
    for (char& c : text) {
        if (c == '#') c = '$';
    }
    return text;
}

// libz80ex counts DD CB d op and FD CB d op as five bytes; they are four.
int Length(const Memory& memory, uint16_t address, int counted) {
    const uint8_t prefix = ReadByte(address, const_cast<Memory*>(&memory));
    const uint8_t second =
        ReadByte(static_cast<uint16_t>(address + 1), const_cast<Memory*>(&memory));
    return (prefix == 0xDD || prefix == 0xFD) && second == 0xCB ? 4 : counted;
}

}  // namespace

std::vector<Z80Line> DisassembleZ80(uint16_t start, std::span<const uint8_t> data, uint16_t from) {
    Memory memory{start, data};
    std::vector<Z80Line> lines;
    // A from just below start wraps to an offset near 65535, past the end of a shorter block, and
    // the list stays empty.
    std::size_t offset = static_cast<uint16_t>(from - start);
    while (offset < data.size()) {
        const auto address = static_cast<uint16_t>(start + offset);
        char raw[64];
        int states = 0, states2 = 0;
        const int counted =
            z80ex_dasm(raw, sizeof raw, 0, &states, &states2, ReadByte, address, &memory);
        const std::size_t length = static_cast<std::size_t>(Length(memory, address, counted));
        Z80Line line;
        line.address = address;
        // Bytes past the end were read as 0, so the decoded text is partly made up; the bytes left
        // are listed instead, C3 00 as DB $C3,$00.
        if (offset + length > data.size()) {
            line.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(offset), data.end());
            line.text = "DB";
            for (std::size_t i = 0; i < line.bytes.size(); ++i) {
                char byte[8];
                std::snprintf(byte, sizeof byte, "%s$%02X", i ? "," : " ", line.bytes[i]);
                line.text += byte;
            }
            lines.push_back(std::move(line));
            break;
        }
        line.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                          data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        line.text = Tidy(raw);
        lines.push_back(std::move(line));
        offset += length;
    }
    return lines;
}

}  // namespace zantor
