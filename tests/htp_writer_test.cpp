#include "files/htp_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/win1250.h"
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

SavedHtp SaveBlock(const BlockRead& block, const std::filesystem::path& dir, LogSink& log) {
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
    for (std::string name : {"WHY?", "A/B", "..", "x:y", "\x01", "a\"b", "<>", "*"}) {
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

TEST(htp_writer_test, same_name_replaces_the_earlier_file) {
    TempDir dir;
    LogRecorder log;
    BlockRead first = Block("ABC", 44100);
    first.length = 1;
    SaveBlock(first, dir.path(), log);
    // One hour later the time text is the same.
    SaveBlock(Block("ABC", 44100 + 158760000), dir.path(), log);
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"00.01.000_ABC.Htp"});
    EXPECT_EQ(ReadFileBytes(dir / "00.01.000_ABC.Htp").size(), 270u);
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

}  // namespace
}  // namespace zantor::test
