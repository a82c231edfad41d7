// zantor-list as a user runs it, and zantor-render on the files zantor-list reads with a
// warning.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/win1250.h"
#include "support/basic_program.h"
#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"
#include "tape/htp_reader.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

// May be absent; the test that reads it then skips itself.
const fs::path kHtpDir = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "htp";

CliResult RunList(const std::vector<std::string>& args) {
    return RunProgram(ZANTOR_LIST_EXE, args);
}

// A BASIC program of two lines, 10 PRINT"HI" and 20 GOTO10, as a Homelab 2 saves it.
std::string BasicImage(bool withTail = true) {
    // The data load at $4016 and the first BASIC line lies at $40A0, so 138 zero bytes come first.
    // Below, an index written as address - 0x4016 is the place of that address in the data.
    std::string data(0x40A0 - 0x4016, '\0');
    // The length is given because the text holds zero bytes, which would otherwise end it. The
    // literal is split after \x93 so that the digits of 10 are not read as part of the hex escape.
    // Each line is its number, high byte first, then the text and a closing 0x60.
    data += std::string(
        "\x00\x0A\xA8\"HI\"\x60\x00\x14\x93"
        "10\x60",
        14);
    // Taken before the three closing bytes are added: 0x4016 + 138 + 14 = 0x40AE, stored low byte
    // first at $4018.
    const unsigned end = 0x4016 + static_cast<unsigned>(data.size());
    // $4030 and $4031 hold $40A0, the address of the first line, low byte first.
    data[0x4030 - 0x4016] = '\xA0';
    data[0x4031 - 0x4016] = '\x40';
    data[0x4018 - 0x4016] = static_cast<char>(end & 0xFF);
    data[0x4019 - 0x4016] = static_cast<char>(end >> 8);
    data[0x404C - 0x4016] = 0x10;
    data += std::string("\x80\x60\x00", 3);
    std::string image(256, '\0');
    // The block header after 256 zero bytes of leader: sync byte, name with its closing zero, then
    // the load address $4016, low byte first. The two length bytes follow, here 155.
    image += std::string("\xA5PROG\0\x16\x40", 8);
    image += static_cast<char>(data.size() & 0xFF);
    image += static_cast<char>(data.size() >> 8);
    image += data;
    // The checksum covers the data alone, not the header. Without this tail the image ends right
    // after the data, at 256 + 8 + 2 + 155 = 421 bytes.
    if (withTail) {
        image += static_cast<char>(
            DataChecksum(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size())));
        image += '\0';
    }
    return image;
}

TEST(list_cli_test, a_basic_program_lists_as_text_bas_and_json) {
    TempDir dir;
    WriteFileBytes(dir / "prog.htp", BasicImage());
    const std::string file = (dir / "prog.htp").string();

    const CliResult text = RunList({file});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // The range shown includes its last byte: 155 bytes from $4016 end at $40B0.
    for (const char* expected : {"Program: PROG\n", "  $4016-$40B0  BASIC, Homelab 2",
                                 "Szerkezeti hibák: nincs\n", "\n10 PRINT\"HI\"\n20 GOTO10\n"}) {
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
    }

    const CliResult bas = RunList({"--format", "bas", file});
    EXPECT_EQ(bas.exitCode, 0);
    EXPECT_EQ(bas.out, "10 PRINT\"HI\"\n20 GOTO10\n");
    // The same bytes listed for the other machine: the keyword codes are spelled Print and Goto,
    // and --machine overrides the detected Homelab 2.
    EXPECT_EQ(RunList({"--format=bas", "--machine", "3", file}).out, "10 Print\"HI\"\n20 Goto10\n");

    const CliResult json = RunList({"--format", "json", file});
    EXPECT_EQ(json.exitCode, 0);
    const auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["version"], 1);
    const auto& listed = report["files"][0];
    EXPECT_EQ(listed["file"], file);
    EXPECT_EQ(listed["name"], "PROG");
    EXPECT_EQ(listed["content"]["kind"], "basic");
    EXPECT_EQ(listed["content"]["machine"], 2);
    EXPECT_EQ(listed["content"]["basic_lines"], 2);
    EXPECT_TRUE(listed["content"]["autostart"].is_null());
    EXPECT_TRUE(listed["content"]["problems"].empty());
    // Here a line's text comes without its number, unlike in the bas listing.
    EXPECT_EQ(listed["blocks"][0]["basic"][1]["text"], "GOTO10");
}

