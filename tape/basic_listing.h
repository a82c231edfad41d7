#pragma once
// BASIC program blocks of Homelab 2 and 3, listed back to text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tape/basic_check.h"
#include "tape/basic_tokens.h"

namespace zantor {

struct BasicLine {
    uint16_t number = 0;
    uint16_t address = 0;
    std::string text;  // UTF-8, as the machine lists it; bytes it cannot show as {XX}
};

struct BasicListing {
    HomelabMachine machine = HomelabMachine::Homelab2;
    // No token told the machines apart (their common words differ only in case): Homelab 2.
    bool machineGuessed = false;
    std::vector<BasicLine> lines;
    BasicLayout layout;                  // its problems are the structure's
    std::vector<BasicProblem> problems;  // the structure's and the tokens'
};

// The machine whose BASIC wrote the lines: Homelab 3 when a token only it has is used, or
// its REM; Homelab 2 when DL or GL is assigned to, or when nothing tells.
HomelabMachine DetectMachine(const BasicLayout& layout, bool* guessed = nullptr);

// Lists a block loaded at kBasicBlockStart; machine empty: detected.
BasicListing ListBasic(std::span<const uint8_t> data,
                       std::optional<HomelabMachine> machine = std::nullopt);

// The addresses the CALLs of the lines jump to, in order, where they are written as a
// number: decimal (CALL 16640) or hexadecimal after Homelab 3's $ (CALL $43A0).
std::vector<uint16_t> CallTargets(const BasicLayout& layout, HomelabMachine machine);

}  // namespace zantor
