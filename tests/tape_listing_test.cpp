// Disassembly, hex dumps and memory maps of program blocks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tape/hex_dump.h"
#include "tape/htp_reader.h"
#include "tape/listing_text.h"
#include "tape/memory_map.h"
#include "tape/z80_listing.h"

namespace zantor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The tapes lie beside the source directory, not inside it, so they may be absent;
// real_programs_map_their_blocks then skips.
const fs::path kHtpDir = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "htp";

// One expected line of the listing. The bytes serve twice: joined they make up the block, and
// singly they must come back as that line's bytes.
struct Instruction {
    Bytes bytes;
    std::string text;
};

TEST(tape_listing_test, machine_code_disassembles_to_known_instructions) {
    const std::vector<Instruction> code = {
        {{0x31, 0x30, 0x40}, "LD SP,$4030"},
        {{0x3E, 0x12}, "LD A,$12"},
        {{0xCD, 0x34, 0x12}, "CALL $1234"},
        {{0xD3, 0xFF}, "OUT ($FF),A"},
        {{0xED, 0xB0}, "LDIR"},
        // libz80ex counts these as five bytes and prints -2 as +#FFFFFFFE.
        {{0xDD, 0xCB, 0x05, 0x46}, "BIT 0,(IX+$05)"},
        {{0xFD, 0xCB, 0xFE, 0x16}, "RL (IY-$02)"},
        {{0xDD, 0x7E, 0xFE}, "LD A,(IX-$02)"},
        {{0x20, 0xFE}, "JR NZ,$4317"},
        {{0xC9}, "RET"},
        {{0xC3, 0x00}, "DB $C3,$00"},  // cut by the block's end
    };
    // Laid end to end, the rows fix one another's addresses. The JR NZ row follows 3+2+3+2+2+4+4+3
    // = 23 bytes, so it sits at $4317, and its offset $FE (-2), counted from the next instruction
    // at $4319, leads back to $4317. A row added above it changes that expected text.
    Bytes data;
    for (const Instruction& i : code) data.insert(data.end(), i.bytes.begin(), i.bytes.end());
    const std::vector<Z80Line> lines = DisassembleZ80(0x4300, data, 0x4300);
    // Ends the test on a wrong count, as the loop indexes both lists by the same i.
    ASSERT_EQ(lines.size(), code.size());
    uint16_t address = 0x4300;
    for (std::size_t i = 0; i < code.size(); ++i) {
        EXPECT_EQ(lines[i].address, address);
        EXPECT_EQ(lines[i].bytes, code[i].bytes);
        EXPECT_EQ(lines[i].text, code[i].text);
        // The next line must begin where these bytes end, so a gap or an overlap fails the address
        // check. The start used after the loop is the same sum: $4305 is $4300 plus the 3 and 2
        // bytes of the first two rows.
        address = static_cast<uint16_t>(address + code[i].bytes.size());
    }
    // From an address inside the block.
    EXPECT_EQ(DisassembleZ80(0x4300, data, 0x4305).front().text, "CALL $1234");
}

TEST(tape_listing_test, hex_dump_shows_homelab_characters_beside_the_bytes) {
    Bytes data = {'H', 'O', 'M', 'E', 0x40, 0x7B, 0x00, 0xCD, 0x20};
    // Nine chosen bytes are padded with 'A' to 20, giving one full line of 16 and a rest of 4. In
    // the first line $40 and $7B appear as accented letters, $00 and $CD as dots.
    data.resize(20, 0x41);
    const std::vector<HexLine> lines = HexDump(0x5000, data, 0x5000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].address, 0x5000);
    EXPECT_EQ(lines[0].bytes.size(), kHexDumpWidth);
    EXPECT_EQ(lines[0].chars, "HOMEÁé.. AAAAAAA");
    EXPECT_EQ(lines[1].address, 0x5010);
    EXPECT_EQ(lines[1].chars, "AAAA");
    // The block ends before $5014, so two bytes remain from $5012. Starting back at the line
    // boundary $5010 would give four.
    EXPECT_EQ(HexDump(0x5000, data, 0x5012).front().bytes.size(), 2u);
}

HtpBlock Block(uint16_t start, Bytes data, std::string name = "") {
    HtpBlock b;
    b.name = std::move(name);
    b.start = start;
    b.data = std::move(data);
    // Computed from b.data, because data has already been moved from.
    b.checksum = DataChecksum(b.data);
    return b;
}

