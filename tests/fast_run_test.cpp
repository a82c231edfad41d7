#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "support/conversion_harness.h"
#include "support/degrade.h"
#include "support/tape_encoder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

struct Output {
    std::vector<std::string> log;
    std::vector<std::string> status;
    std::map<std::string, std::string> files;
};

Output Convert(const std::vector<uint8_t>& samples, const RecognitionSettings& settings,
               bool stepwise, bool noiseTolerant) {
    ConversionOptions options;
    options.NoiseTolerant = noiseTolerant;
    Harness h(samples, settings, options);
    if (stepwise) {
        h.RunStepwise();
    } else {
        h.Run();
    }
    Output out{h.log.lines, h.status.texts, {}};
    for (const auto& e : fs::directory_iterator(h.dir.path())) {
        out.files[e.path().filename().string()] = ReadFileBytes(e.path());
    }
    return out;
}

void ExpectSame(const std::vector<uint8_t>& samples, const RecognitionSettings& settings,
                const std::string& what, bool noiseTolerant = false) {
    Output fast = Convert(samples, settings, false, noiseTolerant);
    Output plain = Convert(samples, settings, true, noiseTolerant);
    EXPECT_EQ(fast.log.size(), plain.log.size()) << what;
    for (size_t k = 0; k < std::min(fast.log.size(), plain.log.size()); ++k) {
        if (fast.log[k] != plain.log[k]) {
            ADD_FAILURE() << what << ": line " << k << "\n fast:  " << fast.log[k]
                          << "\n plain: " << plain.log[k];
            break;
        }
    }
    EXPECT_TRUE(fast.status == plain.status) << what;
    EXPECT_EQ(fast.files.size(), plain.files.size()) << what;
    EXPECT_TRUE(fast.files == plain.files) << what;
}

std::vector<uint8_t> Program(Shape shape, double noise, uint32_t seed) {
    EncodeOptions o = DefaultOptions(shape);
    o.noiseSigma = noise;
    o.seed = seed;
    o.blockGap = 1500;
    o.trailingBeepPulses = 40;
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + seed);
    TapeBlock good{"GOOD", 0x4016, data, 0, 80, {}};
    TapeBlock bad{"BAD", 0x4016, data, 0, 80, uint8_t{1}};
    TapeBlock notEnded{"NEXT", 0x5000, std::vector<uint8_t>(data.begin(), data.begin() + 40),
                       0xD8,   80,     {}};
    return EncodeTape({good, bad, notEnded, good}, o);
}

TEST(fast_run_test, same_output_as_the_stepwise_run) {
    RecognitionSettings defaults;
    ExpectSame(Program(Shape::Homelab2Pulse, 0, 1), defaults, "pulse");
    ExpectSame(Program(Shape::Homelab2Pulse, 0.7, 2), defaults, "pulse, noise");
    ExpectSame(Program(Shape::Square, 0, 3), defaults, "square");
    ExpectSame(Program(Shape::Sine, 1, 4), defaults, "sine, noise");
    ExpectSame(Program(Shape::Sine, 1, 4), defaults, "sine, noise, noise-tolerant pass", true);
    ExpectSame(AddNoise(std::vector<uint8_t>(60000, 128), 20, 5), defaults, "white noise");
    ExpectSame({}, defaults, "empty");
    for (size_t n = 1; n <= 12; ++n) {
        std::vector<uint8_t> tiny;
        for (size_t i = 0; i < n; ++i) tiny.push_back(static_cast<uint8_t>((i * 97 + n) % 7));
        ExpectSame(tiny, defaults, "tiny " + std::to_string(n));
    }
}

