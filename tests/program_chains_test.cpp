// Programs of several blocks: saved whole as one file, or kept as an incomplete one.

#include "assemble/program_chains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/time_text.h"
#include "support/conversion_harness.h"
#include "support/tape_encoder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

const fs::path kHtpDir = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "htp";

// The blocks of every HTP file the run wrote, by file name.
std::map<std::string, std::vector<TapeBlock>> Saved(const fs::path& dir) {
    std::map<std::string, std::vector<TapeBlock>> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".Htp")
            out[e.path().filename().string()] = ReadHtpFile(e.path());
    }
    return out;
}

// Blocks compared as the machine loads them: leaders differ (files hold 128 or 200 zero
// bytes before a continuation, the converter writes 256).
void ExpectSameBlocks(const std::vector<TapeBlock>& got, const std::vector<TapeBlock>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].startAddr, want[i].startAddr);
        EXPECT_EQ(got[i].data, want[i].data);
        EXPECT_EQ(got[i].endByte, want[i].endByte);
        EXPECT_FALSE(got[i].checksumOverride.has_value());
    }
}

EncodeOptions Pulse(double noise = 0, uint32_t seed = 1) {
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.noiseSigma = noise;
    o.seed = seed;
    o.blockGap = 400;
    o.trailingBeepPulses = 40;
    return o;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every multi-block program of the shared files comes back as one file holding exactly its
// blocks, clean and with noise, and nothing else is written.
TEST(program_chains_test, real_multi_block_programs_come_back_whole) {
    if (!fs::exists(kHtpDir)) GTEST_SKIP() << "no " << kHtpDir;
    for (const char* name : {"BoulderDashTruck.htp", "falbonto.htp", "fenyujsag.htp"}) {
        const std::vector<TapeBlock> blocks = ReadHtpFile(kHtpDir / name);
        ASSERT_GT(blocks.size(), 1u);
        for (double noise : {0.0, 1.0}) {
            SCOPED_TRACE(std::string(name) + (noise > 0 ? " with noise" : " clean"));
            Harness h(EncodeTape(blocks, Pulse(noise, 5)), {}, ConversionOptions{});
            h.Run();
            const auto saved = Saved(h.dir.path());
            ASSERT_EQ(saved.size(), 1u);
            const std::string file = saved.begin()->first;
            EXPECT_EQ(file.substr(9), "_" + blocks[0].name + ".Htp");
            ExpectSameBlocks(saved.begin()->second, blocks);
            ASSERT_EQ(h.result.programs.size(), 1u);
            const SavedProgram& program = h.result.programs[0];
            EXPECT_TRUE(program.complete);
            EXPECT_EQ(program.places.size(), blocks.size());
            EXPECT_EQ(fs::path(program.file).filename().string(), file);
            EXPECT_EQ(h.log.lines.back(), "Többblokkos program: " + blocks[0].name + ", " +
                                              std::to_string(blocks.size()) + " blokk");
        }
    }
}

// Under the classic rules the same tape keeps its classic result: the last block alone.
TEST(program_chains_test, strict_conversion_keeps_the_classic_files) {
    if (!fs::exists(kHtpDir)) GTEST_SKIP() << "no " << kHtpDir;
    const std::vector<TapeBlock> blocks = ReadHtpFile(kHtpDir / "fenyujsag.htp");
    Harness h(EncodeTape(blocks, Pulse()));
    h.Run();
    const auto saved = Saved(h.dir.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.begin()->first.substr(9), "_.Htp");
    TapeBlock last = blocks.back();
    ExpectSameBlocks(saved.begin()->second, {last});
    EXPECT_EQ(std::count(h.log.lines.begin(), h.log.lines.end(), "Blokk vége nem 0!") > 0, true);
}

// A continuation that only the noise-tolerant pass reads still joins its program.
TEST(program_chains_test, continuation_read_by_the_noise_tolerant_pass) {
    TapeBlock first{"FIRST", 0x4016, std::vector<uint8_t>(300, 7), 0xD8, 256, {}};
    TapeBlock second{"", 0x5000, std::vector<uint8_t>(500, 9), 0, 128, {}};
    for (size_t i = 0; i < second.data.size(); ++i) second.data[i] = static_cast<uint8_t>(i * 13);
    EncodeOptions noisy = Pulse(6, 3);
    noisy.leadingSilence = 300;
    const std::vector<uint8_t> samples =
        Join({EncodeTape({first}, Pulse()), EncodeTape({second}, noisy)});

    Harness strict(samples);
    strict.Run();
    ASSERT_TRUE(strict.result.programs.empty()) << "the sweeps must not read the second block";

    Harness h(samples, {}, ConversionOptions{});
    h.Run();
    const auto saved = Saved(h.dir.path());
    ASSERT_EQ(saved.size(), 1u);
    ExpectSameBlocks(saved.begin()->second, {first, second});
    ASSERT_EQ(h.result.programs.size(), 1u);
    const Place& cont = h.result.places[h.result.programs[0].places[1]];
    ASSERT_TRUE(cont.savedBy.has_value());
    EXPECT_EQ(cont.savedBy->kind, ReadMethod::Kind::NoiseTolerant);
}

// A spoiled middle block: the blocks before it and after it are kept, each in a file marked
// incomplete, and the log and the result say what is missing where.
TEST(program_chains_test, spoiled_continuation_gives_incomplete_files) {
    if (!fs::exists(kHtpDir)) GTEST_SKIP() << "no " << kHtpDir;
    std::vector<TapeBlock> blocks = ReadHtpFile(kHtpDir / "falbonto.htp");
    ASSERT_EQ(blocks.size(), 3u);
    blocks[1].checksumOverride = static_cast<uint8_t>(DataChecksum(blocks[1].data) + 1);
    std::vector<size_t> cells;
    Harness h(EncodeTape(blocks, Pulse(), cells), {}, ConversionOptions{});
    h.Run();
    const auto saved = Saved(h.dir.path());
    ASSERT_EQ(saved.size(), 2u);
    auto it = saved.begin();
    EXPECT_NE(it->first.find("_falbonto_hianyos.Htp"), std::string::npos) << it->first;
    ExpectSameBlocks(it->second, {blocks[0]});
    ++it;
    EXPECT_NE(it->first.find("__hianyos.Htp"), std::string::npos) << it->first;
    ExpectSameBlocks(it->second, {blocks[2]});

    ASSERT_EQ(h.result.programs.size(), 2u);
    const SavedProgram& head = h.result.programs[0];
    EXPECT_FALSE(head.complete);
    EXPECT_TRUE(head.continuationMissing);
    EXPECT_FALSE(head.firstMissing);
    const SavedProgram& tail = h.result.programs[1];
    EXPECT_TRUE(tail.firstMissing);
    EXPECT_FALSE(tail.continuationMissing);
    const std::string headTime = h.outputs->LogTime(head.lastBlock);
    EXPECT_NE(
        std::find(h.log.lines.begin(), h.log.lines.end(), "Hiányzik a folytatás: " + headTime),
        h.log.lines.end());
    EXPECT_NE(std::find(h.log.lines.begin(), h.log.lines.end(),
                        "Hiányzik az első blokk: " + h.outputs->LogTime(tail.position)),
              h.log.lines.end());
}

// falbonto.1 promises a continuation that never comes; two programs of several blocks in a
// row give a file each.
TEST(program_chains_test, lone_first_block_and_two_programs_in_a_row) {
    if (!fs::exists(kHtpDir)) GTEST_SKIP() << "no " << kHtpDir;
    {
        const std::vector<TapeBlock> blocks = ReadHtpFile(kHtpDir / "falbonto.1.htp");
        Harness h(EncodeTape(blocks, Pulse()), {}, ConversionOptions{});
        h.Run();
        const auto saved = Saved(h.dir.path());
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved.begin()->first.substr(9), "_falbonto_hianyos.Htp");
        ExpectSameBlocks(saved.begin()->second, blocks);
    }
    {
        const std::vector<TapeBlock> a = ReadHtpFile(kHtpDir / "fenyujsag.htp");
        const std::vector<TapeBlock> b = ReadHtpFile(kHtpDir / "BoulderDashTruck.htp");
        std::vector<TapeBlock> both = a;
        both.insert(both.end(), b.begin(), b.end());
        EncodeOptions o = Pulse();
        Harness h(EncodeTape(both, o), {}, ConversionOptions{});
        h.Run();
        const auto saved = Saved(h.dir.path());
        ASSERT_EQ(saved.size(), 2u);
        auto it = saved.begin();
        ExpectSameBlocks(it->second, a);
        ExpectSameBlocks((++it)->second, b);
    }
}

