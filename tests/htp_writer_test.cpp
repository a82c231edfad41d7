#include "output/htp_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/io_error.h"
#include "core/win1250.h"
#include "support/recorders.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

BlockRead Block(const std::string& name, int32_t headerPos = 3689549) {
    BlockRead p;
    p.position = headerPos;
    p.name = name;
    p.start = 0x4000;
    p.length = 3;
    p.data = {10, 20, 250};
    p.checksumRead = p.checksumComputed = 24;
    return p;
}

PlacedFile SaveBlock(const BlockRead& block, const std::filesystem::path& dir, LogSink& log) {
    return SaveHtp({&block}, dir, 44100, log);
}

std::vector<std::string> FileNames(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        out.push_back(e.path().filename().string());
    }
    return out;
}

TEST(htp_writer_test, file_holds_the_block_as_on_tape) {
    TempDir dir;
    LogRecorder log;
    SaveBlock(Block("ABC"), dir.path(), log);
    EXPECT_TRUE(log.lines.empty());
    std::string bytes = ReadFileBytes(dir / "01.23.663_ABC.Htp");
    std::string expected(256, '\0');
    expected +=
        "\xA5"
        "ABC";
    expected += std::string("\0\x00\x40\x03\x00", 5);
    expected += "\x0A\x14\xFA\x18";
    expected.push_back('\0');
    EXPECT_EQ(bytes.size(), 270u);
    EXPECT_EQ(bytes, expected);
}

TEST(htp_writer_test, file_names) {
    struct Case {
        std::string name;
        std::string fileName;  // UTF-8
    };
    const Case cases[] = {
        {"", "01.23.663_.Htp"},
        {"@{", "01.23.663_Áé.Htp"},
        // 92 and 124 are letters on the Homelab, not a backslash and a bar.
        {"\\|", "01.23.663_Öö.Htp"},
        {"\x95\x9D\xA9\xB5\xBC\xBD", "01.23.663_ÚŰíúőű.Htp"},
        // Their neighbours are characters.
        {"\x80\x82\x84\x89\x91\x99\x9A", "01.23.663_€‚„‰‘™š.Htp"},
        {"A.B C", "01.23.663_A.B C.Htp"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        LogRecorder log;
        SaveBlock(Block(c.name), dir.path(), log);
        EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{c.fileName});
        EXPECT_TRUE(log.lines.empty());
        std::string bytes = ReadFileBytes(dir / c.fileName);
        EXPECT_EQ(bytes.substr(257, c.name.size()), c.name) << "the file keeps the raw name";
        EXPECT_EQ(bytes[257 + c.name.size()], '\0');
    }
}

TEST(htp_writer_test, refused_names_take_the_fallback_and_say_so) {
    // 81 83 88 90 98 have no Windows-1250 character: they would be C1 control characters.
    for (std::string name : {"WHY?", "A/B", "..", "x:y", "\x01", "a\"b", "<>", "*", "A\x81", "\x83",
                             "\x88Z", "\x90", "\x98"}) {
        TempDir dir;
        LogRecorder log;
        SaveBlock(Block(name), dir.path(), log);
        if (name == "..") {
            // Harmless inside the folder: the time text comes first.
            EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"01.23.663_...Htp"});
            continue;
        }
        EXPECT_EQ(FileNames(dir.path()),
                  std::vector<std::string>{"01.23.663_original_filename_invalid.Htp"})
            << name;
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0],
                  "HLT mentés info: Az eredeti programnév Windows számára illegális karaktereket "
                  "tartalmaz: '01.23.663_" +
                      Win1250ToUtf8(ConvertPrgName(name)) + ".Htp'");
    }
}

