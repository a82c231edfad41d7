// Whole conversions with the noise-tolerant pass after the sweeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/time_text.h"
#include "core/win1250.h"
#include "input/wav_reader.h"
#include "support/conversion_harness.h"
#include "support/degrade.h"
#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/user_degradations.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTape = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "bombazo_a16.wav";
const fs::path kCorpus = fs::path(ZANTOR_SOURCE_DIR) / "tests" / "corpus";
const std::string kPassLine = "Zajtűrő dekódolás";

ConversionOptions WithPass() { return ConversionOptions{}; }

// Every file the conversion wrote, by name.
std::map<std::string, std::string> Files(const fs::path& dir, const std::string& skip = "") {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != skip) out[name] = ReadFileBytes(e.path());
    }
    return out;
}

// The log split at the pass's own line: what the sweeps wrote before it, and what the pass
// wrote after it. Fails the test when the line is missing.
struct SplitLog {
    std::vector<std::string> before;
    std::vector<std::string> after;
};

SplitLog Split(const std::vector<std::string>& lines) {
    SplitLog out;
    bool seen = false;
    for (const std::string& line : lines) {
        if (!seen && line == kPassLine) {
            seen = true;
        } else {
            (seen ? out.after : out.before).push_back(line);
        }
    }
    EXPECT_TRUE(seen) << "no \"" << kPassLine << "\" line";
    return out;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(engine() >> 24);
    return out;
}

Samples LoadTape() {
    SampleBuffer buffer;
    MessageRecorder messages;
    if (!LoadWav(kTape.string(), buffer, messages)) return {};
    return Samples(buffer.data(), buffer.data() + buffer.SampleCount);
}

// ---------------------------------------------------------------------------

// Names of the programs a stretch of the log saved: the name line before each save.
std::vector<std::string> SavedNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    std::string name;
    for (const std::string& line : lines) {
        if (line.rfind("Programnév: ", 0) == 0)
            name = line.substr(std::string("Programnév: ").size());
        if (line == "HLT mentése") names.push_back(name);
    }
    return names;
}

// The real Homelab 2 recording degraded every way a user's recording is. With the pass the
// conversion saves BOMBAZO once, byte for byte as from the clean recording; the pass saves
// nothing else, and where the sweeps alone already saved BOMBAZO the pass adds no line. The
// table of what the sweeps alone manage is printed (they may also save false programs out
// of a noisy recording's data).
TEST(noise_tolerant_test, degraded_real_recording_gives_its_program) {
    if (!fs::exists(kTape)) GTEST_SKIP() << "no " << kTape;
    const Samples clean = LoadTape();
    ASSERT_FALSE(clean.empty());

    std::string reference;
    {
        Harness h(clean);  // the sweeps alone
        h.Run();
        const auto files = Files(h.dir.path());
        ASSERT_EQ(files.size(), 1u);
        ASSERT_EQ(files.begin()->first, "00.03.988_BOMBAZO.Htp");
        reference = files.begin()->second;
    }

    std::vector<Degradation> variants = {{"clean", [](const Samples& s) { return s; }}};
    variants.insert(variants.end(), UserDegradations().begin(), UserDegradations().end());
    std::string table = "variant: sweeps alone, with the pass\n";
    for (const Degradation& d : variants) {
        SCOPED_TRACE(d.name);
        Harness h(d.apply(clean), {}, WithPass());
        h.Run();
        const SplitLog log = Split(h.log.lines);
        const std::vector<std::string> bySweeps = SavedNames(log.before);
        const std::vector<std::string> byPass = SavedNames(log.after);
        const bool sweeps = Contains(bySweeps, "BOMBAZO");
        EXPECT_EQ(byPass,
                  sweeps ? std::vector<std::string>{} : std::vector<std::string>{"BOMBAZO"});
        if (sweeps) {
            EXPECT_TRUE(log.after.empty());
        }

        // A block read whole in another's data, under a name no Homelab types, is not saved.
        const auto notSaved =
            std::count_if(h.log.lines.begin(), h.log.lines.end(),
                          [](const std::string& line) { return line.starts_with("Nem mentve: "); });
        const auto files = Files(h.dir.path());
        EXPECT_EQ(files.size(), bySweeps.size() + byPass.size() - notSaved);
        int bombazo = 0;
        for (const auto& [name, bytes] : files) {
            if (!name.ends_with("_BOMBAZO.Htp")) continue;
            ++bombazo;
            EXPECT_TRUE(bytes == reference) << name;
        }
        EXPECT_EQ(bombazo, 1);

        const size_t falseBySweeps = bySweeps.size() - (sweeps ? 1 : 0);
        table += d.name + ": " + (sweeps ? "saved" : "-") +
                 (falseBySweeps ? " (+" + std::to_string(falseBySweeps) + " false)" : "") + ", " +
                 (bombazo == 1 && byPass.size() <= 1 ? "saved" : "FAILED") + "\n";
    }
    std::printf("%s", table.c_str());
}

