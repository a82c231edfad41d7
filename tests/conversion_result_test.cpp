// The result a run returns: places, their reads and outcomes, and the programs saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "input/wav_reader.h"
#include "support/conversion_harness.h"
#include "support/tape_encoder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Data(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + 7 * i);
    return out;
}

// The place at the block whose sync byte's last cell begins at cell.
const Place* PlaceAt(const ConversionResult& r, size_t cell) {
    for (const Place& p : r.places) {
        if (std::llabs(p.position - static_cast<int64_t>(cell)) < 200) return &p;
    }
    return nullptr;
}

bool LogHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// A tape with one block of each fate: saved, checksum error, too long for the size limit,
// and the good block again later (a second copy, which is a program of its own).
TEST(conversion_result_test, places_have_their_outcomes_positions_and_programs) {
    std::vector<TapeBlock> blocks(4);
    blocks[0].name = "GOOD";
    blocks[0].data = Data(300, 1);
    blocks[1].name = "BAD";
    blocks[1].data = Data(200, 2);
    blocks[1].checksumOverride = 0x55;
    blocks[2].name = "LONG";
    blocks[2].data = Data(900, 3);
    blocks[3] = blocks[0];
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.blockGap = 3000;
    o.trailingBeepPulses = 40;
    std::vector<size_t> cells;
    RecognitionSettings settings;
    settings.MaxPrgSize = 800;
    Harness h(EncodeTape(blocks, o, cells), settings);
    h.Run();
    const ConversionResult& r = h.result;

    const Place* good = PlaceAt(r, cells[0]);
    const Place* bad = PlaceAt(r, cells[1]);
    const Place* tooLong = PlaceAt(r, cells[2]);
    const Place* again = PlaceAt(r, cells[3]);
    ASSERT_TRUE(good && bad && tooLong && again);

    EXPECT_EQ(good->outcome, BlockOutcome::Saved);
    EXPECT_EQ(good->nameText, "GOOD");
    EXPECT_EQ(good->best.data, blocks[0].data);
    EXPECT_EQ(good->best.start, 0x4016);
    ASSERT_TRUE(good->savedBy.has_value());
    // The first sweep that reads falling slopes saves it; the others meet it again.
    EXPECT_EQ(*good->savedBy, (ReadMethod{ReadMethod::Kind::Sweep, 0, 0, 0}));
    EXPECT_GT(good->reads, 1);
    EXPECT_EQ(good->goodReads, good->reads);
    for (const BlockRead& read : good->allReads) {
        if (read.outcome != BlockOutcome::Saved) {
            EXPECT_EQ(read.outcome, BlockOutcome::Duplicate);
            EXPECT_TRUE(read.data.empty()) << "a saved place keeps only the saved read's bytes";
        }
    }
    EXPECT_GT(good->end, good->position + 300 * 8 * 60) << "the end lies after the data";

    EXPECT_EQ(bad->outcome, BlockOutcome::ChecksumError);
    EXPECT_EQ(bad->goodReads, 0);
    EXPECT_EQ(bad->best.checksumRead, 0x55);
    EXPECT_EQ(bad->best.data, blocks[1].data) << "a failed place keeps its best read's bytes";
    EXPECT_FALSE(bad->program.has_value());
    for (const BlockRead& read : bad->allReads) EXPECT_FALSE(read.data.empty());

    EXPECT_EQ(tooLong->outcome, BlockOutcome::LengthOverLimit);
    EXPECT_EQ(tooLong->best.length, 900);
    EXPECT_EQ(again->outcome, BlockOutcome::Saved);

    ASSERT_EQ(r.programs.size(), 2u);
    EXPECT_EQ(r.programs[0].position, good->position);
    EXPECT_EQ(fs::path(r.programs[0].file).filename().string(),
              fs::path(r.programs[0].file).filename().string().substr(0, 10) + "GOOD.Htp");
    EXPECT_TRUE(fs::exists(r.programs[0].file));
    EXPECT_EQ(r.places[*good->program].position, good->position);
    EXPECT_EQ(r.PlacesFailed(), 2u);

    // Every place stands in the log at the same position.
    for (const Place& p : r.places) {
        EXPECT_TRUE(
            LogHas(h.log.lines, "Fejlécet (A5) találtam: " + h.outputs->LogTime(p.position)))
            << p.position;
    }
}

// A block that only the noise-tolerant pass can read is saved by it, and says so.
TEST(conversion_result_test, program_read_only_by_the_noise_tolerant_pass) {
    TapeBlock block;
    block.name = "NOISY";
    block.data = Data(400, 9);
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.noiseSigma = 6;
    o.seed = 3;
    o.trailingBeepPulses = 40;
    std::vector<size_t> cells;
    const std::vector<uint8_t> samples = EncodeTape({block}, o, cells);

    Harness strict(samples);
    strict.Run();
    ASSERT_TRUE(strict.result.programs.empty()) << "the sweeps alone must fail on this tape";

    Harness h(samples, {}, ConversionOptions{});
    h.Run();
    const Place* place = PlaceAt(h.result, cells[0]);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->outcome, BlockOutcome::Saved);
    ASSERT_TRUE(place->savedBy.has_value());
    EXPECT_EQ(place->savedBy->kind, ReadMethod::Kind::NoiseTolerant);
    EXPECT_EQ(place->best.data, block.data);
    ASSERT_EQ(h.result.programs.size(), 1u);
}

// Bytes of a program that look like a header are kept as places inside its block, and are
// no failures: the real tape's only block is BOMBAZO.
TEST(conversion_result_test, headers_inside_a_block_are_not_failures) {
    const fs::path tape =
        fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "bombazo_a16.wav";
    if (!fs::exists(tape)) GTEST_SKIP() << "no " << tape;
    SampleBuffer buffer;
    MessageRecorder messages;
    ASSERT_TRUE(LoadWav(tape.string(), buffer, messages));
    Harness h(std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.SampleCount), {},
              ConversionOptions{});
    h.Run();
    ASSERT_EQ(h.result.programs.size(), 1u);
    const Place& bombazo = h.result.places[h.result.programs[0].places[0]];
    EXPECT_EQ(bombazo.nameText, "BOMBAZO");
    EXPECT_EQ(bombazo.position, 175910);
    EXPECT_FALSE(bombazo.insideBlock);
    for (const Place& p : h.result.places) {
        if (&p == &bombazo) continue;
        EXPECT_TRUE(p.insideBlock) << p.position;
        EXPECT_GT(p.position, bombazo.position);
        EXPECT_LE(p.position, bombazo.best.end);
    }
    EXPECT_GT(h.result.places.size(), 1u) << "the tape has false headers in its data";
    EXPECT_EQ(h.result.PlacesFailed(), 0u);
}

// Silence: no place, no program.
TEST(conversion_result_test, silence_gives_nothing) {
    Harness h(std::vector<uint8_t>(44100, 128), {}, ConversionOptions{});
    h.Run();
    EXPECT_TRUE(h.result.places.empty());
    EXPECT_TRUE(h.result.programs.empty());
}

}  // namespace
}  // namespace zantor::test
