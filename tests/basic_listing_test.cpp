/*
 * Checks how ListBasic turns the bytes of a BASIC block into lines of text, a machine and a list
 * of problems. Small programs built from token bytes are compared with exact listings, then one
 * sound program is damaged in different ways and the first problem reported must fit the damage.
 * The last test lists recorded tapes, expects no problems, and flips the bits of their line ends
 * one at a time. Offsets into a block come from subtracting kBasicBlockStart from a machine
 * address.
 */
#include "tape/basic_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/basic_program.h"
#include "tape/htp_reader.h"
#include "tape/listing_text.h"

namespace zantor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// This folder lies beside the source tree and may be absent; the test that reads it then skips
// itself.
const fs::path kHtpDir = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "htp";

using Line = test::TokenisedLine;
Bytes Program(const std::vector<Line>& lines) { return test::BasicProgramBytes(lines); }

Bytes Text(const std::string& ascii) { return Bytes(ascii.begin(), ascii.end()); }
// Lets a case mix token bytes with plain text: {0xA8} and Text("1") join to A8 31.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One tokenised line and what ListBasic must make of it when it has to find the machine by itself.
struct Case {
    const char* what;
    Bytes text;               // one line, number 10
    std::string listed;       // without the number
    HomelabMachine detected;  // with --machine auto
};

