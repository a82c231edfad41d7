/*
 * Splits a BASIC block into its numbered lines and notes where the structure breaks.
 * ReadBasicLayout checks the size, reads the system variables, then walks from line to line; a
 * block that breaks off inside a line returns at once, and CheckEnd judges the end pointer only
 * after a regular stop. Problems are collected, not thrown, so a damaged block still gives the
 * lines found.
 */
#include "tape/basic_check.h"

#include <algorithm>

namespace zantor {

namespace {

// Low byte first, with no range test: the caller must know that the block covers the address.
// $4018 is offset 2.
uint16_t Word(std::span<const uint8_t> data, uint16_t address) {
    const std::size_t at = address - kBasicBlockStart;
    return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}

uint16_t AddressOf(std::size_t offset) { return static_cast<uint16_t>(kBasicBlockStart + offset); }

// Writers put 80 60 00 at the end, and the ROMs leave $4018 on the marker or just past it.
constexpr uint32_t kMarkerBytes = 3;

void CheckEnd(BasicLayout& layout, std::size_t size) {
    const uint32_t blockEnd = kBasicBlockStart + static_cast<uint32_t>(size);
    const uint32_t end = layout.programEndVar;
    if (layout.endMarker) {
        // With the marker at $4100, a pointer from $4100 to $4103 passes.
        if (end < layout.textEnd || end > layout.textEnd + kMarkerBytes) {
            layout.problems.push_back({BasicProblemKind::EndPointerWrong,
                                       static_cast<uint16_t>(layout.textEnd), -1,
                                       layout.programEndVar});
        }
        return;
    }
    // A block saved up to $4018 holds no marker: the pointer ends it.
    if (layout.textEnd == blockEnd && end != blockEnd) {
        layout.problems.push_back({BasicProblemKind::EndMarkerMissing,
                                   static_cast<uint16_t>(layout.textEnd), -1,
                                   layout.programEndVar});
    }
}

}  // namespace

bool IsBasicBlock(uint16_t start) { return start == kBasicBlockStart; }

BasicLayout ReadBasicLayout(std::span<const uint8_t> data) {
    BasicLayout layout;
    // $40A0 - $4016 = 138 bytes; the Word calls below rely on them being there.
    const std::size_t first = kBasicTextStart - kBasicBlockStart;
    if (data.size() < first) {
        layout.problems.push_back({BasicProblemKind::TooShort, AddressOf(data.size()), -1,
                                   static_cast<int>(data.size())});
        layout.textEnd = AddressOf(data.size());
        return layout;
    }
    layout.textStartVar = Word(data, kTextStartVar);
    layout.programEndVar = Word(data, kProgramEndVar);
    layout.protectedFlag = data[kProtectVar - kBasicBlockStart] == 0;
    if (layout.textStartVar != kBasicTextStart) {
        layout.problems.push_back(
            {BasicProblemKind::TextStartMoved, kTextStartVar, -1, layout.textStartVar});
    }
    std::size_t pos = first;
    int previous = -1;
    for (;;) {
        // Line numbers reach 32767 at most, so their first byte stays below 0x80 and a higher one
        // ends the text.
        if (pos == data.size() || data[pos] >= 0x80) {
            layout.endMarker = pos < data.size();
            layout.textEnd = AddressOf(pos);
            break;
        }
        if (pos + 1 == data.size()) {
            layout.problems.push_back({BasicProblemKind::LineNotEnded, AddressOf(pos), -1, 0});
            layout.textEnd = AddressOf(data.size());
            return layout;
        }
        BasicLineBytes line;
        line.number = static_cast<uint16_t>((data[pos] << 8) | data[pos + 1]);
        line.address = AddressOf(pos);
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(pos + 2);
        const auto stop = std::find(from, data.end(), kLineEnd);
        line.text = std::span<const uint8_t>(from, stop);
        if (line.number <= previous) {
            layout.problems.push_back(
                {BasicProblemKind::LineNumberNotRising, line.address, line.number, previous});
        }
        // Moves on even after a fault: 10, 500, 20, 30 gives one problem, at 20.
        previous = line.number;
        layout.lines.push_back(line);
        if (stop == data.end()) {
            layout.problems.push_back(
                {BasicProblemKind::LineNotEnded, line.address, line.number, line.number});
            layout.textEnd = AddressOf(data.size());
            return layout;
        }
        pos = static_cast<std::size_t>(stop - data.begin()) + 1;
    }
    CheckEnd(layout, data.size());
    return layout;
}

}  // namespace zantor
