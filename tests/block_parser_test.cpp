/*
 * Drives BlockParser without any sound: bytes or bits go straight into a block opened by hand, as
 * if a sync byte had just been found. Most tests use one helper and compare the log lines after
 * the header, the number of files written and whether the block is still open. The last test feeds
 * single bits, so that some can be marked unsure first, and takes the result from the BlockEnded
 * event. OpenBlock has to come before the first byte or bit.
 */
#include "decoder/block_parser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>

#include "support/conversion_harness.h"

namespace zantor::test {
namespace {

// What one run left behind. stillOpen is true where the bytes ran out before the parser finished
// the block or gave it up.
struct Parsed {
    std::vector<std::string> lines;
    size_t files = 0;
    bool stillOpen = false;
};

// Feeds the bytes after a sync byte straight to a parser whose block opened at 44100 (at
// the place of a saved program when duplicate); the lines are those after the header's.
Parsed Parse(const std::vector<uint8_t>& bytes, RecognitionSettings settings = {},
             bool duplicate = false) {
    Harness h({}, settings);
    FoundPrograms found;
    if (duplicate) {
        TPrgInfo saved;
        // The position equals the one given to OpenBlock below, which is what makes the block a
        // duplicate.
        saved.HeaderPos = 44100;
        found.Add(saved);
    }
    BlockParser parser(*h.outputs, settings.MaxPrgSize, &found);
    parser.OpenBlock(44100);
    EXPECT_EQ(parser.Current().Duplicate, duplicate);
    // Counted after OpenBlock, so that the lines written on opening stay out of the comparison.
    const size_t headerLines = h.log.lines.size();
    for (uint8_t b : bytes) {
        // HeaderFound is cleared when the block ends or is aborted, and the remaining bytes are
        // then not fed.
        if (!parser.Current().HeaderFound) break;
        parser.ParseBlockByte(b);
    }
    Parsed p;
    p.lines.assign(h.log.lines.begin() + static_cast<std::ptrdiff_t>(headerLines),
                   h.log.lines.end());
    p.stillOpen = parser.Current().HeaderFound;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(h.dir.path())) {
        ++p.files;
    }
    // A saved file and an entry in found must go together; the entry planted for a duplicate is
    // taken off first.
    EXPECT_EQ(found.size() - (duplicate ? 1 : 0), p.files);
    return p;
}

std::vector<uint8_t> Name(size_t length) { return std::vector<uint8_t>(length, 'N'); }

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(block_parser_test, blocks_and_their_lines) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> lines;
        size_t files;
    };
    const std::vector<std::string> okTail = {"Checksum rendben!", "HLT mentése"};
    // The checksum is taken modulo 256: 200 + 100 + 7 is 307, stored as 51. The Len line gives the
    // length in hexadecimal padded to four places, then in decimal, so 255 shows as FF. A good
    // checksum alone does not save a block: with end byte D8 no file is written.
    const Case cases[] = {
        {"complete block",
         BlockBytes("ABC", 0x4016, {1, 2, 3}),
         {"Programnév: ABC", "Start: 4016", "Len:    3 (3dec)", "Checksum rendben!", "HLT mentése"},
         1},
        {"empty name, one data byte, checksum wraps",
         BlockBytes("", 0x0102, {255}),
         {"Programnév: ", "Start:  102", "Len:    1 (1dec)", "Checksum rendben!", "HLT mentése"},
         1},
        {"checksum covers the data only and wraps",
         BlockBytes("X", 0x4010, {200, 100, 7}),
         {"Programnév: X", "Start: 4010", "Len:    3 (3dec)", "Checksum rendben!", "HLT mentése"},
         1},
        {"name converted for the log",
         BlockBytes("@[\\", 0x4016, {0}),
         {"Programnév: ÁÉÖ", "Start: 4016", "Len:    1 (1dec)", "Checksum rendben!", "HLT mentése"},
         1},
        {"wrong checksum",
         [] {
             // The checksum stands just before the end byte. 5 + 6 is 0B, and the flipped bit
             // makes it 1B.
             auto b = BlockBytes("A", 0x4016, {5, 6});
             b[b.size() - 2] ^= 0x10;
             return b;
         }(),
         {"Programnév: A", "Start: 4016", "Len:    2 (2dec)", "Abort! Checksum hiba!"},
         0},
        {"end byte not 0",
         BlockBytes("A", 0x4016, {5}, 0xD8),
         {"Programnév: A", "Start: 4016", "Len:    1 (1dec)", "Checksum rendben!",
          "Blokk vége nem 0!"},
         0},
        {"length of 255 in hex",
         Concat(BlockBytes("A", 0x4016, std::vector<uint8_t>(255, 1)), {}),
         {"Programnév: A", "Start: 4016", "Len:   FF (255dec)", "Checksum rendben!", "HLT mentése"},
         1},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.bytes);
        EXPECT_EQ(p.lines, c.lines) << c.what;
        EXPECT_EQ(p.files, c.files) << c.what;
        EXPECT_FALSE(p.stillOpen) << c.what;
    }
}