// Two takes of one tape give blocks of the same time and name: neither replaces the other,
// and the second says where it went. The same block again leaves its file as it is.
TEST(htp_writer_test, same_name_with_other_content_gets_a_numbered_name) {
    TempDir dir;
    LogRecorder log;
    BlockRead first = Block("ABC", 44100);
    first.length = 1;
    const BlockRead second = Block("ABC", 44100);

    PlacedFile placed = SaveBlock(first, dir.path(), log);
    EXPECT_EQ(placed.path, (dir / "00.01.000_ABC.Htp").string());
    EXPECT_FALSE(placed.renamed);
    placed = SaveBlock(second, dir.path(), log);
    EXPECT_EQ(placed.path, (dir / "00.01.000_ABC_2.Htp").string());
    EXPECT_TRUE(placed.renamed);
    const std::string line =
        "HLT mentés info: '00.01.000_ABC.Htp' már létezik más tartalommal, ezért "
        "'00.01.000_ABC_2.Htp' néven mentve";
    EXPECT_EQ(log.lines, std::vector<std::string>{line});
    // Converting a take again logs what its first conversion logged.
    for (const BlockRead& again : {first, second}) {
        placed = SaveBlock(again, dir.path(), log);
        EXPECT_TRUE(placed.unchanged);
    }
    EXPECT_EQ(log.lines, (std::vector<std::string>{line, line}));
    EXPECT_EQ(ReadFileBytes(dir / "00.01.000_ABC.Htp").size(), 268u);
    EXPECT_EQ(ReadFileBytes(dir / "00.01.000_ABC_2.Htp").size(), 270u);
    EXPECT_EQ(FileNames(dir.path()).size(), 2u);
}

// A 90-minute cassette: the block an hour later has a name of its own.
TEST(htp_writer_test, minutes_go_on_counting_past_an_hour) {
    TempDir dir;
    LogRecorder log;
    const int32_t at = (62 * 44100) + 38676;  // 01.02.877
    SaveBlock(Block("ABC", at), dir.path(), log);
    SaveBlock(Block("ABC", at + 3600 * 44100), dir.path(), log);
    std::vector<std::string> names = FileNames(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"01.02.877_ABC.Htp", "61.02.877_ABC.Htp"}));
    EXPECT_TRUE(log.lines.empty());
}

// A folder in the way is a taken name, not a name the file system cannot hold.
TEST(htp_writer_test, folder_under_the_name_gives_a_numbered_name) {
    TempDir dir;
    LogRecorder log;
    std::filesystem::create_directory(dir / "01.23.663_ABC.Htp");
    EXPECT_TRUE(SaveBlock(Block("ABC"), dir.path(), log).renamed);
    EXPECT_EQ(ReadFileBytes(dir / "01.23.663_ABC_2.Htp").size(), 270u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].find("illegális"), std::string::npos);
}