// A header read inside the data of a block that failed is bytes of that block when its read
// got further; a block read whole after it is a block of the tape.
TEST(program_chains_test, headers_inside_a_failed_block) {
    auto place = [](int64_t position, int64_t end, BlockOutcome outcome, size_t bytes) {
        Place p;
        p.position = p.best.position = position;
        p.end = p.best.end = end;
        p.outcome = p.best.outcome = outcome;
        p.best.nameDone = p.best.startDone = p.best.lengthDone = true;
        p.best.length = static_cast<uint16_t>(bytes);
        p.best.data.assign(bytes, 1);
        return p;
    };
    std::vector<Place> places = {
        place(1000, 90000, BlockOutcome::ChecksumError, 500),   // a block that failed
        place(5000, 40000, BlockOutcome::IntervalTooLong, 20),  // bytes of it
        place(95000, 99000, BlockOutcome::Saved, 30),           // the next block
    };
    places[2].best.checksumDone = places[2].best.endDone = true;
    EXPECT_EQ(InsideOtherBlocks(places), (std::vector<bool>{false, true, false}));
    // A header that got further than the failed block is no part of it.
    places[1] = place(5000, 40000, BlockOutcome::ChecksumError, 600);
    EXPECT_EQ(InsideOtherBlocks(places), (std::vector<bool>{false, false, false}));
}

}  // namespace
}  // namespace zantor::test