// The sweeps pass over stretches where no block can open; whatever borders such a stretch,
// they must read what the stepwise run reads.
TEST(fast_run_test, same_output_where_noise_borders_the_blocks) {
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.leadingSilence = 0;
    o.trailingSilence = 0;
    o.blockGap = 0;
    std::vector<uint8_t> data(120);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 11 + 3);
    const std::vector<uint8_t> tape = EncodeTape({{"EDGE", 0x4016, data, 0, 80, {}}}, o);
    uint32_t x = 7;
    const auto noise = [&x](size_t n) {
        std::vector<uint8_t> out(n);
        for (uint8_t& v : out) v = static_cast<uint8_t>((x = x * 1664525 + 1013904223) >> 24);
        return out;
    };
    std::vector<uint8_t> square(40000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 0xC0 : 0x40;
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> samples;
    } cases[] = {
        {"white noise, a block, white noise", join({noise(30000), tape, noise(30000)})},
        {"a block at the very start, then noise", join({tape, noise(20000)})},
        {"noise, then a block to the very end", join({noise(20001), tape})},
        {"blocks between stretches of noise", join({noise(5000), tape, noise(777), tape})},
        {"square wave toggling every sample", square},
        {"square wave, then a block", join({square, tape})},
        {"a block inside gentle noise",
         join({AddNoise(std::vector<uint8_t>(20000, 104), 3, 8), tape,
               AddNoise(std::vector<uint8_t>(9000, 104), 3, 9)})},
    };
    RecognitionSettings defaults;
    RecognitionSettings wide;
    wide.MaxLoHi = 300;  // lengths beyond a byte
    for (const Case& c : cases) {
        ExpectSame(c.samples, defaults, c.what);
        ExpectSame(c.samples, wide, std::string(c.what) + ", limits above a byte");
    }
    ExpectSame(cases[0].samples, defaults, "noise with the noise-tolerant pass", true);
}

// Turbo blocks: outside --strict the sweeps read their stretch in pieces at other limits,
// record by record in the reference run.
TEST(fast_run_test, same_output_on_turbo_tapes) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 29 + 3);
    const TapeBlock loader{"T3", 0x5000, data, 0, 256, {}};
    const TapeBlock fast{"FAST", 0x4016, data, 0, 256, {}};
    for (const auto& [what, noise] : {std::pair{"turbo", 0.0}, std::pair{"turbo, noise", 1.5}}) {
        EncodeOptions o = TurboOptions(Shape::Homelab2Pulse, 3);
        o.noiseSigma = noise;
        const std::vector<uint8_t> samples = EncodeTurboTape({loader}, {fast, fast}, o);
        ExpectSame(samples, {}, what, true);
        ExpectSame(samples, {}, std::string(what) + ", strict");
    }
}

// Slopes of 1 bits too long for any mode-0 limit, while the sum of each with the short
// rising slope before it passes mode 1's: only mode 1's sweeps can read this block, so they
// save it, and a later sweep meets it as a duplicate.
TEST(fast_run_test, block_that_only_the_sum_mode_reads) {
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.cellSamples = 88;
    o.trailingBeepPulses = 40;
    std::vector<uint8_t> data(200);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
    const std::vector<uint8_t> samples = EncodeTape({{"SUM", 0x4016, data, 0, 80, {}}}, o);
    RecognitionSettings defaults;
    const Output plain = Convert(samples, defaults, true, false);
    ASSERT_EQ(plain.files.size(), 1u);
    EXPECT_EQ(std::count(plain.log.begin(), plain.log.end(), "HLT mentése"), 1);
    ExpectSame(samples, defaults, "sum mode only");
}

// A tape drawn as straight ramps, so that every falling slope is exactly as long as asked:
// each pulse rises over 8 samples, then falls over the next length. A 1 bit is two short
// falls, a 0 bit one long fall; odd replaces the first short fall of the sync byte (inSync)
// or the fourth of the data.
std::vector<uint8_t> RampTape(int shortFall, int longFall, bool inSync, int odd) {
    std::vector<uint8_t> bytes(12, 0);  // the leader
    bytes.push_back(0xA5);
    for (char c : std::string("RAMP")) bytes.push_back(static_cast<uint8_t>(c));
    const std::vector<uint8_t> data = {0xFF, 0x35, 0xB7, 0x7E, 0x42, 0xD9, 0xEE, 0x13};
    uint8_t sum = 0;
    for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
    bytes.insert(bytes.end(), {0, 0x16, 0x40, static_cast<uint8_t>(data.size()), 0});
    const size_t dataStart = bytes.size();
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.insert(bytes.end(), {sum, 0});
    const size_t oddByte = inSync ? 12 : dataStart;
    const size_t oddAt = inSync ? 0 : 3;
    std::vector<int> falls;
    size_t shorts = 0;
    for (size_t k = 0; k < bytes.size(); ++k) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((bytes[k] >> bit & 1) == 0) {
                falls.push_back(longFall);
                continue;
            }
            for (int half = 0; half < 2; ++half) {
                const bool isOdd = k >= oddByte && shorts++ == oddAt;
                falls.push_back(isOdd ? odd : shortFall);
            }
        }
    }
    falls.insert(falls.end(), 20, 12);  // a keyboard beep after the end byte
    std::vector<uint8_t> out(200, 30);
    for (int fall : falls) {
        for (int k = 1; k <= 8; ++k) out.push_back(static_cast<uint8_t>(30 + 25 * k));
        for (int k = 1; k <= fall; ++k) out.push_back(static_cast<uint8_t>(230 - 200 * k / fall));
    }
    for (int k = 1; k <= 8; ++k) out.push_back(static_cast<uint8_t>(30 + 25 * k));
    out.insert(out.end(), 200, 230);
    return out;
}

