#pragma once
// The keyword tokens of Homelab 2 and Homelab 3 BASIC.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zantor {

enum class HomelabMachine : uint8_t { Homelab2 = 2, Homelab3 = 3 };

struct BasicToken {
    std::string_view word;  // as the ROM's table holds it, mixed case on Homelab 3
    // A function whose opening parenthesis the tokeniser swallowed: the listing adds it.
    bool addsParenthesis = false;
    // Homelab 3's REM: the rest of the line is text, not tokens.
    bool restIsText = false;
};

// The token of code on the machine; none for a code its table has no keyword for (below
// 0x80, past its table, or a filler place).
std::optional<BasicToken> TokenOf(HomelabMachine machine, uint8_t code);

}  // namespace zantor