// The stage stands between the last sweep and "Kész!", on the status line and in the log;
// --strict leaves it out.
TEST(noise_tolerant_test, the_pass_runs_after_the_sweeps_and_before_done) {
    for (bool pass : {true, false}) {
        ConversionOptions options;
        options.NoiseTolerant = pass;
        Harness h(Samples(1000, 128), {}, options);
        h.Run();
        const std::vector<std::string>& status = h.status.texts;
        ASSERT_GE(status.size(), 3u);
        EXPECT_EQ(status.back(), "Kész!");
        if (pass) {
            EXPECT_EQ(status[status.size() - 3], "Programok kivonatolása 1/10/2");
            EXPECT_EQ(status[status.size() - 2], kPassLine);
            ASSERT_GE(h.log.lines.size(), 2u);
            EXPECT_EQ(h.log.lines[h.log.lines.size() - 2], "Programok detektálása indul");
            EXPECT_EQ(h.log.lines.back(), kPassLine);
        } else {
            EXPECT_EQ(status[status.size() - 2], "Programok kivonatolása 1/10/2");
            EXPECT_FALSE(Contains(h.log.lines, kPassLine));
        }
    }
}

// A block the sweeps saved is found again by the pass at nearly the same place: it is a
// duplicate and the pass writes nothing at all. Random bytes load at $5000, not as a BASIC
// program whose broken structure the log would flag.
TEST(noise_tolerant_test, blocks_the_sweeps_saved_pass_without_a_line) {
    const std::vector<TapeBlock> blocks = {{"ELSO", 0x5000, RandomBytes(120, 1), 0, 128, {}},
                                           {"", 0x4100, RandomBytes(200, 2), 0, 128, {}},
                                           {"HARMADIK", 0x5000, RandomBytes(90, 3), 0, 200, {}}};
    for (Shape shape : {Shape::Homelab2Pulse, Shape::Square, Shape::Sine}) {
        SCOPED_TRACE(int(shape));
        EncodeOptions o = DefaultOptions(shape);
        o.blockGap = 3000;
        o.trailingBeepPulses = 40;
        const Samples s = EncodeTape(blocks, o);
        Harness strict(s);
        strict.Run();
        Harness h(s, {}, WithPass());
        h.Run();
        ASSERT_EQ(Files(strict.dir.path()).size(), 3u) << "the sweeps read the recording";
        EXPECT_EQ(Files(h.dir.path()), Files(strict.dir.path()));
        std::vector<std::string> expected = strict.log.lines;
        expected.push_back(kPassLine);
        EXPECT_EQ(h.log.lines, expected);
    }
}