// Lines tokenised by hand from the machines' tables and storage rules.
TEST(basic_listing_test, hand_tokenised_lines_list_as_their_machine_shows_them) {
    const HomelabMachine two = HomelabMachine::Homelab2, three = HomelabMachine::Homelab3;
    // Array names show the storage rule at work: H followed by 1A lists as HZ( because 26 + 64 is
    // 90, the letter Z, and c followed by 18 lists as CX$( because 24 + 64 is 88, the letter X.
    // The opening parenthesis is not in the bytes, only the closing one is.
    const std::vector<Case> cases = {
        {"PRINT and a string", Cat({{0xA8}, Text("\"HELLO\";")}), "PRINT\"HELLO\";", two},
        {"GOTO, IF THEN, arithmetic",
         Cat({{0x95},
              Text("A"),
              {0x85},
              Text("1"),
              {0xA0, 0x93},
              Text("20:B"),
              {0x87},
              Text("A"),
              {0x83},
              Text("2")}),
         "IFA>1THENGOTO20:B=A*2", two},
        {"Homelab 2's REM is '\"", Cat({Text("'\"TO AND OR")}), "'\"TO AND OR", two},
        {"functions get their parenthesis back",
         Cat({Text("A"), {0x87, 0xB4}, Text("5.5)"), {0x81, 0xBA}, Text("16384)")}),
         "A=INT(5.5)+PEEK(16384)", two},
        {"string variables: lower case first letter, no $",
         Cat({Text("sZ"), {0x87, 0xB2}, Text("65)"), Text(":a"), {0x87}, Text("sZ")}),
         "SZ$=CHR$(65):A$=SZ$", two},
        {"arrays: 1F after one letter, the second letter minus 64 after two",
         Cat({{0x90}, Text("A"), {0x1F}, Text("5),HZ")}), "DIMA(5),HZ", two},
        {"two-letter array", Cat({{0x90}, Text("H"), {0x1A}, Text("7)")}), "DIMHZ(7)", two},
        {"string arrays",
         Cat({Text("a"), {0x1F}, Text("1)"), {0x87}, Text("c"), {0x18}, Text("2)")}),
         "A$(1)=CX$(2)", two},
        {"DL and GL are assigned on Homelab 2",
         Cat({{0x88, 0x87}, Text("200:"), {0x89, 0x87}, Text("192")}), "DL=200:GL=192", two},
        {"Homelab 3's REM keeps the rest as text", Cat({{0x89}, Text(" TO AND"), {0xA8}}),
         "Rem TO AND{A8}", three},
        {"Homelab 3's $ before a hexadecimal address", Cat({{0xAD, 0xE2}, Text("43A0")}),
         "Call$43A0", three},
        {"Homelab 3's second table holds its parenthesis",
         Cat({{0xA8, 0xD8}, Text("255):"), {0xD1}}), "Printhex$(255):Repeat", three},
        {"accented letters as names map them, graphics as {XX}",
         Cat({{0xA8},
              Text("\"@[\\]_{|}~"),
              {0x7F, 0x95, 0x9D, 0xA9, 0xB5, 0xBC, 0xBD, 0xCD, 0x0D},
              Text("\"")}),
         "PRINT\"ÁÉÖÜÓéöüóáÚŰíúőű{CD}{0D}\"", two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BasicListing listing = ListBasic(Program({{10, c.text}}));
        EXPECT_EQ(listing.machine, c.detected);
        // Stops the test here if the count is off, since the next checks index the first line.
        ASSERT_EQ(listing.lines.size(), 1u);
        EXPECT_EQ(listing.lines[0].number, 10);
        EXPECT_EQ(listing.lines[0].text, c.listed);
        // The message is built only on failure, so problems[0] is not touched while the list is
        // empty.
        EXPECT_TRUE(listing.problems.empty()) << BasicProblemText(listing.problems[0]);
    }
}

TEST(basic_listing_test, the_machine_given_wins_and_unmarked_programs_are_homelab_2_guessed) {
    // The same four bytes list as FNCLRDEFFNTRC on Homelab 2 and as InkeycurExtMon on Homelab 3.
    // Nothing in them settles the machine, so Homelab 2 is chosen and machineGuessed is set.
    const Bytes data = Program({{10, {0x8C, 0x8F, 0x9D, 0xAA}}, {kHiddenLine, {0x91, ':', 0x98}}});
    const BasicListing guessed = ListBasic(data);
    EXPECT_EQ(guessed.machine, HomelabMachine::Homelab2);
    EXPECT_TRUE(guessed.machineGuessed);
    EXPECT_EQ(guessed.lines[0].text, "FNCLRDEFFNTRC");
    EXPECT_EQ(guessed.lines[1].number, 32767);
    EXPECT_EQ(guessed.lines[1].text, "END:LIST");
    // Naming the machine changes the words and clears machineGuessed, though the bytes are the
    // same.
    const BasicListing three = ListBasic(data, HomelabMachine::Homelab3);
    EXPECT_FALSE(three.machineGuessed);
    EXPECT_EQ(three.lines[0].text, "InkeycurExtMon");
    EXPECT_EQ(three.lines[1].text, "End:List");
    // A7 is Beep on Homelab 3 and a filler place on Homelab 2.
    const Bytes beep = Program({{10, {0xA7}}});
    EXPECT_EQ(ListBasic(beep).machine, HomelabMachine::Homelab3);
    EXPECT_FALSE(ListBasic(beep).machineGuessed);
    // A named machine is kept even where a token speaks against it: the byte is listed as {A7} and
    // reported, and the machine is not switched.
    const BasicListing asTwo = ListBasic(beep, HomelabMachine::Homelab2);
    ASSERT_EQ(asTwo.problems.size(), 1u);
    EXPECT_EQ(asTwo.problems[0].kind, BasicProblemKind::UnknownToken);
    EXPECT_EQ(asTwo.lines[0].text, "{A7}");
}

// One way to spoil the sound program. apply edits the copy it is given, and expected is the
// problem that must come first in the list.
struct Damage {
    const char* what;
    void (*apply)(Bytes&);
    BasicProblemKind expected;
};

// A good two-line program, damaged one way at a time; each damage shows as its problem.
TEST(basic_listing_test, broken_structure_is_found) {
    // 00 0A A8 31 60, then 01 2C 93 31 30 60: line 10 PRINT1, line 300 GOTO10.
    const std::vector<Line> good = {{10, Cat({{0xA8}, Text("1")})},
                                    {300, Cat({{0x93}, Text("10")})}};
    constexpr std::size_t kFirstEnd = kBasicTextStart - kBasicBlockStart + 4;
    // Flipping 40 in the line end 60 gives 20, a space; flipping 01 gives 61, the letter a, and
    // the 01 of the next line number then reads as the second letter of an array name.
    const std::vector<Damage> damages = {
        {"falling line numbers: 300 made 5",
         [](Bytes& d) {
             // Line numbers stand high byte first: 01 2C is 300, and 00 05 makes it 5, below the
             // 10 before it.
             d[kFirstEnd + 1] = 0;
             d[kFirstEnd + 2] = 5;
         },
         BasicProblemKind::LineNumberNotRising},
        {"a line end flipped to a space: the next line's number in the text",
         [](Bytes& d) { d[kFirstEnd] ^= 0x40; }, BasicProblemKind::StrayByte},
        {"a line end flipped to a letter: a string array's name opens a parenthesis",
         [](Bytes& d) { d[kFirstEnd] ^= 0x01; }, BasicProblemKind::ParenthesesUnpaired},
        {"an unknown token", [](Bytes& d) { d[kFirstEnd - 2] = 0xC5; },
         BasicProblemKind::UnknownToken},
        {"the block cut inside the last line", [](Bytes& d) { d.resize(d.size() - 4); },
         BasicProblemKind::LineNotEnded},
        {"the end marker cut off, $4018 past the block",
         [](Bytes& d) {
             // Cutting the three marker bytes alone leaves a block that counts as whole, as the
             // check after the table shows. Raising the low byte of $4018 by 3 as well makes it
             // point past the block.
             d.resize(d.size() - 3);
             d[kProgramEndVar - kBasicBlockStart] += 3;
         },
         BasicProblemKind::EndMarkerMissing},
        {"$4018 off the end", [](Bytes& d) { d[kProgramEndVar - kBasicBlockStart] += 4; },
         BasicProblemKind::EndPointerWrong},
        {"$4030 moved", [](Bytes& d) { d[kTextStartVar - kBasicBlockStart] = 0xA1; },
         BasicProblemKind::TextStartMoved},
        {"a block shorter than the system variables", [](Bytes& d) { d.resize(0x40); },
         BasicProblemKind::TooShort},
    };
    // Without this, a damage case could pass on a problem the program had before it was damaged.
    ASSERT_TRUE(ListBasic(Program(good)).problems.empty());
    // Saved up to $4018 without the marker, as Homelab 3 programs on the tapes are: whole.
    Bytes unmarked = Program(good);
    unmarked.resize(unmarked.size() - 3);
    EXPECT_TRUE(ListBasic(unmarked).problems.empty());
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Each damage starts from a fresh program, so that they do not add up.
        Bytes data = Program(good);
        damage.apply(data);
        const BasicListing listing = ListBasic(data);
        ASSERT_FALSE(listing.problems.empty());
        // One damage may raise several problems; only the first has to match.
        EXPECT_EQ(listing.problems[0].kind, damage.expected)
            << BasicProblemText(listing.problems[0]);
    }
}