TEST(block_parser_test, name_of_64_bytes_is_the_longest) {
    // After 64 letters and the closing 0 the name is logged, and the block stays open because its
    // start address is still to come.
    Parsed ok = Parse(Concat(Name(64), {0}));
    ASSERT_EQ(ok.lines.size(), 1u);
    EXPECT_EQ(ok.lines[0], "Programnév: " + std::string(64, 'N'));
    EXPECT_TRUE(ok.stillOpen);

    // No closing 0 is sent: the 65th letter itself ends the block.
    Parsed tooLong = Parse(Name(65));
    EXPECT_EQ(tooLong.lines, std::vector<std::string>{"Abort. Programnév túl hosszú! (>64)"});
    EXPECT_FALSE(tooLong.stillOpen);
}

TEST(block_parser_test, length_limit_is_compared_as_a_signed_setting) {
    struct Case {
        uint16_t length;
        int32_t maxPrgSize;
        std::string lenLine;
        bool aborted;
    };
    // A length must be below the limit, so 49151 passes and 49152 is refused. With -7 even length
    // 0 is refused; compared as unsigned, -7 would be a huge limit and let it through.
    const Case cases[] = {
        {49151, 49152, "Len: BFFF (49151dec)", false},
        {49152, 49152, "Len: C000 (49152dec)", true},
        {1, 0, "Len:    1 (1dec)", true},
        {0, -7, "Len:    0 (0dec)", true},
        {65535, 49152, "Len: FFFF (65535dec)", true},
    };
    for (const Case& c : cases) {
        RecognitionSettings s;
        s.MaxPrgSize = c.maxPrgSize;
        // The bytes stop right after the length, so stillOpen shows the decision on the length
        // alone.
        std::vector<uint8_t> bytes = {'P',
                                      0,
                                      0x16,
                                      0x40,
                                      static_cast<uint8_t>(c.length & 0xFF),
                                      static_cast<uint8_t>(c.length >> 8)};
        Parsed p = Parse(bytes, s);
        // The Len line is written before the limit is checked, so refused blocks have it too.
        std::vector<std::string> expected = {"Programnév: P", "Start: 4016", c.lenLine};
        if (c.aborted) expected.push_back("Abort. Program túl hosszú");
        EXPECT_EQ(p.lines, expected) << c.length << " / " << c.maxPrgSize;
        EXPECT_EQ(p.stillOpen, !c.aborted) << c.length << " / " << c.maxPrgSize;
    }
}

TEST(block_parser_test, duplicate_writes_only_a_checksum_error) {
    // A block already saved from this position is parsed again without log lines and without a
    // second file.
    Parsed good = Parse(BlockBytes("A", 0x4016, {5}), {}, true);
    EXPECT_TRUE(good.lines.empty());
    EXPECT_EQ(good.files, 0u);

    auto bad = BlockBytes("A", 0x4016, {5});
    // The checksum 05 becomes 04, the one fault that is still reported for a duplicate.
    bad[bad.size() - 2] ^= 1;
    EXPECT_EQ(Parse(bad, {}, true).lines, std::vector<std::string>{"Abort! Checksum hiba!"});

    // With a limit of 0, the overlong name and the length of 1 would each log an abort for a new
    // block; for a duplicate both stay silent.
    RecognitionSettings s;
    s.MaxPrgSize = 0;
    EXPECT_TRUE(Parse(Concat(Name(70), {}), s, true).lines.empty());
    EXPECT_TRUE(Parse(BlockBytes("A", 0x4016, {5}, 1), s, true).lines.empty());
}

TEST(block_parser_test, length_zero_is_dropped_when_the_data_area_is_full) {
    // Empty name, start 4016, length 0. The length does not end the block at once: data bytes are
    // still taken in, 65535 of them leave it open and the 65536th closes it.
    std::vector<uint8_t> bytes = {0, 0x16, 0x40, 0, 0};
    Parsed before = Parse(Concat(bytes, std::vector<uint8_t>(65535, 1)));
    EXPECT_TRUE(before.stillOpen);
    Parsed after = Parse(Concat(bytes, std::vector<uint8_t>(65536, 1)));
    EXPECT_FALSE(after.stillOpen);
    // The block is dropped without a word, so the Len line remains the last one.
    EXPECT_EQ(after.lines, before.lines);
    EXPECT_EQ(after.lines.back(), "Len:    0 (0dec)");
}

