#include "decoder/pulse_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/time_text.h"
#include "decoder/peak_lanes.h"
#include "support/conversion_harness.h"
#include "support/degrade.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(engine() >> 24);
    return out;
}

const TapeBlock kBlock{"TEHEN", 0x4016, RandomBytes(300, 7), 0, 256, {}};

// A Homelab 2 recording of kBlock with the keyboard beep after it; cells of `scale` times
// the standard length, the pulses scaled alike (a block written at another speed).
Samples Recording(double scale = 1, bool invert = false) {
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.cellSamples *= scale;
    o.pulseRise *= scale;
    o.invert = invert;
    o.trailingBeepPulses = 40;
    o.trailingBeepDelay = 800;
    return EncodeTape({kBlock}, o);
}

std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out[e.path().filename().string()] = ReadFileBytes(e.path());
    }
    return out;
}

// ---------------------------------------------------------------------------
// LeaderScanner

TEST(leader_scanner, finds_a_leader_of_any_cell_in_either_polarity) {
    for (double scale : {0.25, 0.5, 1.0, 1.5, 2.0}) {
        for (bool invert : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + (invert ? " inverted" : ""));
            const Samples s = Recording(scale, invert);
            const std::vector<LeaderLock> found = LeaderScanner::FindAll(s.data(), s.size(), 44100);
            ASSERT_FALSE(found.empty());
            const LeaderLock& first = found.front();
            EXPECT_NEAR(first.cell, 66.7 * scale, 0.02 * 66.7 * scale);
            // The first pulse's start, give or take the few samples its onset takes.
            EXPECT_NEAR(first.pos, 2000, 4 + 66.7 * scale * 0.1);
            EXPECT_EQ(first.polarity, invert ? -1 : 1);
        }
    }
}

// Short pulses (as a machine puts them out) with an echo 0.5 ms later at 0.7 of their
// strength: the echo's onsets stand a third of a cell after the pulses', and a run must not
// start on one of them, or it keeps their spacing and never locks.
TEST(leader_scanner, an_echo_a_third_of_a_cell_late_does_not_hide_the_leader) {
    EncodeOptions o = DefaultOptions(Shape::CleanPulse);
    o.trailingBeepPulses = 40;
    const Samples s = EchoKeepingLevel(EncodeTape({kBlock}, o), 22.05, 0.7);
    const std::vector<LeaderLock> found = LeaderScanner::FindAll(s.data(), s.size(), 44100);
    ASSERT_FALSE(found.empty());
    EXPECT_NEAR(found.front().cell, 66.7, 1.5);
    EXPECT_LT(found.front().pos, 2000 + 64 * 66.7);
}

// Sounds without a leader give no lock, so the block reader never starts on them.
TEST(leader_scanner, no_leader_in_noise_hum_beeps_or_silence) {
    const Samples flat(10 * 44100, 128);
    Samples beeps(flat);
    for (size_t i = 0; i < beeps.size(); ++i) {
        if ((i / 20000) % 2 == 0) beeps[i] = (i % 15) < 6 ? 200 : 60;
    }
    const std::vector<std::pair<const char*, Samples>> cases = {
        {"silence", flat},
        {"noise 4", AddNoise(flat, 4, 1)},
        {"noise 40", AddNoise(flat, 40, 2)},
        {"noise 30 below 1 kHz", LowPass(AddNoise(flat, 30, 3), 1000)},
        {"hum 100 and noise 2", AddNoise(AddHum(flat, 100), 2, 4)},
        {"hum 60 at 150 Hz", AddHum(flat, 60, 150)},
        {"keyboard beeps", beeps},
    };
    for (const auto& [name, s] : cases) {
        EXPECT_TRUE(LeaderScanner::FindAll(s.data(), s.size(), 44100).empty()) << name;
    }
}

