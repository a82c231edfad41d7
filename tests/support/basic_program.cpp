/*
 * Builds BASIC blocks byte by byte and puts such data into a Place with matching length and
 * checksums. The lines are laid out first and the system variables filled in afterwards, because
 * the program end depends on the size of the lines.
 */
#include "support/basic_program.h"

#include "tape/basic_check.h"

namespace zantor::test {

std::vector<uint8_t> BasicProgramBytes(const std::vector<TokenisedLine>& lines) {
    std::vector<uint8_t> data(kBasicTextStart - kBasicBlockStart, 0);
    for (const TokenisedLine& l : lines) {
        // Line numbers go high byte first, unlike the variables, which put writes low byte first.
        data.push_back(static_cast<uint8_t>(l.number >> 8));
        data.push_back(static_cast<uint8_t>(l.number & 0xFF));
        data.insert(data.end(), l.text.begin(), l.text.end());
        data.push_back(kLineEnd);
    }
    const auto put = [&](uint16_t at, uint16_t value) {
        data[at - kBasicBlockStart] = static_cast<uint8_t>(value & 0xFF);
        data[at - kBasicBlockStart + 1] = static_cast<uint8_t>(value >> 8);
    };
    put(kTextStartVar, kBasicTextStart);
    // Has to come before the three closing bytes are added, as it stores the address just past the
    // last line end: for TwoLineProgram $4016 + 152 = $40AE.
    put(kProgramEndVar, static_cast<uint16_t>(kBasicBlockStart + data.size()));
    data[kProtectVar - kBasicBlockStart] = 0x10;
    data.insert(data.end(), {0x80, 0x60, 0x00});
    return data;
}

std::vector<uint8_t> TwoLineProgram() {
    return BasicProgramBytes({{10, {0xA8, '"', 'H', 'I', '"'}}, {20, {0x93, '1', '0'}}});
}

void SetPlaceData(Place& place, const std::vector<uint8_t>& data) {
    const auto set = [&](BlockRead& read) {
        read.data = data;
        read.length = static_cast<uint16_t>(data.size());
        uint8_t sum = 0;
        for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
        read.checksumComputed = read.checksumRead = sum;
    };
    set(place.best);
    for (BlockRead& read : place.allReads) set(read);
}

}  // namespace zantor::test