// Keeps the blocks whose start address marks them as BASIC, in the order of the file.
std::vector<HtpBlock> BasicBlocksOf(const fs::path& file) {
    std::vector<HtpBlock> out;
    for (HtpBlock& b : LoadHtp(file)) {
        if (IsBasicBlock(b.start)) out.push_back(std::move(b));
    }
    return out;
}

// The real tapes list clean; any one line end flipped by one bit is flagged.
TEST(basic_listing_test, real_tapes_list_clean_and_a_flipped_line_end_is_flagged) {
    if (!fs::exists(kHtpDir)) GTEST_SKIP() << "no " << kHtpDir;
    int blocks = 0, flips = 0;
    for (const auto& entry : fs::directory_iterator(kHtpDir)) {
        for (const HtpBlock& block : BasicBlocksOf(entry.path())) {
            SCOPED_TRACE(entry.path().filename().string());
            ++blocks;
            const BasicListing listing = ListBasic(block.data);
            EXPECT_FALSE(listing.lines.empty());
            for (const BasicProblem& p : listing.problems) ADD_FAILURE() << BasicProblemText(p);
            for (const BasicLineBytes& line : listing.layout.lines) {
                // A line starts with its two number bytes, then the text, then the end byte: for
                // the two-byte text A8 31 the end is 4 bytes after the line's address.
                const std::size_t end = line.address - kBasicBlockStart + 2 + line.text.size();
                for (int bit = 0; bit < 8; ++bit) {
                    Bytes data = block.data;
                    data[end] ^= static_cast<uint8_t>(1 << bit);
                    ++flips;
                    // The machine found for the intact block is passed on, so a flip cannot get by
                    // through changing the detection.
                    EXPECT_FALSE(ListBasic(data, listing.machine).problems.empty())
                        << "line " << line.number << ", bit " << bit;
                }
            }
        }
    }
    // These counts keep the test from passing on an empty or partial folder. At eight flips a
    // line, more than 5000 flips means at least 626 lines.
    EXPECT_EQ(blocks, 15);
    EXPECT_GT(flips, 5000);
}

}  // namespace
}  // namespace zantor
