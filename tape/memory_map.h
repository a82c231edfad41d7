#pragma once
// What a program's blocks hold and where they load: BASIC, machine code or data, the
// autostart vector and the entry point.

#include <cstdint>
#include <optional>
#include <vector>

#include "tape/basic_listing.h"
#include "tape/htp_reader.h"

namespace zantor {

inline constexpr uint16_t kAutostartVector = 0x4002;  // the ROM jumps here after loading

enum class ContentKind : uint8_t { Basic, MachineCode, Data };

// How the entry point was found.
enum class EntrySource : uint8_t { Autostart, BasicCall, FirstBlock };

struct BlockContent {
    uint16_t start = 0;
    uint32_t end = 0;  // one past the last byte
    ContentKind kind = ContentKind::Data;
    bool autostartVector = false;  // the block sets $4002
    std::optional<BasicListing> basic;
    // After the BASIC program (past its end marker): the rest of the block, machine code
    // from codeFrom when the entry point lies there, else data.
    uint32_t tailFrom = 0;
    std::optional<uint16_t> codeFrom;
};

struct ProgramContent {
    ContentKind kind = ContentKind::Data;
    std::optional<HomelabMachine> machine;
    bool machineGuessed = false;
    std::size_t basicLines = 0;
    std::optional<uint16_t> autostart;
    std::optional<uint16_t> entry;
    std::optional<EntrySource> entrySource;
    std::vector<BlockContent> blocks;    // in the program's order
    std::vector<BasicProblem> problems;  // of its BASIC blocks
};

// machine empty: found from the BASIC tokens.
ProgramContent AnalyseProgram(const std::vector<HtpBlock>& blocks,
                              std::optional<HomelabMachine> machine = std::nullopt);

}  // namespace zantor