// Bits a decoder marked as unsure: their bytes are listed as unsure, and a block is not
// saved where some of them, flipped together, would still match the checksum (two top bits
// flipped add 256, a 64 added and one taken away cancel), when they are coins or likely
// enough to be wrong together; flips that cannot cancel are left to the checksum.
TEST(block_parser_test, unsure_bits_are_listed_and_guesses_that_could_cancel_stop_the_save) {
    // Marks name a data byte and a bit place, where place 0 is worth 128 and place 1 is worth 64.
    // The same doubt is used for each mark of a case. In unsure, a range is the first byte and a
    // count: marks in bytes 1 and 2 join to {1, 2}, while 0 and 3 stay {0, 1} and {3, 1}.
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, int>> marks;  // data byte, bit 0..7 from the top
        double doubt;
        std::vector<ByteRange> unsure;
        BlockOutcome outcome;
    };
    // Data 0x81 0x02 0x43 0x04: bit 1 from the top is 0, 0, 1, 0.
    const std::vector<Case> cases = {
        {"no mark", {}, 0, {}, BlockOutcome::Saved},
        {"unsure, hardly in doubt", {{1, 0}, {2, 0}}, 0.001, {{1, 2}}, BlockOutcome::Saved},
        {"coins at distinct places", {{0, 0}, {3, 5}}, 0.5, {{0, 1}, {3, 1}}, BlockOutcome::Saved},
        {"two coins at the top bit",
         {{0, 0}, {3, 0}},
         0.5,
         {{0, 1}, {3, 1}},
         BlockOutcome::BytesUnsure},
        {"two coins adding 64 each", {{0, 1}, {1, 1}}, 0.5, {{0, 2}}, BlockOutcome::Saved},
        {"coins adding 64 twice and taking 128",
         {{0, 1}, {1, 1}, {2, 0}},
         0.5,
         {{0, 3}},
         BlockOutcome::BytesUnsure},
        {"in doubt, one adding 64, one taking it",
         {{0, 1}, {2, 1}},
         0.05,
         {{0, 1}, {2, 1}},
         BlockOutcome::BytesUnsure},
        {"as much in doubt, both adding 64", {{0, 1}, {1, 1}}, 0.05, {{0, 2}}, BlockOutcome::Saved},
    };
    // Whether flips cancel depends on these values. Flipping the top bits of 81 and 04 takes 128
    // and adds 128, so the sum stays the same. Flipping the 64 in 81 and 02 adds 128 in all, which
    // the checksum would catch; the top bit of 43 adds another 128 and makes it 256, which is 0
    // again.
    const std::vector<uint8_t> data = {0x81, 0x02, 0x43, 0x04};
    uint8_t sum = 0;
    // 81 + 02 + 43 + 04 is CA, still below 256.
    for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
    std::vector<uint8_t> bytes = {'P', 0, 0x00, 0x40, 4, 0};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(sum);
    bytes.push_back(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FoundPrograms found;
        std::optional<BlockRead> ended;
        struct Sink : TapeEventSink {
            std::optional<BlockRead>* out;
            void OnEvent(const TapeEvent& e) override {
                // Copies the result, so that it can be checked after the event is over.
                if (e.kind == TapeEventKind::BlockEnded) *out = *e.read;
            }
        } sink;
        sink.out = &ended;
        BlockParser watched(sink, 49152, &found);
        watched.OpenBlock(44100);
        for (size_t i = 0; i < bytes.size(); ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                for (const auto& [at, place] : c.marks) {
                    // The name P, its 0, the start address and the length fill six bytes, so data
                    // byte 0 is bytes[6]. The mark applies to the bit handed over next and must
                    // come before HandleBit.
                    if (i == 6 + at && bit == place) watched.MarkUnsure(c.doubt);
                }
                watched.HandleBit(bytes[i] >> (7 - bit) & 1, static_cast<int32_t>(44200 + i));
            }
        }
        // Needed before the checks below, which read through the optional.
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(ended->outcome, c.outcome);
        EXPECT_EQ(ended->unsure, c.unsure);
        // Only a saved block is entered in found; one stopped for unsure bytes leaves it empty.
        EXPECT_EQ(found.size(), c.outcome == BlockOutcome::Saved ? 1u : 0u);
    }
}

}  // namespace
}  // namespace zantor::test