// Tolerance steps hunt and read a block differently where one interval lies between their
// short limits, and a hunt or read one sweep shares with the others must serve only those
// that take it alike: one odd fall in the sync byte or the data of a clean block, at every
// length from below the lowest short limit of mode 0 to above the highest of mode 1 (whose
// sums add the rise of 7 before it).
TEST(fast_run_test, same_output_where_one_interval_lies_between_the_limits) {
    for (const bool inSync : {true, false}) {
        for (int odd = 18; odd <= 62; ++odd) {
            ExpectSame(RampTape(18, 58, inSync, odd), {},
                       std::string(inSync ? "sync byte" : "data") + ", odd fall of " +
                           std::to_string(odd));
        }
    }
    // Taken as short from the limit of 25 up, as long below it: the steps read it both ways.
    const Output plain = Convert(RampTape(18, 58, false, 25), {}, true, false);
    const auto has = [&plain](const char* line) {
        return std::find(plain.log.begin(), plain.log.end(), line) != plain.log.end();
    };
    EXPECT_TRUE(has("Checksum rendben!"));
    EXPECT_TRUE(has("Abort! Checksum hiba!"));
    EXPECT_EQ(plain.files.size(), 1u);
}

using Rec = std::tuple<int32_t, int32_t, int, int, int32_t, int32_t, int>;

std::vector<Rec> Records(const std::vector<Segment>& list) {
    std::vector<Rec> out;
    for (const Segment& s : list) {
        out.emplace_back(+s.StartPos, +s.EndPos, +s.StartLevel, +s.EndLevel, +s.Len, +s.LevelDiff,
                         +s.Direction);
    }
    return out;
}

std::vector<Rec> Cleaned(const std::vector<uint8_t>& samples, bool fused,
                         RecognitionSettings settings = {}) {
    const SampleBuffer buffer = InMemory(samples);
    // The clean-up alone: neither list function is given anything to report to.
    return Records(fused ? FusedCleanList(buffer, settings) : StepwiseCleanList(buffer, settings));
}

// How a list was built: in one piece, in two that met, or in two that never did.
enum class Built { OnePiece, Met, NeverMet };

// The list and counts built in the pieces seam gives, against one piece's.
Built ExpectSameInPieces(const std::vector<uint8_t>& samples, CleanSeam seam,
                         const std::string& what, RecognitionSettings settings = {}) {
    const SampleBuffer buffer = InMemory(samples);
    CleanCounts whole, pieces;
    const std::vector<Rec> one = Records(FusedCleanList(buffer, settings, {}, whole));
    const std::vector<Rec> two = Records(FusedCleanList(buffer, settings, seam, pieces));
    EXPECT_EQ(whole.handedOver, 0) << what;
    EXPECT_EQ(one, two) << what;
    EXPECT_EQ(
        std::tie(whole.segmented, whole.merged, whole.nonFlat, whole.joined, whole.firstSpikes),
        std::tie(pieces.segmented, pieces.merged, pieces.nonFlat, pieces.joined,
                 pieces.firstSpikes))
        << what;
    if (pieces.handedOver != 0) {
        EXPECT_GE(pieces.handedOver, seam.at) << what;
    }
    if (!pieces.inPieces) return Built::OnePiece;
    return pieces.handedOver != 0 ? Built::Met : Built::NeverMet;
}

// Short random signals hit every corner of the stages: flat heads and tails, flats at
// the list's ends, merges at the last indices.
TEST(fast_run_test, same_cleaned_list_on_random_signals) {
    uint32_t x = 99;
    auto next = [&x] {
        x = x * 1664525 + 1013904223;
        return x >> 24;
    };
    for (int round = 0; round < 20000; ++round) {
        const size_t n = 1 + next() % 40;
        const uint32_t levels = 2 + round % 5;  // few levels: many flats
        std::vector<uint8_t> samples;
        for (size_t i = 0; i < n; ++i) samples.push_back(static_cast<uint8_t>(next() % levels));
        RecognitionSettings s;
        s.NoiseMaxLen = round % 4;
        s.NoiseMaxDiff = round % 3 + 1;
        std::vector<Rec> fused = Cleaned(samples, true, s);
        std::vector<Rec> stepwise = Cleaned(samples, false, s);
        ASSERT_EQ(fused, stepwise) << "round " << round;
    }
}

