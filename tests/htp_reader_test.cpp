/*
 * Feeds hand-built HTP images to ReadHtp and checks the result: blocks for good images, an
 * HtpError with exact text and offset for broken ones. Other tests cover the looser LayoutOnly
 * check, the comparison by SameBlock and loading from disk with LoadHtp. The small valid block
 * kSmall is reused whole, cut short or with bytes appended.
 */
#include "tape/htp_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io_error.h"
#include "support/wav_builder.h"

namespace zantor {
namespace {

// A block of one data byte 05 at 4016 hex, no name, end byte 0.
const std::string kSmall("\0\xA5\0\x16\x40\x01\x00\x05\x05\x00", 10);

struct Refusal {
    std::string bytes;
    std::string reason;
    // Counted from 0 over the whole file, not within the block, and equal to the byte number in
    // the reason where that gives one.
    std::size_t offset;
};

TEST(htp_reader_test, broken_images_are_refused_with_block_and_offset) {
    // Images with zero bytes need an explicit length, since a plain C string would end at the
    // first zero. "\xA5" stands apart from "AB" because the hex escape would otherwise take in A
    // and B as digits.
    const std::vector<Refusal> cases = {
        {"", "the file is empty", 0},
        {std::string(3, '\0'), "block 1, byte 3: the file holds only zero bytes, no sync byte A5",
         3},
        {std::string("\0\0\x5A", 3),
         "block 1, byte 2: byte 5A instead of the sync byte A5 after the leader", 2},
        {std::string("\0\xA5"
                     "AB",
                     4),
         "block 1, byte 2: the name has no closing 0 byte", 2},
        {std::string("\0\xA5\0\x16\x40\x05", 6),
         "block 1, byte 3: the file ends inside the start address and length", 3},
        {std::string("\0\xA5\0\x16\x40\x05\x00\x01\x02", 9),
         "block 1, byte 7: the length is 5 bytes but only 2 follow", 7},
        {kSmall.substr(0, 8), "block 1, byte 8: the file ends before the checksum", 8},
        {kSmall.substr(0, 9), "block 1, byte 9: the file ends before the end byte", 9},
        {std::string("\0\xA5\0\x16\x40\x01\x00\x05\x06\x00", 10),
         "block 1, byte 8: the checksum is 06 but the data sum to 05", 8},
        // After a good block: junk, a lone leader, a second block with a wrong checksum.
        {kSmall + "\x07", "block 2, byte 10: byte 07 instead of the sync byte A5 after the leader",
         10},
        {kSmall + std::string(2, '\0'),
         "block 2, byte 12: zero bytes after the last block without a sync byte A5", 12},
        {kSmall + std::string("\xA5\0\0\x50\x02\x00\xFF\x02\x00\x00", 10),
         "block 2, byte 18: the checksum is 00 but the data sum to 01", 18},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            ReadHtp(c.bytes);
            // ADD_FAILURE does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const HtpError& e) {
            EXPECT_EQ(std::string(e.what()), c.reason);
            EXPECT_EQ(e.Offset(), c.offset);
        }
    }
}

TEST(htp_reader_test, blocks_in_a_row_keep_leader_name_start_data_checksum_and_end_byte) {
    // The first block takes 16 bytes and its data sum to 111 hex, of which the checksum keeps the
    // low byte, 11. The second has neither leader nor data, so its checksum is 0. A block's offset
    // is that of its first leader byte, or of its sync byte if it has no leader: 0, 16 and 24.
    const std::string image = std::string(
                                  "\0\0\0\xA5"
                                  "AB\0\x10\x40\x03\x00\x80\x90\x01\x11\xD8",
                                  16) +
                              std::string("\xA5\0\x00\x43\x00\x00\x00\x00", 8) + kSmall;
    const std::vector<HtpBlock> expected = {
        {3, "AB", 0x4010, {0x80, 0x90, 0x01}, 0x11, 0xD8, 0},
        {0, "", 0x4300, {}, 0x00, 0x00, 16},
        {1, "", 0x4016, {0x05}, 0x05, 0x00, 24},
    };
    EXPECT_EQ(ReadHtp(image), expected);
}

TEST(htp_reader_test, the_same_block_may_stand_anywhere_after_any_leader) {
    const HtpBlock block = ReadHtp(kSmall)[0];
    HtpBlock moved = block;
    moved.leaderZeroBytes = 256;
    moved.offset = 300;
    EXPECT_TRUE(SameBlock(block, moved));
    // One change for each field that SameBlock must compare. Each is made to a fresh copy, so a
    // single content field differs at a time.
    const std::vector<void (*)(HtpBlock&)> changes = {
        [](HtpBlock& b) { b.name = "A"; },        [](HtpBlock& b) { b.start = 0x4017; },
        [](HtpBlock& b) { b.data.push_back(0); }, [](HtpBlock& b) { b.checksum = 0x06; },
        [](HtpBlock& b) { b.endByte = 0xD8; },
    };
    for (auto change : changes) {
        HtpBlock other = moved;
        change(other);
        EXPECT_FALSE(SameBlock(block, other));
    }
}

TEST(htp_reader_test, layout_only_keeps_a_wrong_checksum_as_stored) {
    const std::string image("\0\xA5\0\x16\x40\x01\x00\x05\x06\x00", 10);
    // LayoutOnly forgives just the sum: the image cut before its end byte must still throw.
    std::vector<HtpBlock> blocks = ReadHtp(image, HtpCheck::LayoutOnly);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].checksum, 0x06);
    EXPECT_EQ(DataChecksum(blocks[0].data), 0x05);
    EXPECT_THROW(ReadHtp(image.substr(0, 9), HtpCheck::LayoutOnly), HtpError);
}

TEST(htp_reader_test, unreadable_files_throw_io_errors_that_name_them) {
    test::TempDir dir;
    // The second path is the folder itself, which exists but cannot be read as a file.
    for (const std::filesystem::path& path : {dir / "missing.htp", dir.path()}) {
        try {
            LoadHtp(path);
            ADD_FAILURE() << path << " read";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Path(), path.string());
        }
    }
    test::WriteFileBytes(dir / "small.htp", kSmall);
    EXPECT_EQ(LoadHtp(dir / "small.htp"), ReadHtp(kSmall));
}

}  // namespace
}  // namespace zantor
