/*
 * Works out what a program's loaded blocks contain and where execution begins. AnalyseProgram
 * first builds one BlockContent per block, listing those IsBasicBlock accepts, and only then looks
 * for the entry point, because a BASIC CALL may point into a later block. That entry address then
 * decides which bytes count as machine code, and the block kinds together decide the program's
 * kind. End addresses are 32-bit, so a block that reaches the top of memory ends at 0x10000
 * instead of wrapping to 0.
 */
#include "tape/memory_map.h"

#include <algorithm>

namespace zantor {

namespace {

bool Holds(const BlockContent& block, uint32_t address) {
    return address >= block.start && address < block.end;
}

// Only a block that holds both bytes of the vector counts; one split over two blocks is not pieced
// together. In a block loaded at 0x4000 the vector is at index 2, and bytes 00 50 there give
// 0x5000, low byte first.
std::optional<uint16_t> Autostart(const std::vector<HtpBlock>& blocks) {
    std::optional<uint16_t> vector;
    for (const HtpBlock& b : blocks) {
        const uint32_t end = b.start + static_cast<uint32_t>(b.data.size());
        if (b.start > kAutostartVector || end < kAutostartVector + 2u) continue;
        const std::size_t at = kAutostartVector - b.start;
        vector = static_cast<uint16_t>(b.data[at] | (b.data[at + 1] << 8));  // the last load wins
    }
    return vector;
}

// The bytes past a BASIC program's end marker (80 60 00 as writers put it).
uint32_t TailFrom(const BlockContent& block) {
    const BasicLayout& layout = block.basic->layout;
    if (!layout.endMarker) return block.end;
    // min keeps the tail from starting beyond the block when the marker's three bytes are cut
    // short.
    return std::min<uint32_t>(block.end, layout.textEnd + 3);
}

// The first CALL of the BASIC into the program's own bytes past the BASIC text; a CALL
// into the ROM is no entry of the program's.
std::optional<uint16_t> CalledBlockAddress(const std::vector<BlockContent>& blocks) {
    // Needs tailFrom set in every block, so it runs after the list is complete. Blocks that hold
    // the autostart vector are passed over as targets.
    for (const BlockContent& b : blocks) {
        if (!b.basic) continue;
        for (uint16_t target : CallTargets(b.basic->layout, b.basic->machine)) {
            for (const BlockContent& c : blocks) {
                const uint32_t from = c.basic ? c.tailFrom : c.start;
                if (target >= from && target < c.end && !c.autostartVector) return target;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

ProgramContent AnalyseProgram(const std::vector<HtpBlock>& blocks,
                              std::optional<HomelabMachine> machine) {
    ProgramContent content;
    content.autostart = Autostart(blocks);
    for (const HtpBlock& b : blocks) {
        BlockContent block;
        block.start = b.start;
        block.end = b.start + static_cast<uint32_t>(b.data.size());
        block.tailFrom = block.end;
        block.autostartVector =
            Holds(block, kAutostartVector) && Holds(block, kAutostartVector + 1);
        if (IsBasicBlock(b.start)) {
            block.kind = ContentKind::Basic;
            block.basic = ListBasic(b.data, machine);
            block.tailFrom = TailFrom(block);
            content.basicLines += block.basic->lines.size();
            content.problems.insert(content.problems.end(), block.basic->problems.begin(),
                                    block.basic->problems.end());
            // The first BASIC block settles the machine; later ones do not replace it.
            if (!content.machine) {
                content.machine = block.basic->machine;
                content.machineGuessed = block.basic->machineGuessed;
            }
        }
        content.blocks.push_back(std::move(block));
    }
    if (!content.machine) content.machine = machine;
    content.entry = CalledBlockAddress(content.blocks);
    if (content.entry) content.entrySource = EntrySource::BasicCall;
    const bool anyBasic = std::any_of(content.blocks.begin(), content.blocks.end(),
                                      [](const BlockContent& b) { return b.basic.has_value(); });
    // The autostart vector overrides a CALL found above. The first block is a fallback for
    // programs with neither BASIC nor a vector.
    if (content.autostart) {
        content.entry = content.autostart;
        content.entrySource = EntrySource::Autostart;
    } else if (!anyBasic) {
        for (const BlockContent& b : content.blocks) {
            if (b.autostartVector) continue;
            content.entry = b.start;
            content.entrySource = EntrySource::FirstBlock;
            break;
        }
    }
    for (BlockContent& b : content.blocks) {
        if (!content.entry || b.autostartVector) continue;
        // In a BASIC block only an entry in the tail marks code, and the block stays Basic. An
        // entry that lies in no block leaves every codeFrom empty.
        if (b.basic) {
            if (*content.entry >= b.tailFrom && Holds(b, *content.entry))
                b.codeFrom = content.entry;
        } else if (Holds(b, *content.entry)) {
            b.kind = ContentKind::MachineCode;
            b.codeFrom = content.entry;
        }
    }
    content.kind = anyBasic ? ContentKind::Basic : ContentKind::Data;
    if (!anyBasic) {
        for (const BlockContent& b : content.blocks) {
            if (b.kind == ContentKind::MachineCode) content.kind = ContentKind::MachineCode;
        }
    }
    return content;
}

}  // namespace zantor