// Longer signals: slopes and flats of hundreds of samples (lengths beyond a byte), and lists
// of many records.
TEST(fast_run_test, same_cleaned_list_with_long_records) {
    uint32_t x = 5;
    auto next = [&x] {
        x = x * 1664525 + 1013904223;
        return x >> 16;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> samples;
        int level = 128;
        while (samples.size() < 2000 + static_cast<size_t>(round) * 10) {
            const uint32_t kind = next() % 4;
            const uint32_t n = 1 + next() % (kind == 0 ? 4 : 700);
            for (uint32_t i = 0; i < n; ++i) {
                if (kind == 1) level = std::min(255, level + static_cast<int>(i % 3 == 0));
                if (kind == 2) level = std::max(0, level - static_cast<int>(i % 2 == 0));
                if (kind == 0) level = static_cast<int>(next() % 256);
                samples.push_back(static_cast<uint8_t>(level));
            }
        }
        RecognitionSettings s;
        s.NoiseMaxLen = round % 2 ? 5 : 400;
        s.NoiseMaxDiff = round % 3 ? 4 : 200;
        ASSERT_EQ(Cleaned(samples, true, s), Cleaned(samples, false, s)) << "round " << round;
    }
}

// Slopes and flats of up to a few hundred samples, levels anywhere.
std::vector<uint8_t> Slopes(size_t n, uint32_t seed) {
    uint32_t x = seed;
    auto next = [&x] {
        x = x * 1664525 + 1013904223;
        return x >> 16;
    };
    std::vector<uint8_t> samples;
    int level = 128;
    while (samples.size() < n) {
        const uint32_t kind = next() % 4;
        const uint32_t len = 1 + next() % (kind == 0 ? 4 : 300);
        for (uint32_t i = 0; i < len && samples.size() < n; ++i) {
            if (kind == 1) level = std::min(255, level + static_cast<int>(i % 3 == 0));
            if (kind == 2) level = std::max(0, level - static_cast<int>(i % 2 == 0));
            if (kind == 0) level = static_cast<int>(next() % 256);
            samples.push_back(static_cast<uint8_t>(level));
        }
    }
    return samples;
}

// Seams anywhere in random signals, the second piece starting anywhere before: the list is
// the one piece's, whether or not the pieces met.
TEST(fast_run_test, same_cleaned_list_in_two_pieces_at_random_seams) {
    uint32_t x = 17;
    auto next = [&x] {
        x = x * 1664525 + 1013904223;
        return x >> 8;
    };
    int met = 0;
    for (int round = 0; round < 400; ++round) {
        const size_t n = 3 + next() % 5000;
        std::vector<uint8_t> samples = Slopes(n, round);
        // Every fourth signal is mostly noise: spikes and chains of them.
        if (round % 4 == 0) {
            for (auto& s : samples) s = static_cast<uint8_t>(s + next() % 5);
        }
        const int64_t at = 2 + static_cast<int64_t>(next() % (n - 1));
        const int64_t from = 1 + static_cast<int64_t>(next() % static_cast<uint32_t>(at - 1));
        RecognitionSettings s;
        s.NoiseMaxLen = 2 + round % 5;
        s.NoiseMaxDiff = 2 + round % 7;
        // Half without the trial, so that the pieces are built even where they never meet.
        const CleanSeam seam{from, at, round % 2 == 0};
        met += ExpectSameInPieces(samples, seam, "round " + std::to_string(round), s) == Built::Met;
        if (HasFailure()) return;
    }
    EXPECT_GT(met, 100) << "the pieces should mostly meet";
}