// Only a name the file system cannot hold takes the fallback; the log says why. A name of
// 64 bytes 0x80 is 64 euro signs, 192 bytes of UTF-8: in a deep enough folder its path is
// longer than the system takes while the fallback's is not.
TEST(htp_writer_test, name_too_long_for_the_system_takes_the_fallback) {
    const std::string name(64, '\x80');
    const std::string longName = "01.23.663_" + Win1250ToUtf8(ConvertPrgName(name)) + ".Htp";
    const std::string fallback = "01.23.663_original_filename_invalid.Htp";
    const struct {
        size_t folderLength;
        bool fallbackFits;
    } cases[] = {{4096 - 1 - longName.size(), true}, {4096 - 1 - fallback.size(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderLength);
        TempDir top;
        std::filesystem::path folder = top.path();
        while (folder.string().size() < c.folderLength) {
            const size_t left = c.folderLength - folder.string().size() - 1;
            folder /= std::string(std::min<size_t>(left, 200), 'd');
        }
        ASSERT_EQ(folder.string().size(), c.folderLength);
        std::filesystem::create_directories(folder);

        LogRecorder log;
        const std::string why =
            "HLT mentés info: A fájlnév túl hosszú a fájlrendszer számára: '" + longName + "'";
        if (c.fallbackFits) {
            const PlacedFile placed = SaveBlock(Block(name), folder, log);
            EXPECT_EQ(placed.path, (folder / fallback).string());
            EXPECT_EQ(ReadFileBytes(placed.path).substr(257, 64), name);
            EXPECT_EQ(FileNames(folder), std::vector<std::string>{fallback});
        } else {
            try {
                SaveBlock(Block(name), folder, log);
                ADD_FAILURE() << "no error";
            } catch (const IoError& e) {
                EXPECT_EQ(e.Path(), (folder / fallback).string());
                EXPECT_EQ(e.Errno(), ENAMETOOLONG);
            }
            EXPECT_TRUE(std::filesystem::is_empty(folder));
        }
        EXPECT_EQ(log.lines, std::vector<std::string>{why});
    }
}

TEST(htp_writer_test, name_table) {
    const std::pair<int, int> table[] = {{64, 193},  {91, 201},  {92, 214},  {93, 220},
                                         {95, 211},  {123, 233}, {124, 246}, {125, 252},
                                         {126, 243}, {127, 225}, {149, 218}, {157, 219},
                                         {169, 237}, {181, 250}, {188, 245}, {189, 251}};
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string converted = ConvertPrgName(all);
    ASSERT_EQ(converted.size(), 256u);
    int changed = 0;
    for (int b = 0; b < 256; ++b) {
        int expected = b;
        for (auto [from, to] : table) {
            if (from == b) expected = to;
        }
        EXPECT_EQ(static_cast<uint8_t>(converted[b]), expected) << b;
        changed += expected != b;
    }
    EXPECT_EQ(changed, 16);
}

// Salvage is for the failed blocks of the tape only: a noisy tape holds thousands of
// headers read in noise or inside other data, some promising tens of kilobytes.
TEST(htp_writer_test, only_failed_blocks_of_the_tape_are_worth_salvaging) {
    const struct {
        const char* what;
        bool program, unconfirmed, insideBlock, lengthDone;
        BlockOutcome outcome;
        bool worth;
    } cases[] = {
        {"failed block", false, false, false, true, BlockOutcome::ChecksumError, true},
        {"saved", true, false, false, true, BlockOutcome::Saved, false},
        {"header in noise", false, true, false, true, BlockOutcome::ChecksumError, false},
        {"header inside data", false, false, true, true, BlockOutcome::ChecksumError, false},
        {"length not read", false, false, false, false, BlockOutcome::SignalLost, false},
        {"read again whole", false, false, false, true, BlockOutcome::Duplicate, false},
    };
    for (const auto& c : cases) {
        Place place;
        if (c.program) place.program = 0;
        place.unconfirmed = c.unconfirmed;
        place.insideBlock = c.insideBlock;
        place.best.lengthDone = c.lengthDone;
        place.outcome = c.outcome;
        EXPECT_EQ(WorthSalvaging(place), c.worth) << c.what;
    }
}

// A salvaged block is only ever written with its mask: where the mask cannot be placed (a
// folder holds its name) the new HTP file is taken back; one that held exactly these bytes
// before stays.
TEST(htp_writer_test, salvage_without_its_mask_leaves_no_htp_file) {
    Place place;
    place.best = Block("ABC");
    place.best.lengthDone = true;
    place.weakBytes = {{1, 1}};
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there);
        TempDir dir;
        LogRecorder log;
        if (there) {
            const SalvagedFiles first = SaveDamaged(place, dir.path(), 44100, log);
            EXPECT_FALSE(first.htp.unchanged);
            EXPECT_EQ(ReadFileBytes(first.mask), "266-266\n");
            std::filesystem::remove(first.mask);
        }
        std::filesystem::create_directory(dir / "01.23.663_ABC_serult.mask");
        EXPECT_THROW(SaveDamaged(place, dir.path(), 44100, log), IoError);
        EXPECT_EQ(std::filesystem::exists(dir / "01.23.663_ABC_serult.Htp"), there);
        EXPECT_EQ(FileNames(dir.path()).size(), there ? 2u : 1u);
    }
}

}  // namespace
}  // namespace zantor::test