// The scanner carries its state from one feed to the next, and looks at a feed in
// stretches whose way of searching depends on how many onsets the stretch before had: fed
// in any pieces, even single samples or pieces starting at odd positions, it finds the same
// runs as fed at once. Loud noise around the leaders makes the stretches change their way.
TEST(leader_scanner, finds_the_same_runs_however_the_samples_are_fed) {
    const Samples clean = Recording();
    Samples s = RandomBytes(3 * 44100 + 1, 11);
    s.insert(s.end(), clean.begin(), clean.end());
    const Samples noise = RandomBytes(2 * 44100 + 3, 12);
    s.insert(s.end(), noise.begin(), noise.end());
    const Samples inverted = Recording(0.5, true);
    s.insert(s.end(), inverted.begin(), inverted.end());
    const std::vector<LeaderLock> whole = LeaderScanner::FindAll(s.data(), s.size(), 44100);
    ASSERT_GE(whole.size(), 2u);

    const std::vector<std::pair<const char*, std::vector<size_t>>> pieces = {
        {"one sample, then the rest", {1, SIZE_MAX}}, {"three samples at a time", {3}},
        {"1023 and 1, in turn", {1023, 1}},           {"a stretch and a sample", {1025, 7, 4096}},
        {"large uneven pieces", {100001, 54321}},
    };
    for (const auto& [name, sizes] : pieces) {
        SCOPED_TRACE(name);
        std::vector<LeaderLock> found;
        LeaderScanner scanner(44100);
        size_t at = 0;
        for (size_t k = 0; at < s.size(); ++k) {
            const size_t n = std::min(sizes[k % sizes.size()], s.size() - at);
            scanner.Feed(s.data() + at, n, [&found](const LeaderLock& l) { found.push_back(l); });
            at += n;
        }
        SortLeaders(found);
        ASSERT_EQ(found.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(found[i].pos, whole[i].pos) << i;
            EXPECT_EQ(found[i].cell, whole[i].cell) << i;
            EXPECT_EQ(found[i].polarity, whole[i].polarity) << i;
        }
    }
}