// A machine-code program that starts by itself: its code, and a 2-byte block at $4002.
TEST(tape_listing_test, the_autostart_vector_gives_the_entry_and_the_code_block) {
    // The vector block's bytes $02,$60 are $6002 with the low byte first, two bytes into the block
    // at $6000. The two zeros before that address are therefore listed as hex, and the code starts
    // at the $C3.
    const std::vector<HtpBlock> blocks = {Block(0x6000, {0x00, 0x00, 0xC3, 0x00, 0x60}, "GAME"),
                                          Block(0x7000, {0x55, 0xAA}),
                                          Block(kAutostartVector, {0x02, 0x60})};
    const ProgramContent content = AnalyseProgram(blocks);
    EXPECT_EQ(content.kind, ContentKind::MachineCode);
    EXPECT_EQ(content.autostart, 0x6002);
    EXPECT_EQ(content.entry, 0x6002);
    EXPECT_EQ(content.entrySource, EntrySource::Autostart);
    EXPECT_FALSE(content.machine);
    ASSERT_EQ(content.blocks.size(), 3u);
    EXPECT_EQ(content.blocks[0].kind, ContentKind::MachineCode);
    EXPECT_EQ(content.blocks[0].codeFrom, 0x6002);
    // The vector points into another block, so this one counts as data. Analysed alone below, the
    // same block supplies the entry.
    EXPECT_EQ(content.blocks[1].kind, ContentKind::Data);
    EXPECT_TRUE(content.blocks[2].autostartVector);
    const std::string text = ProgramListingText(blocks, content);
    EXPECT_NE(text.find("Automatikus indítás: $6002"), std::string::npos) << text;
    EXPECT_NE(text.find("6000  00 00 "), std::string::npos) << text;  // hex before the entry
    EXPECT_NE(text.find("6002  C3 00 60     JP $6000"), std::string::npos) << text;
    EXPECT_NE(text.find("7000  55 AA "), std::string::npos) << text;
    // Without a vector or BASIC, the first block is taken for the code.
    const ProgramContent bare = AnalyseProgram({blocks[1]});
    EXPECT_EQ(bare.entry, 0x7000);
    EXPECT_EQ(bare.entrySource, EntrySource::FirstBlock);
}

struct RealMap {
    const char* file;
    std::vector<ContentKind> blocks;
    std::optional<uint16_t> entry;
    HomelabMachine machine;
};

// The real tapes: a BASIC loader and the block its CALL jumps into; a CALL into the ROM is
// no entry.
TEST(tape_listing_test, real_programs_map_their_blocks) {
    if (!fs::exists(kHtpDir)) GTEST_SKIP() << "no " << kHtpDir;
    using K = ContentKind;
    const HomelabMachine two = HomelabMachine::Homelab2, three = HomelabMachine::Homelab3;
    const std::vector<RealMap> cases = {
        {"BoulderDashTruck.htp", {K::Basic, K::MachineCode}, 0x43A0, three},
        {"falbonto.htp", {K::Basic, K::MachineCode, K::Data}, 0x4100, two},
        {"fenyujsag.htp", {K::Basic, K::MachineCode}, 0x5200, two},
        {"AY3-TEST.HTP", {K::Basic}, std::nullopt, three},
        {"graph2.htp", {K::Basic}, std::nullopt, two},
    };
    for (const RealMap& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<HtpBlock> blocks = LoadHtp(kHtpDir / c.file);
        const ProgramContent content = AnalyseProgram(blocks);
        EXPECT_EQ(content.kind, ContentKind::Basic);
        // The machine is optional, and an empty optional equals no value, so this also demands
        // that one was recognised.
        EXPECT_EQ(content.machine, c.machine);
        EXPECT_EQ(content.entry, c.entry);
        // Gathered into one list so that a missing or extra block fails the comparison as well as
        // a wrong kind.
        std::vector<ContentKind> kinds;
        for (const BlockContent& b : content.blocks) kinds.push_back(b.kind);
        EXPECT_EQ(kinds, c.blocks);
    }
    // BASIC and code in one block: the code from the CALL's address, the zeros before it
    // as data.
    const ProgramContent one = AnalyseProgram(LoadHtp(kHtpDir / "falbonto.1.htp"));
    ASSERT_EQ(one.blocks.size(), 1u);
    // $4100 - $40BC = $44, so 68 bytes lie between the end of the BASIC and the code. The
    // CALL16640 in the program text below is $4100 in decimal.
    EXPECT_EQ(one.blocks[0].tailFrom, 0x40BCu);
    EXPECT_EQ(one.blocks[0].codeFrom, 0x4100);
    EXPECT_EQ(BasText(one), "10 DL=200\n20 GL=192\n30 CALL16640\n");
}

}  // namespace
}  // namespace zantor