// Recordings the sweeps cannot read: the pass finds each block and writes the parser's usual
// lines for it, with the block's position where its sync byte ends on tape. (Random bytes
// load at $5000: at $4016 they would be a broken BASIC program, which the log flags.)
TEST(noise_tolerant_test, a_block_only_the_pass_reads_gets_the_usual_lines) {
    struct Case {
        const char* name;
        std::vector<TapeBlock> blocks;
        EncodeOptions options;
        std::vector<std::vector<std::string>> lines;  // per block, after its header line
        std::vector<bool> saved;  // names are plain ASCII, so file names hold them as they are
    };
    EncodeOptions beep = DefaultOptions(Shape::Homelab2Pulse);
    beep.noiseSigma = 8;
    beep.trailingBeepPulses = 40;
    beep.trailingBeepDelay = 800;
    EncodeOptions bare = DefaultOptions(Shape::Homelab2Pulse);  // nothing after the last cell
    bare.noiseSigma = 6;
    bare.trailingSilence = 100;
    EncodeOptions sine = DefaultOptions(Shape::Sine);
    sine.noiseSigma = 8;
    sine.speedDrift = 0.1;
    const std::vector<std::string> tehen = {"Programnév: TEHEN", "Start: 5000",
                                            "Len:   AF (175dec)", "Checksum rendben!",
                                            "HLT mentése"};
    const std::vector<Case> cases = {
        {"pulse, a beep after the end",
         {{"TEHEN", 0x5000, RandomBytes(175, 4), 0, 256, {}}},
         beep,
         {tehen},
         {true}},
        {"pulse, nothing after the end",
         {{"TEHEN", 0x5000, RandomBytes(175, 4), 0, 256, {}}},
         bare,
         {tehen},
         {true}},
        {"sine drifting 10 % faster, two blocks",
         {{"ELSO", 0x5000, RandomBytes(40, 5), 0xD8, 128, {}},
          {"", 0x4100, RandomBytes(300, 6), 0, 128, {}}},
         sine,
         {{"Programnév: ELSO", "Start: 5000", "Len:   28 (40dec)", "Checksum rendben!",
           "Blokk vége nem 0!"},
          {"Programnév: ", "Start: 4100", "Len:  12C (300dec)", "Checksum rendben!",
           "HLT mentése"}},
         {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> syncEnds;
        const Samples s = EncodeTape(c.blocks, c.options, syncEnds);
        Harness h(s, {}, WithPass());
        h.Run();
        const SplitLog log = Split(h.log.lines);
        ASSERT_FALSE(Contains(log.before, "HLT mentése")) << "the sweeps read the recording";

        std::vector<std::string> expected;
        std::map<std::string, std::string> files;  // name, bytes
        int32_t firstPos = 0;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            // The position is where the interval that completes the sync byte begins: the
            // second half of its last cell, give or take the time an event takes to rise.
            const size_t at = expected.size() + 1;
            ASSERT_LT(at, log.after.size());
            const std::string& header = log.after[at];
            const size_t open = header.find("(@");
            ASSERT_NE(open, std::string::npos) << header;
            const int32_t pos = std::stoi(header.substr(open + 2));
            EXPECT_NEAR(pos, syncEnds[b] + c.options.cellSamples / 2, 12) << header;
            expected.push_back("");
            expected.push_back("Fejlécet (A5) találtam: " + PosToLogTime(pos, 44100, ":"));
            expected.insert(expected.end(), c.lines[b].begin(), c.lines[b].end());
            if (c.saved[b]) {
                files[PosToFileTime(pos, 44100) + "_" + c.blocks[b].name + ".Htp"] =
                    HtpBytes(c.blocks[b]);
            }
            if (b == 0) firstPos = pos;
        }
        if (c.blocks.front().endByte != 0) {
            // A program of several blocks: one file, named by its first block.
            expected.push_back("");
            expected.push_back("Többblokkos program: " + c.blocks.front().name + ", " +
                               std::to_string(c.blocks.size()) + " blokk");
            std::string chain;
            for (const TapeBlock& block : c.blocks) {
                std::string bytes = HtpBytes(block);
                bytes.back() = static_cast<char>(block.endByte);
                chain += bytes;
            }
            files = {
                {PosToFileTime(firstPos, 44100) + "_" + c.blocks.front().name + ".Htp", chain}};
        }
        EXPECT_EQ(log.after, expected);
        EXPECT_EQ(Files(h.dir.path()), files);
    }
}

// Without a program on the tape the pass writes nothing, whatever sound there is.
TEST(noise_tolerant_test, no_false_programs_on_noise_hum_and_silence) {
    const Samples flat(5 * 44100, 128);
    const std::vector<Degradation> cases = {
        {"silence", [](const Samples& s) { return s; }},
        {"noise 8", [](const Samples& s) { return AddNoise(s, 8, 31); }},
        {"noise 30 below 1 kHz",
         [](const Samples& s) { return LowPass(AddNoise(s, 30, 32), 1000); }},
        {"hum 20 and noise 2", [](const Samples& s) { return AddNoise(AddHum(s, 20), 2, 33); }},
        {"noise 40", [](const Samples& s) { return AddNoise(s, 40, 34); }},
        {"noise 20 below 4 kHz and hum 100",
         [](const Samples& s) { return AddHum(LowPass(AddNoise(s, 20, 35), 4000), 100); }},
        {"a tenth of full volume of noise 8",
         [](const Samples& s) { return VolumeWithDither(AddNoise(s, 8, 36), 0.1, 37); }},
    };
    for (const Degradation& d : cases) {
        SCOPED_TRACE(d.name);
        Harness h(d.apply(flat), {}, WithPass());
        h.Run();
        EXPECT_TRUE(Split(h.log.lines).after.empty());
        EXPECT_TRUE(Files(h.dir.path()).empty());
    }
}

// The golden corpus was made without the pass. --strict still writes exactly that; with the
// pass the log goes on after the sweeps' last line, every file is the same, and a block whose
// end byte promised a continuation that never came is kept in an incomplete program's file.
TEST(noise_tolerant_test, strict_mode_equals_the_classic_conversion_on_the_golden_corpus) {
    const std::string passLine = Utf8ToWin1250(kPassLine) + "\r\n";
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        const fs::path dir = entry.path();
        if (!fs::exists(dir / "recording.wav")) continue;
        ++cases;
        SCOPED_TRACE(dir.filename().string());
        std::vector<std::string> args;
        std::istringstream lines(ReadFileBytes(dir / "args"));
        for (std::string line; std::getline(lines, line);) {
            if (line != "--strict") args.push_back(line);
        }
        const std::map<std::string, std::string> classic = Files(dir / "expected");
        const std::string classicLog = classic.at("recordinglog");
        std::map<std::string, std::string> htps = classic;
        htps.erase("recordinglog");

        for (bool strict : {true, false}) {
            TempDir work;
            fs::copy_file(dir / "recording.wav", work / "recording.wav");
            std::vector<std::string> run = {"--lang", "hu"};
            if (strict) run.push_back("--strict");
            run.insert(run.end(), args.begin(), args.end());
            run.push_back((work / "recording.wav").string());
            // A recording without a program converts with exit status 3; one with programs
            // and a failed block with 4.
            const CliResult result = RunCli(run);
            const bool blockFailed =
                result.out.find(" program mentve, 0 blokk hibás\n") == std::string::npos;
            ASSERT_EQ(result.exitCode, htps.empty() ? 3 : blockFailed ? 4 : 0) << result.out;
            std::map<std::string, std::string> written = Files(work.path(), "recording.wav");
            const std::string log = written.at("recordinglog");
            written.erase("recordinglog");
            if (!strict) {
                for (auto it = written.begin(); it != written.end();) {
                    const bool incomplete = it->first.find("_hianyos.Htp") != std::string::npos;
                    it = incomplete ? written.erase(it) : std::next(it);
                }
            }
            EXPECT_EQ(written, htps) << (strict ? "strict" : "with the pass");
            if (strict) {
                EXPECT_EQ(log, classicLog);
            } else {
                EXPECT_EQ(log.substr(0, classicLog.size() + passLine.size()),
                          classicLog + passLine);
            }
        }
    }
    EXPECT_GE(cases, 4);
}

}  // namespace
}  // namespace zantor::test