// The peak search in lanes (peak_lanes.h) against one step at a time: the same peaks in the
// same order, so the same runs, however the recording is fed. Lanes whose searches start
// apart meet on noise and on a tape at once; in long digital silence they may never meet
// (the envelope stops decaying at different heights), and the search goes on alone there.
TEST(leader_scanner, searches_in_lanes_as_one_step_at_a_time) {
    if (!PeakLanes::Available()) GTEST_SKIP() << "this processor has no AVX2 for the lanes";
    const Samples clean = Recording();
    const Samples inverted = Recording(0.5, true);
    const auto tape = [&](size_t seconds, bool silences) {
        Samples s;
        uint32_t seed = 20;
        uint8_t level = 0;
        while (s.size() < seconds * 44100) {
            const Samples noise = RandomBytes(44100 + seed, seed);
            s.insert(s.end(), noise.begin(), noise.end());
            s.insert(s.end(), clean.begin(), clean.end());
            if (silences) s.insert(s.end(), 200000 + 7 * seed, level += 61);
            s.insert(s.end(), inverted.begin(), inverted.end());
            ++seed;
        }
        return s;
    };
    Samples dither = tape(4, false);
    std::mt19937 engine(3);
    for (uint8_t& x : dither) x = static_cast<uint8_t>(128 + (x - 128) / 16 + engine() % 3);
    const std::vector<std::pair<const char*, Samples>> recordings = {
        {"white noise", RandomBytes(1500001, 5)},
        {"leaders between noise", tape(40, false)},
        {"leaders, noise and digital silence", tape(40, true)},
        {"quiet leaders in dither", dither},
    };
    const std::vector<std::pair<const char*, std::vector<size_t>>> pieces = {
        {"at once", {SIZE_MAX}}, {"in uneven pieces", {300007, 1}}, {"in large pieces", {1 << 20}}};
    for (const auto& [name, s] : recordings) {
        for (const auto& [how, sizes] : pieces) {
            SCOPED_TRACE(std::string(name) + ", " + how);
            std::vector<LeaderScanner::Peak> peaks[2];
            std::vector<LeaderLock> locks[2];
            for (int lanes = 0; lanes < 2; ++lanes) {
                LeaderScanner scanner(44100);
                scanner.UseLanes(lanes == 1);
                scanner.LogPeaks(&peaks[lanes]);
                size_t at = 0;
                for (size_t k = 0; at < s.size(); ++k) {
                    const size_t n = std::min(sizes[k % sizes.size()], s.size() - at);
                    scanner.Feed(s.data() + at, n,
                                 [&](const LeaderLock& l) { locks[lanes].push_back(l); });
                    at += n;
                }
            }
            ASSERT_GT(peaks[0].size(), s.size() / 1000);
            ASSERT_EQ(peaks[1].size(), peaks[0].size());
            for (size_t i = 0; i < peaks[0].size(); ++i) {
                ASSERT_EQ(peaks[1][i], peaks[0][i]) << "peak " << i << " of " << peaks[0].size();
            }
            ASSERT_EQ(locks[1].size(), locks[0].size());
            for (size_t i = 0; i < locks[0].size(); ++i) {
                EXPECT_EQ(locks[1][i].pos, locks[0][i].pos) << i;
                EXPECT_EQ(locks[1][i].cell, locks[0][i].cell) << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Careful reading

struct Case {
    const char* name;
    Samples recording;
};

std::vector<Case> HardCases() {
    const Samples clean = Recording();
    return {
        {"hum 50 Hz 100", AddHum(clean, 100)},
        {"hum 100 Hz 100", AddHum(clean, 100, 100)},
        {"a tenth of full volume", VolumeWithDither(clean, 0.1, 5)},
        {"all-pass 1 kHz", AllPass(clean, 1000)},
        {"all-pass 2.5 kHz twice", AllPass(AllPass(clean, 2500), 2500)},
        {"echo 22 samples 0.5", Echo(clean, 22, 0.5)},
        {"echo, low-pass 3 kHz, noise 2", AddNoise(LowPass(Echo(clean, 22, 0.5), 3000), 2, 6)},
        {"dropouts to 20 %", Dropouts(clean, 0.2, 30000, 22050, 2646, 220)},
        {"dropouts to 10 %", Dropouts(clean, 0.1, 30000, 22050, 2646, 220)},
        {"cells 0.25x", Recording(0.25)},
        {"cells 0.5x", Recording(0.5)},
        {"cells 1.5x", Recording(1.5)},
        {"cells 2x, inverted", Recording(2, true)},
    };
}

// Each degradation the reader was built for: from the first leader found, the block is
// read whole with its checksum, and the whole conversion saves it byte for byte.
TEST(careful_reader, reads_each_block_whole_and_the_conversion_saves_it) {
    const auto never = [](int32_t) { return false; };
    for (const Case& c : HardCases()) {
        SCOPED_TRACE(c.name);
        const Samples& s = c.recording;
        const std::vector<LeaderLock> locks = LeaderScanner::FindAll(s.data(), s.size(), 44100);
        ASSERT_FALSE(locks.empty());
        const CarefulRead read = BlockReader::Read(s.data(), s.size(), locks.front(), never);
        EXPECT_TRUE(read.synced);
        EXPECT_TRUE(read.complete);
        EXPECT_TRUE(read.checksumOk);
        EXPECT_EQ(read.bitsAfterSync, static_cast<int>(TapeBytes(kBlock).size() - 256 - 1) * 8);

        Harness h(s, {}, ConversionOptions{});
        h.Run();
        const auto files = Files(h.dir.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(files.begin()->first.ends_with("_TEHEN.Htp")) << files.begin()->first;
        EXPECT_TRUE(files.begin()->second == HtpBytes(kBlock));
    }
}

// A block the sweeps saved is not read again: the reader stops after its header and steps
// over its data.
TEST(careful_reader, steps_over_a_block_already_saved) {
    const Samples s = AddHum(Recording(), 100);
    const std::vector<LeaderLock> locks = LeaderScanner::FindAll(s.data(), s.size(), 44100);
    ASSERT_FALSE(locks.empty());
    int32_t asked = -1;
    const CarefulRead read = BlockReader::Read(s.data(), s.size(), locks.front(), [&](int32_t pos) {
        asked = pos;
        return true;
    });
    EXPECT_TRUE(read.skipped);
    EXPECT_FALSE(read.complete);
    // Asked at the end of the sync byte; the stretch it covers ends near the block's end.
    const double cell = 66.7;
    const double syncEnd = 2000 + (256 * 8 + 7.5) * cell;
    EXPECT_NEAR(asked, syncEnd, 8);
    const double blockEnd = 2000 + static_cast<double>(TapeBytes(kBlock).size()) * 8 * cell;
    EXPECT_NEAR(read.to, blockEnd, 2 * cell);
}

// Where the pass gives up on a block, it says where and why, and saves nothing: the
// signal gone for good in the middle of the data, or a jump in speed that the bit clock
// cannot follow. Hum that only the careful reader reads through is on both.
TEST(careful_reader, a_lost_block_gets_a_line_saying_where_and_why) {
    const size_t cut = 2000 + static_cast<size_t>((256 + 60) * 8 * 66.7);
    const Samples clean = Recording();
    Samples silenced = clean;
    std::fill(silenced.begin() + static_cast<std::ptrdiff_t>(cut),
              silenced.begin() + static_cast<std::ptrdiff_t>(cut + 200 * 67), uint8_t{104});
    Samples jump(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(cut));
    const Samples faster =
        Resample(Samples(clean.begin() + static_cast<std::ptrdiff_t>(cut), clean.end()), 1.2);
    jump.insert(jump.end(), faster.begin(), faster.end());
    struct LostCase {
        const char* name;
        Samples recording;
        std::string why;
        int32_t from, to;  // where the line may place it
    };
    const auto at = static_cast<int32_t>(cut);
    const std::vector<LostCase> cases = {
        {"signal gone", AddHum(silenced, 100), "a jel elveszett", at - 300, at + 67},
        {"speed jump", AddHum(jump, 100), "a bitórajel elveszett", at, at + 40 * 67},
    };
    for (const LostCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.recording, {}, ConversionOptions{});
        h.Run();
        EXPECT_TRUE(Files(h.dir.path()).empty());
        const auto pass = std::find(h.log.lines.begin(), h.log.lines.end(), "Zajtűrő dekódolás");
        ASSERT_NE(pass, h.log.lines.end());
        std::vector<std::string> lost;
        for (auto it = pass; it != h.log.lines.end(); ++it) {
            if (it->rfind("Zajtűrő dekódolás: ", 0) == 0) lost.push_back(*it);
        }
        ASSERT_EQ(lost.size(), 1u);
        const std::string prefix = "Zajtűrő dekódolás: " + c.why + " @";
        bool placed = false;
        for (int32_t pos = c.from; pos <= c.to; ++pos) {
            placed = placed || lost[0] == prefix + PosToLogTime(pos, 44100, ":");
        }
        EXPECT_TRUE(placed) << lost[0];
    }
}

// A dropout of 1000 samples inside the data, with a 1 ms fade and the playback's noise
// floor: the bits within it (away from its fades) are read as the tape holds them while the
// filter lifts the pulses above the noise, timed again within a few cells of the level's
// fall; where nothing is left, each bit there is an erasure in real doubt, not a guess
// passed off as a reading.
TEST(careful_reader, follows_a_dropout_and_marks_what_it_cannot_hear) {
    constexpr size_t kAt = 160000, kLength = 1000;
    constexpr double kCell = 66.7;
    struct DropCase {
        double floor;
        bool heard;      // the bits inside are read right
        int weakAtMost;  // bits inside that may be weak; -1: every one must be
    };
    const std::vector<DropCase> cases = {{0.2, true, 0}, {0.02, true, 4}, {0.0, false, -1}};
    const std::vector<uint8_t> bytes = TapeBytes(kBlock);
    const auto never = [](int32_t) { return false; };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.floor);
        const Samples s = AddNoise(DropoutsAt(Recording(), c.floor, {{kAt, kLength}}, 44), 0.5, 9);
        const std::vector<LeaderLock> locks = LeaderScanner::FindAll(s.data(), s.size(), 44100);
        ASSERT_FALSE(locks.empty());
        const CarefulRead read = BlockReader::Read(s.data(), s.size(), locks.front(), never);
        ASSERT_TRUE(read.synced);
        const auto sync = std::find_if(read.symbols.begin(), read.symbols.end(),
                                       [&](const PulseSymbol& p) { return p.pos == read.syncPos; });
        ASSERT_NE(sync, read.symbols.end());
        int inside = 0, weak = 0, wrong = 0, sure = 0;
        for (auto it = sync + 1; it != read.symbols.end() && it->kind != PulseSymbol::Kind::Lost;
             ++it) {
            const auto k = static_cast<size_t>(it - sync - 1);
            const size_t byte = 257 + k / 8;  // after the leader and the sync byte
            if (it->pos < kAt + 2 * kCell || it->pos > kAt + kLength - 2 * kCell) continue;
            ++inside;
            const int bit = bytes[byte] >> (7 - k % 8) & 1;
            wrong += (it->kind == PulseSymbol::Kind::One) != (bit == 1);
            weak += it->weak;
            sure += it->weak && it->doubt < 655;  // under 1 %
        }
        EXPECT_GE(inside, 10);
        if (c.heard) {
            EXPECT_EQ(wrong, 0);
            EXPECT_LE(weak, c.weakAtMost);
        } else {
            EXPECT_EQ(weak, inside);
            EXPECT_EQ(sure, 0) << "a bit in silence passed off as nearly sure";
        }
    }
}

}  // namespace
}  // namespace zantor::test
