#pragma once
// The line structure of a BASIC program block, checked. A block whose checksum is right
// may still have lost a line end or its end marker; that shows here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zantor {

// Where a BASIC program lives in a Homelab's memory.
inline constexpr uint16_t kBasicBlockStart = 0x4016;  // a BASIC block loads here
inline constexpr uint16_t kBasicTextStart = 0x40A0;   // the first line
inline constexpr uint16_t kProgramEndVar = 0x4018;    // end of the program (start of variables)
inline constexpr uint16_t kTextStartVar = 0x4030;     // start of the BASIC text
inline constexpr uint16_t kProtectVar = 0x404C;       // 00 protected/autostart, 10 otherwise
inline constexpr uint8_t kLineEnd = 0x60;
inline constexpr uint16_t kHiddenLine = 32767;

enum class BasicProblemKind : uint8_t {
    TooShort,             // the block ends inside the system variables
    TextStartMoved,       // $4030 does not point at $40A0
    LineNumberNotRising,  // a line number not above the one before
    LineNotEnded,         // the block ends inside a line
    StrayByte,            // a byte no tokeniser writes there (a 0 or control byte): a lost line end
    UnknownToken,         // a code the machine's table has no keyword for
    // The parentheses of a line do not pair up; a line end lost before a line number
    // from 256 up reads as a string array's name and opens one.
    ParenthesesUnpaired,
    EndMarkerMissing,  // the text stops at the block's end, which $4018 does not point at
    EndPointerWrong,   // $4018 does not point at the end of the text
};

struct BasicProblem {
    BasicProblemKind kind;
    uint16_t address = 0;  // where it was found
    int line = -1;         // the line's number, -1 outside lines
    int value = 0;         // the line number, token code, byte or pointer concerned
    bool operator==(const BasicProblem&) const = default;
};

// One line as stored: its number and its tokenised text without the line end.
struct BasicLineBytes {
    uint16_t number = 0;
    uint16_t address = 0;  // of the line number's first byte
    std::span<const uint8_t> text;
};

struct BasicLayout {
    std::vector<BasicLineBytes> lines;
    uint32_t textEnd = 0;  // address where the text stops: the end marker, or the block's end
    bool endMarker = false;
    uint16_t textStartVar = 0;
    uint16_t programEndVar = 0;
    bool protectedFlag = false;  // $404C holds 00
    std::vector<BasicProblem> problems;
};

bool IsBasicBlock(uint16_t start);

// The lines of a block loaded at kBasicBlockStart; data must outlive the result.
BasicLayout ReadBasicLayout(std::span<const uint8_t> data);

}  // namespace zantor