TEST(list_cli_test, a_broken_structure_exits_3_and_a_file_that_is_no_htp_exits_1) {
    TempDir dir;
    std::string broken = BasicImage();
    const std::size_t lineEnd = 256 + 1 + 5 + 4 + (0x40A0 - 0x4016) + 7;  // after "HI"
    ASSERT_EQ(broken[lineEnd], '\x60');
    broken[lineEnd] = '\x20';
    // The line end fell by 0x40, from 0x60 to 0x20, so the checksum, second byte from the end, is
    // lowered by as much. The structure alone is then at fault.
    broken[broken.size() - 2] = static_cast<char>(broken[broken.size() - 2] - 0x40);
    WriteFileBytes(dir / "broken.htp", broken);
    WriteFileBytes(dir / "sound.wav", "RIFF....WAVE");
    const std::string good = (dir / "good.htp").string();
    WriteFileBytes(good, BasicImage());

    const CliResult flagged = RunList({(dir / "broken.htp").string()});
    EXPECT_EQ(flagged.exitCode, 3) << flagged.err;
    EXPECT_NE(flagged.out.find("sor 10: 00 bájt a sorban: elveszett sorvége?"), std::string::npos)
        << flagged.out;

    const std::string wav = (dir / "sound.wav").string();
    const CliResult refused = RunList({good, wav, (dir / "broken.htp").string()});
    // The refused file decides the exit code, 1, although the broken one alone would give 3.
    EXPECT_EQ(refused.exitCode, 1);
    // The byte values in the message are hexadecimal: 52 is the R of RIFF.
    EXPECT_EQ(refused.err, wav +
                               ": not a valid HTP file: block 1, byte 0: byte 52 instead of the "
                               "sync byte A5 after the leader\n");
    EXPECT_NE(refused.out.find("== " + good + " ==\n"), std::string::npos);  // the others listed

    EXPECT_EQ(RunList({}).exitCode, 2);
    EXPECT_EQ(RunList({"--machine", "4", good}).err,
              "zantor-list: '4' is not a machine for --machine (auto, 2, 3)\n"
              "Try 'zantor-list --help'.\n");
    EXPECT_EQ(RunList({"--format", "pdf", good}).exitCode, 2);
    EXPECT_EQ(RunList({"--help"}).exitCode, 0);
}

// Files that end with the data, as some cross-development tools write them.
TEST(list_cli_test, both_tools_read_a_file_without_checksum_and_end_byte_with_a_warning) {
    TempDir dir;
    const std::string cut = (dir / "cut.htp").string();
    WriteFileBytes(cut, BasicImage(false));
    WriteFileBytes(dir / "whole.htp", BasicImage());
    // Byte 421 is the length of the cut image, the place where the checksum would stand.
    const std::string warning = cut +
                                ": warning: block 1, byte 421: the file ends after the data, "
                                "without checksum and end byte; the checksum is computed and "
                                "the end byte taken as 0\n";

    const CliResult listed = RunList({"--format", "bas", cut});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.err, warning);
    EXPECT_EQ(listed.out, "10 PRINT\"HI\"\n20 GOTO10\n");

    const CliResult rendered = RunRender({"-q", cut, "-o", (dir / "cut.wav").string()});
    EXPECT_EQ(rendered.exitCode, 0);
    // The warning is printed in spite of -q, and word for word as the lister gives it.
    EXPECT_EQ(rendered.err, warning);
    ASSERT_EQ(RunRender({"-q", (dir / "whole.htp").string(), "-o", (dir / "whole.wav").string()})
                  .exitCode,
              0);
    // The checksum computed, end byte 0: the very recording of the whole file.
    EXPECT_EQ(ReadFileBytes(dir / "cut.wav"), ReadFileBytes(dir / "whole.wav"));
}

// A BASIC program whose line end was lost though its checksum is right: its own line in
// the noise-tolerant run's log, nothing in the classic run's.
TEST(list_cli_test, a_broken_basic_structure_is_flagged_in_the_noise_tolerant_log_only) {
    TapeBlock block;
    block.name = "ROSSZ";
    block.data = TwoLineProgram();
    // Damaged before encoding, so the checksum is made from the changed bytes and needs no
    // correction as it did in the HTP file above.
    block.data[0x40A0 - 0x4016 + 7] = ' ';  // the end of line 10
    block.leaderZeroBytes = 64;
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.trailingBeepPulses = 40;
    const std::string flagged =
        "Hibás BASIC szerkezet (az ellenőrző összeg jó): ROSSZ, sor 10: 00 bájt a sorban: "
        "elveszett sorvége?, ";
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "noise-tolerant");
        // A new folder for each run, so the log read below can't be the other mode's.
        TempDir dir;
        WriteFileBytes(dir / "side1.wav", BuildWav(EncodeTape({block}, o)));
        std::vector<std::string> args = {(dir / "side1.wav").string()};
        if (strict) args.insert(args.begin(), "--strict");
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The log is in Windows-1250, while the expected text here is UTF-8.
        const std::string log = Win1250ToUtf8(ReadFileBytes(dir / "side1log"));
        // One comparison for both modes: the line must be there in the noise-tolerant run and
        // absent in the strict one.
        EXPECT_EQ(log.find(flagged) != std::string::npos, !strict) << log;
        // The summary flags it either way.
        EXPECT_NE(r.out.find("1 blokk, hibás BASIC szerkezet: sor 10: 00 bájt a sorban"),
                  std::string::npos)
            << r.out;
    }
}

TEST(list_cli_test, every_real_tape_lists_without_a_problem) {
    if (!fs::exists(kHtpDir)) GTEST_SKIP() << "no " << kHtpDir;
    std::vector<std::string> files = {"--format", "json"};
    // Every entry of the folder is passed on, so anything but a BASIC tape put there fails the
    // test.
    for (const auto& e : fs::directory_iterator(kHtpDir)) files.push_back(e.path().string());
    const CliResult r = RunList(files);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto report = nlohmann::json::parse(r.out);
    // The first two elements are the options, not files. A file missing from the report would
    // otherwise go unnoticed, since the loop below sees just what was listed.
    ASSERT_EQ(report["files"].size(), files.size() - 2);
    for (const auto& f : report["files"]) {
        EXPECT_TRUE(f["content"]["problems"].empty()) << f["file"];
        EXPECT_EQ(f["content"]["kind"], "basic") << f["file"];
        EXPECT_GT(f["content"]["basic_lines"], 0) << f["file"];
    }
}

}  // namespace
}  // namespace zantor::test
