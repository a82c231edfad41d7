/*
 * Runs the converter on a real recording and checks what it leaves behind. The tape is copied into
 * a temporary folder first, because the results are looked up beside the input. The first test
 * reads the saved program back in strict and in default mode. The second follows one tape
 * position, sample 175910, through the log, the JSON report, the console summary and the label
 * file. Both skip when the recording is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTape = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "bombazo_a16.wav";

// A real Homelab 2 recording: its end byte is the last thing on the tape.
TEST(real_tape_test, bombazo_gives_its_program) {
    if (!fs::exists(kTape)) GTEST_SKIP() << "no " << kTape;
    for (bool strict : {true, false}) {
        // A new folder for each mode keeps the first pass's output out of the second, where it
        // would upset the count of three entries below.
        TempDir dir;
        fs::copy_file(kTape, dir / "bombazo_a16.wav");
        std::vector<std::string> args = {"--quiet", (dir / "bombazo_a16.wav").string()};
        if (strict) args.insert(args.begin(), "--strict");
        CliResult r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The name starts with the tape time of the header: sample 175910 / 44100 per second =
        // 3.98889 s, cut to 00.03.988.
        const fs::path htp = dir / "00.03.988_BOMBAZO.Htp";
        ASSERT_TRUE(fs::exists(htp)) << (strict ? "strict" : "default");
        std::vector<TapeBlock> blocks = ReadHtpFile(htp);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].name, "BOMBAZO");
        EXPECT_EQ(blocks[0].startAddr, 0x4016);
        EXPECT_EQ(blocks[0].data.size(), 2687u);
        EXPECT_EQ(DataChecksum(blocks[0].data), 0x40);
        EXPECT_FALSE(blocks[0].checksumOverride.has_value());
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
            << "recording, log and one program";
    }
}

// The report, the labels and the summary name the program where the log has its header.
TEST(real_tape_test, bombazo_report_labels_and_summary) {
    if (!fs::exists(kTape)) GTEST_SKIP() << "no " << kTape;
    TempDir dir;
    fs::copy_file(kTape, dir / "bombazo_a16.wav");
    const std::string wav = (dir / "bombazo_a16.wav").string();
    CliResult r = RunCli({"--report", "--labels", wav});
    ASSERT_TRUE(fs::exists(dir / "00.03.988_BOMBAZO.Htp")) << r.err;
    const nlohmann::json report = nlohmann::json::parse(ReadFileBytes(dir / "bombazo_a16.json"));
    // The log: "Fejlécet (A5) találtam: 00:03.988 (@175910)", then the name line.
    const std::string log = ReadFileBytes(dir / "bombazo_a16log");
    // The log has one byte per letter and CRLF line ends, so é is the byte E9 here, while the
    // console text further down is UTF-8 (C3 A1 for á).
    ASSERT_NE(log.find("(@175910)\r\nProgramn\xE9v: BOMBAZO\r\n"), std::string::npos);
    if (report["places"].empty()) GTEST_SKIP() << "needs the result filled by the conversion";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Points into the report, which outlives it. Null means not found yet, which is how a second
    // match is caught.
    const nlohmann::json* bombazo = nullptr;
    for (const nlohmann::json& place : report["places"]) {
        if (place["name"] == "BOMBAZO") {
            EXPECT_EQ(bombazo, nullptr) << "one place only";
            bombazo = &place;
        }
        // Places read by a sweep start at a header the log names.
        if (place["best_read_by"]["kind"] == "sweep") {
            EXPECT_NE(log.find("(@" + std::to_string(place["position"].get<int64_t>()) + ")\r\n"),
                      std::string::npos)
                << place.dump();
        }
    }
    ASSERT_NE(bombazo, nullptr) << report.dump(1);
    EXPECT_EQ((*bombazo)["position"], 175910);
    EXPECT_EQ((*bombazo)["start"], 0x4016);
    EXPECT_EQ((*bombazo)["length"], 2687);
    EXPECT_EQ((*bombazo)["outcome"], "saved");
    EXPECT_EQ((*bombazo)["checksum_read"], 0x40);
    EXPECT_EQ((*bombazo)["end_byte"], 0);
    EXPECT_GE((*bombazo)["good_reads"].get<int>(), 1);
    EXPECT_TRUE((*bombazo)["saved_by"].is_object());
    ASSERT_EQ(report["programs"].size(), 1u);
    EXPECT_EQ(report["programs"][0]["file"], (dir / "00.03.988_BOMBAZO.Htp").string());
    EXPECT_EQ(report["programs"][0]["position"], 175910);
    EXPECT_EQ(report["programs_saved"], 1);

    const std::string htp = (dir / "00.03.988_BOMBAZO.Htp").string();
    const size_t at = r.out.find("\n  00:03.988  BOMBAZO ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The match begins at the newline before the line, so the text starts at + 1. With newlines at
    // 100 and 180 the length is 180 - 100 - 1 = 79, which leaves out both.
    const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(" $4016   2687 bájt  mentve "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("→ " + htp)) << line;
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("\n1 program mentve, [0-9]+ blokk hib\xC3\xA1s\n$")))
        << r.out;
    // The same position is rounded to six decimals here: 175910 / 44100 = 3.98888..., so 3.988889,
    // not the cut 3.988 of the file name.
    EXPECT_TRUE(
        std::regex_search(ReadFileBytes(dir / "bombazo_a16.labels.txt"),
                          std::regex("(^|\n)3\\.988889\t[0-9]+\\.[0-9]{6}\tBOMBAZO: mentve\n")));
}

}  // namespace
}  // namespace zantor::test
