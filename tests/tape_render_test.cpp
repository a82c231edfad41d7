/*
 * Holds the streaming tape renderer to the tape encoder, sample for sample. Ramp and Block build
 * small programs; RenderPrograms sends them to a Collected sink as levels and silences, while
 * ThroughTheEncoder passes the same blocks through EncodeLevels as the reference. RenderLength has
 * to give the same count that RenderPrograms returns. The remaining tests cover a gap too long to
 * spell out, an empty tape, and options that must be refused before anything is output.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tape/render.h"
#include "tape/tape_encoder.h"

namespace zantor::test {
namespace {

// Everything a render hands over, silences spelled out as zeros.
struct Collected final : RenderSink {
    explicit Collected(bool spellOut = true) : spellOut(spellOut) {}
    // When false, a silence is recorded but not expanded. The hour-long gap needs this: 3600 s at
    // 384000 Hz would be 1,382,400,000 doubles, about 11 GB.
    bool spellOut;
    std::vector<double> levels;
    std::vector<int64_t> silences;
    std::size_t largestChunk = 0;
    void Levels(std::span<const double> chunk) override {
        largestChunk = std::max(largestChunk, chunk.size());
        levels.insert(levels.end(), chunk.begin(), chunk.end());
    }
    void Silence(int64_t samples) override {
        silences.push_back(samples);
        if (spellOut) levels.insert(levels.end(), static_cast<std::size_t>(samples), 0.0);
    }
};

// The cast keeps the low byte, so values wrap: Ramp(3, 255) gives 0, 255, 254, the last from 510 -
// 256.
std::vector<uint8_t> Ramp(int n, int step) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(i * step));
    return v;
}

HtpBlock Block(std::string name, uint16_t start, std::vector<uint8_t> data, uint8_t end) {
    HtpBlock b;
    b.name = std::move(name);
    b.start = start;
    // Must come before the move below, after which data can no longer be read for the checksum.
    b.checksum = DataChecksum(data);
    b.data = std::move(data);
    b.endByte = end;
    return b;
}

// The same tape through the tape encoder's clean pulses, which lay out every cell first: the
// programs' bits as streams, each block with its leader and trailer.
std::vector<double> ThroughTheEncoder(const std::vector<Program>& programs,
                                      const RenderOptions& r) {
    // One stream per program, since the gap goes between streams. Blocks of the same program are
    // joined in one stream, with just trailer and leader zeros between them.
    std::vector<std::vector<bool>> streams;
    for (const Program& program : programs) {
        std::vector<uint8_t> bytes;
        for (const HtpBlock& h : program) {
            std::vector<uint8_t> tape =
                TapeBytes({h.name, h.start, h.data, h.endByte, r.leaderZeroBytes, h.checksum});
            bytes.insert(bytes.end(), tape.begin(), tape.end());
            bytes.insert(bytes.end(), static_cast<std::size_t>(r.trailerZeroBytes), 0);
        }
        streams.push_back(BytesToBits(bytes));
    }
    EncodeOptions o = DefaultOptions(Shape::CleanPulse);
    // Microseconds become samples here: a 100 µs pulse at 48000 Hz is 4.8 samples.
    o.cellSamples = r.cellMicros * (r.sampleRate / 1e6);
    o.pulseWidth = r.pulseMicros * (r.sampleRate / 1e6);
    // The offset and the outer silences are set to zero to leave nothing but pulses and gaps; the
    // render adds neither, so the counts and levels would otherwise differ.
    o.dcOffset = 0;
    o.amplitude = r.negative ? -r.level : r.level;
    o.leadingSilence = o.trailingSilence = 0;
    o.blockGap = r.gapSeconds * r.sampleRate;
    std::vector<double> levels;
    EncodeLevels(streams, o, [&](std::span<const double> chunk) {
        levels.insert(levels.end(), chunk.begin(), chunk.end());
    });
    return levels;
}

TEST(tape_render_test, streamed_levels_are_exactly_the_clean_pulses_of_the_blocks) {
    const std::vector<Program> programs = {
        {Block("AB", 0x4016, Ramp(40, 7), 0)},
        {Block("CHAIN", 0x4016, Ramp(20, 13), 0xD8), Block("", 0x5000, Ramp(30, 29), 0)},
        {Block("\xFF\x01", 0x8000, Ramp(3, 255), 0)},
    };
    struct Case {
        const char* what;
        RenderOptions options;
    };
    // Starts from the defaults, so a case states just the fields it changes.
    const auto with = [](auto change) {
        RenderOptions r;
        change(r);
        return r;
    };
    const std::vector<Case> cases = {
        {"defaults", {}},
        {"48 kHz, negative, narrow", with([](RenderOptions& r) {
             r.sampleRate = 48000;
             r.negative = true;
             r.pulseMicros = 100;
         })},
        {"8 kHz, pulses under two samples", with([](RenderOptions& r) { r.sampleRate = 8000; })},
        {"no gap, short leader", with([](RenderOptions& r) {
             r.gapSeconds = 0;
             r.leaderZeroBytes = 3;
             r.trailerZeroBytes = 0;
         })},
        {"odd gap and level", with([](RenderOptions& r) {
             r.gapSeconds = 0.3377;
             r.level = 0.123;
             r.sampleRate = 22050;
         })},
        {"long gap", with([](RenderOptions& r) { r.gapSeconds = 5; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Collected out;
        const int64_t count = RenderPrograms(programs, c.options, out);
        const std::vector<double> expected = ThroughTheEncoder(programs, c.options);
        EXPECT_EQ(count, static_cast<int64_t>(expected.size()));
        EXPECT_EQ(RenderLength(programs, c.options), count);
        ASSERT_EQ(out.levels.size(), expected.size());
        std::size_t differ = 0;
        // Mismatches are counted so that a fault gives one failure instead of thousands. The
        // comparison is exact, so both paths must arrive at identical doubles.
        for (std::size_t i = 0; i < expected.size(); ++i) differ += out.levels[i] != expected[i];
        EXPECT_EQ(differ, 0u);
        // Levels must come in pieces of at most 16384 samples, however long the tape; silences
        // arrive by their own call and do not count here.
        EXPECT_LE(out.largestChunk, 16384u);
    }
}

TEST(tape_render_test, a_long_gap_is_one_silence_and_no_levels) {
    const std::vector<Program> programs = {{Block("A", 0x4016, {1}, 0)},
                                           {Block("B", 0x4016, {2}, 0)}};
    RenderOptions r;
    r.sampleRate = 384000;
    r.gapSeconds = 3600;
    Collected out(false);
    const int64_t count = RenderPrograms(programs, r, out);
    // The gap must be the sole entry: the short rests between pulses inside a program may not be
    // reported as silences.
    ASSERT_EQ(out.silences.size(), 1u) << testing::PrintToString(out.silences);
    // From the end of the first program's last pulse (its last cell, a 0 of the trailer, is
    // quiet after it) to the second program's first pulse, to the sample.
    const double cell = 1600e-6 * 384000, pulse = 150e-6 * 384000;
    // A cell of 614.4 samples less a pulse of 57.6 adds 556.8 to the gap's 1,382,400,000. The
    // tolerance of 1 allows for edges falling on whole samples.
    EXPECT_NEAR(static_cast<double>(out.silences[0]), 3600.0 * 384000 + cell - pulse, 1);
    EXPECT_EQ(count, RenderLength(programs, r));
    EXPECT_GT(count, int64_t{3600} * 384000);
}

TEST(tape_render_test, nothing_to_render_is_no_samples) {
    Collected out;
    EXPECT_EQ(RenderPrograms({}, RenderOptions{}, out), 0);
    EXPECT_TRUE(out.levels.empty());
    EXPECT_EQ(RenderLength({}, RenderOptions{}), 0);
}

TEST(tape_render_test, options_out_of_range_are_refused) {
    // Each row spoils one field of otherwise valid defaults, so the throw can be put down to that
    // field. A pulse of 800 µs is exactly half the 1600 µs cell, so the limit itself is already
    // refused.
    const std::vector<std::pair<const char*, void (*)(RenderOptions&)>> cases = {
        {"rate 0", [](RenderOptions& r) { r.sampleRate = 0; }},
        {"pulse of half a cell", [](RenderOptions& r) { r.pulseMicros = 800; }},
        {"no pulse", [](RenderOptions& r) { r.pulseMicros = 0; }},
        {"negative gap", [](RenderOptions& r) { r.gapSeconds = -0.5; }},
        {"level 0", [](RenderOptions& r) { r.level = 0; }},
        {"level above 1", [](RenderOptions& r) { r.level = 1.01; }},
        {"negative trailer", [](RenderOptions& r) { r.trailerZeroBytes = -1; }},
    };
    const std::vector<Program> programs = {{Block("A", 0x4016, {1}, 0)}};
    for (const auto& [what, change] : cases) {
        RenderOptions r;
        change(r);
        Collected out;
        EXPECT_THROW(RenderPrograms(programs, r, out), std::invalid_argument) << what;
        EXPECT_THROW(RenderLength(programs, r), std::invalid_argument) << what;
        // The refusal must precede any output. An early silence would show up here too, since this
        // sink spells silences out as levels.
        EXPECT_TRUE(out.levels.empty()) << what;
    }
    // The counter-check: the same programs render with untouched defaults, so the throws above
    // come from the changed fields and not from the programs.
    Collected out;
    EXPECT_GT(RenderPrograms(programs, RenderOptions{}, out), 0);
}

}  // namespace
}  // namespace zantor::test