// Seams in hard places, and whether the pieces are expected to meet there.
TEST(fast_run_test, same_cleaned_list_in_two_pieces_at_hard_seams) {
    auto repeat = [](std::vector<uint8_t> unit, size_t n) {
        std::vector<uint8_t> out;
        while (out.size() < n) out.insert(out.end(), unit.begin(), unit.end());
        out.resize(n);
        return out;
    };
    auto concat = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<uint8_t> slopes = Slopes(20000, 3);
    const std::vector<uint8_t> flat(50000, 77);
    // Steps of one level up and down: every record a spike, each taking the next.
    const std::vector<uint8_t> spikes = repeat({100, 101}, 40000);
    // A square wave toggling every sample, full swing: no spikes.
    const std::vector<uint8_t> square = repeat({0, 255}, 60000);
    // Rising by one every second sample: runs up and flat in turn, to the top and down.
    std::vector<uint8_t> stairs;
    for (int k = 0; k < 6; ++k) {
        for (int v = 0; v < 255; ++v) stairs.insert(stairs.end(), {uint8_t(v), uint8_t(v)});
        for (int v = 255; v > 0; --v) stairs.insert(stairs.end(), {uint8_t(v), uint8_t(v)});
    }
    using enum Built;
    struct Case {
        const char* what;
        std::vector<uint8_t> samples;
        CleanSeam seam;
        Built built;
    };
    const Case cases[] = {
        {"inside a flat run", concat({slopes, flat, slopes}), {25000, 30000}, Met},
        {"both ends inside a flat run", concat({slopes, flat, slopes}), {21000, 69000}, Met},
        {"inside a chain of spikes", concat({slopes, spikes, slopes}), {30000, 35000}, Met},
        {"a chain of spikes to the end", concat({slopes, spikes}), {30000, 35000, false}, NeverMet},
        {"the trial finds a chain of spikes", concat({slopes, spikes}), {30000, 35000}, OnePiece},
        {"a square wave", concat({slopes, square, slopes}), {40000, 41001}, Met},
        {"a square wave to the end", concat({slopes, square}), {40000, 41001, false}, NeverMet},
        {"stairs", concat({slopes, stairs, slopes}), {23001, 24000}, Met},
        {"the second piece one sample in", slopes, {1, 3}, Met},
        {"the seam at the last sample", slopes, {19000, 19999}, OnePiece},
        {"the seam at the last sample, no trial", slopes, {19000, 19999, false}, NeverMet},
        {"the seam past the end", slopes, {1000, 20000}, OnePiece},
        {"shorter than a piece", Slopes(50000, 4), DefaultSeam(50000), OnePiece},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpectSameInPieces(c.samples, c.seam, c.what), c.built) << c.what;
    }
}

// A recording long enough to be split by itself, as a run splits it: noise throughout.
TEST(fast_run_test, same_cleaned_list_in_the_pieces_a_run_makes) {
    const CleanSeam seam = DefaultSeam(int64_t{1} << 23);
    ASSERT_GT(seam.at, 0);
    std::vector<uint8_t> samples(size_t{1} << 23);
    uint32_t x = 1;
    for (auto& s : samples) {
        x = x * 1664525 + 1013904223;
        s = static_cast<uint8_t>(x >> 24);
    }
    EXPECT_EQ(ExpectSameInPieces(samples, seam, "noise"), Built::Met);
}

TEST(fast_run_test, same_output_with_unusual_settings) {
    const std::vector<uint8_t> samples = Program(Shape::Sine, 1, 9);
    struct Case {
        const char* what;
        RecognitionSettings s;
    };
    auto with = [](auto change) {
        RecognitionSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"limits above a byte", with([](auto& s) { s.MaxLoHi = 300; })},
        {"long short limit", with([](auto& s) { s.MostPossibleLoHiLen = 200; })},
        {"zero and negative", with([](auto& s) {
             s.MinLoHi = 0;
             s.NoiseMaxLen = -1;
             s.MaxPrgSize = 0;
         })},
        {"no noise removal", with([](auto& s) { s.NoiseMaxDiff = 0; })},
        {"huge", with([](auto& s) {
             s.MostPossibleLoHiLen = 2147483647;
             s.MaxLoHi = 2147483647;
             s.MinLoHi = -2147483647 - 1;
         })},
        {"wide noise", with([](auto& s) {
             s.NoiseMaxLen = 40;
             s.NoiseMaxDiff = 200;
         })},
    };
    for (const Case& c : cases) ExpectSame(samples, c.s, c.what);
}

TEST(fast_run_test, real_recording) {
    const fs::path tape =
        fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "bombazo_a16.wav";
    if (!fs::exists(tape)) GTEST_SKIP() << "no " << tape;
    std::string wav = ReadFileBytes(tape);
    std::vector<uint8_t> samples(wav.begin() + 44, wav.end());
    ExpectSame(samples, {}, "bombazo");
    ExpectSame(AddNoise(samples, 1, 3), {}, "bombazo with noise");
}

}  // namespace
}  // namespace zantor::test
