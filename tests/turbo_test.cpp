// Turbo blocks (a loader at the standard speed reads its own data at 0.5 ms cells): their
// leaders in the cleaned list, the sweeps reading them outside --strict, and no header read
// from their data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "decoder/clean_list.h"
#include "decoder/turbo_stretches.h"
#include "support/conversion_harness.h"
#include "support/degrade.h"
#include "support/tape_encoder.h"

namespace zantor::test {
namespace {

// Data with runs of zero bytes in it, as programs have: read at the wrong limits, a run of
// them and a byte that happens to be A5 make a header.
std::vector<uint8_t> Data(size_t n, uint32_t seed) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) {
        data[i] = (i / 40) % 3 == 1 ? 0 : static_cast<uint8_t>(i * 37 + seed * 11 + (i >> 3));
    }
    return data;
}

TapeBlock Block(const std::string& name, uint16_t start, size_t n, uint32_t seed) {
    return {name, start, Data(n, seed), 0, 256, {}};
}

TapeBlock Loader() { return Block("T3", 0x5000, 200, 7); }

// Every field of every leader the same, in the same order.
void ExpectSameLeaders(const std::vector<ListLeader>& got, const std::vector<ListLeader>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].begin, want[k].begin);
        EXPECT_EQ(got[k].end, want[k].end);
        EXPECT_EQ(got[k].cell, want[k].cell);
        EXPECT_EQ(got[k].zeroLen[0], want[k].zeroLen[0]);
        EXPECT_EQ(got[k].zeroLen[1], want[k].zeroLen[1]);
    }
}

class SegmentsView final : public SegmentView {
  public:
    explicit SegmentsView(std::vector<Segment> s) : s_(std::move(s)) {}
    int32_t Count() const override { return static_cast<int32_t>(s_.size()); }
    int32_t Len(int32_t i) const override { return s_[i].Len; }
    int32_t StartPos(int32_t i) const override { return s_[i].StartPos; }
    int32_t LevelDiff(int32_t i) const override { return s_[i].LevelDiff; }

  private:
    std::vector<Segment> s_;
};

// The loader, then one or two turbo blocks, the second right after the first.
std::vector<uint8_t> TurboTape(Shape shape, double noise, uint32_t seed,
                               std::vector<size_t>* syncs = nullptr, int blocks = 2) {
    EncodeOptions o = TurboOptions(shape, seed);
    o.noiseSigma = noise;
    std::vector<TapeBlock> turbo = {Block("FAST1", 0x4016, 400, seed)};
    if (blocks == 2) turbo.push_back(Block("FAST2", 0x6000, 300, seed + 1));
    return EncodeTurboTape({Loader()}, turbo, o, syncs);
}

TEST(turbo_test, leaders_and_turbo_stretches_in_the_cleaned_list) {
    EncodeOptions standard = DefaultOptions(Shape::Homelab2Pulse);
    standard.trailingBeepPulses = 40;
    // A standard block whose data hold 1 bits only: pulses half a standard cell apart, as
    // steady as a leader, but no A5 follows them.
    TapeBlock ones = Block("ONES", 0x4016, 300, 1);
    std::fill(ones.data.begin() + 20, ones.data.begin() + 220, uint8_t{0xFF});
    struct Case {
        const char* what;
        std::vector<uint8_t> samples;
        std::vector<double> cells;  // of the leaders, in order
    };
    const Case cases[] = {
        {"standard block", EncodeTape({Loader()}, standard), {66.7}},
        {"run of 1 bits in standard data", EncodeTape({ones}, standard), {66.7}},
        {"loader and two turbo blocks",
         TurboTape(Shape::Homelab2Pulse, 0, 1),
         {66.7, 22.05, 22.05}},
        {"the same with noise 2", TurboTape(Shape::Homelab2Pulse, 2, 2), {66.7, 22.05, 22.05}},
        // Pulses 2.2 samples wide sink below the clean-up's notice at some phases, and then a
        // second block's leader reads no A5 after it: one block here.
        {"clean pulses", TurboTape(Shape::CleanPulse, 0, 3, nullptr, 1), {66.7, 22.05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SegmentsView list(StepwiseCleanList(InMemory(c.samples), {}));
        const std::vector<ListLeader> leaders = FindListLeaders(list);
        EXPECT_EQ(leaders.size(), c.cells.size());
        if (leaders.size() != c.cells.size()) continue;
        const std::vector<TurboStretch> turbo = FindTurboStretches(list);
        size_t turboLeaders = 0;
        for (size_t k = 0; k < leaders.size(); ++k) {
            EXPECT_NEAR(leaders[k].cell, c.cells[k], 0.5);
            if (c.cells[k] < 40) {
                ASSERT_LT(turboLeaders, turbo.size());
                const TurboStretch& s = turbo[turboLeaders++];
                EXPECT_EQ(s.begin, leaders[k].begin);
                EXPECT_EQ(s.end, k + 1 < leaders.size() ? leaders[k + 1].begin : list.Count());
            }
        }
        EXPECT_EQ(turbo.size(), turboLeaders);
    }
}

// Long lists are searched one record parity on each of two threads; the threshold lowered,
// a short list takes that path, and must find what one thread finds.
TEST(turbo_test, leaders_found_on_two_threads_as_on_one) {
    const std::vector<uint8_t> tapes[] = {TurboTape(Shape::Homelab2Pulse, 0, 4),
                                          TurboTape(Shape::Homelab2Pulse, 2, 5)};
    for (const std::vector<uint8_t>& samples : tapes) {
        CleanCounts counts;
        const CleanList list = BuildCleanList(InMemory(samples), {}, counts);
        const std::vector<ListLeader> one =
            FindListLeaders(list, std::numeric_limits<int32_t>::max());
        const std::vector<ListLeader> two = FindListLeaders(list, 0);
        // The standard leader and the two turbo ones, so that both parities and the merge
        // have something to get wrong.
        ASSERT_EQ(one.size(), 3u);
        ExpectSameLeaders(two, one);
    }
}

// The compact list is searched by its bytes (a pulse's period is its two bytes plus two, a
// long length aside); read through its starts instead, as any list is, it must give the same
// leaders: next to long records, after noise and after steady patches too short for a leader.
class ByStarts final : public SegmentView {
  public:
    explicit ByStarts(const CleanList& l) : l_(l) {}
    int32_t Count() const override { return l_.Count(); }
    int32_t Len(int32_t i) const override { return l_.Len(i); }
    int32_t StartPos(int32_t i) const override { return l_.StartPos(i); }
    int32_t LevelDiff(int32_t i) const override { return l_.LevelDiff(i); }

  private:
    const CleanList& l_;
};

TEST(turbo_test, leaders_by_the_bytes_as_by_the_starts) {
    std::mt19937 random(27);
    std::normal_distribution<double> gauss(0, 40);
    const auto noise = [&](std::vector<uint8_t>& out, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            out.push_back(static_cast<uint8_t>(std::clamp(128 + gauss(random), 0.0, 255.0)));
        }
    };
    // A slope of about len samples: a record of a long length.
    const auto slope = [](std::vector<uint8_t>& out, int len) {
        for (int k = 0; k < len; ++k) out.push_back(static_cast<uint8_t>(60 + k * 130 / len));
        for (int k = 0; k < len; ++k) out.push_back(static_cast<uint8_t>(190 - k * 130 / len));
    };
    // cycles periods of a square wave: a leader's pulses without its sync byte.
    const auto square = [](std::vector<uint8_t>& out, int period, int cycles) {
        for (int k = 0; k < cycles * period; ++k) out.push_back(k % period < period / 2 ? 70 : 190);
    };
    const std::vector<uint8_t> tape = TurboTape(Shape::Homelab2Pulse, 1, 6);
    struct Case {
        const char* what;
        std::vector<uint8_t> samples;
        bool longLengths;  // more than the tape's own
    };
    std::vector<Case> cases;
    cases.push_back({"the tape", tape, false});
    {
        std::vector<uint8_t> s;
        noise(s, 30000);
        s.insert(s.end(), tape.begin(), tape.end());
        noise(s, 30000);
        cases.push_back({"noise around the tape", s, false});
    }
    {
        // Long records right before the tape and right after its first leader's start.
        std::vector<uint8_t> s;
        slope(s, 400);
        slope(s, 300);
        s.insert(s.end(), tape.begin(), tape.begin() + 2000);
        slope(s, 260);
        s.insert(s.end(), tape.begin() + 2000, tape.end());
        cases.push_back({"long records before and in a leader", s, true});
    }
    {
        // Steady patches just short of a leader and far longer ones without a sync byte,
        // between noise, at the turbo and the standard cell.
        std::vector<uint8_t> s;
        for (int period : {22, 67, 44}) {
            noise(s, 3000);
            square(s, period, kLeaderMinCells - 1);
            noise(s, 500);
            square(s, period, kLeaderMinCells + 50);
            slope(s, 280);
        }
        s.insert(s.end(), tape.begin(), tape.end());
        cases.push_back({"noise with steady patches", s, true});
    }
    CleanCounts tapeCounts;
    const size_t tapeLongLengths = BuildCleanList(InMemory(tape), {}, tapeCounts).LongLens.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CleanCounts counts;
        const CleanList list = BuildCleanList(InMemory(c.samples), {}, counts);
        if (c.longLengths) EXPECT_GT(list.LongLens.size(), tapeLongLengths);
        const std::vector<ListLeader> bytes =
            FindListLeaders(list, std::numeric_limits<int32_t>::max());
        const std::vector<ListLeader> starts = FindListLeaders(ByStarts(list));
        // At least the tape's three leaders.
        EXPECT_GE(bytes.size(), 3u);
        ExpectSameLeaders(starts, bytes);
    }
}

// The leader's own slopes set the limits: a short pulse's rise stays as it is, so the 1 bit's
// slope (8 samples) lies near a limit scaled from the standard one (25 x 0.33), but well
// under three quarters of the 0 bit's (19). The rises (2 samples) read nothing.
TEST(turbo_test, limits_from_the_leader) {
    ListLeader leader{0, 0, 22.05};
    leader.zeroLen[0] = 19;
    leader.zeroLen[1] = 2;
    const RecognitionSettings settings;
    for (int step = 0; step <= 10; ++step) {
        SCOPED_TRACE(step);
        const SweepLimits falls = LimitsAt(settings, 0, step, leader, 0);
        EXPECT_GT(falls.shortLimit, 8);
        EXPECT_LE(falls.shortLimit, 19);
        EXPECT_EQ(falls.minLoHi, 2);
        EXPECT_EQ(falls.maxLoHi, 30);
        // Mode 1: a slope and the one before it make a cell less two samples.
        const SweepLimits sums = LimitsAt(settings, 1, step, leader, 1);
        EXPECT_GT(2 * sums.shortLimit, 11);
        EXPECT_LE(2 * sums.shortLimit, 20);
        EXPECT_GT(LimitsAt(settings, 0, step, leader, 1).minLoHi, 1000);
    }
    EXPECT_EQ(LimitsAt(settings, 3).shortLimit, ShortLimitOf(settings.MostPossibleLoHiLen, 3));
}

struct Outcome {
    ConversionResult result;
    std::vector<std::string> files;
};

Outcome Convert(const std::vector<uint8_t>& samples, bool strict) {
    ConversionOptions options;
    options.NoiseTolerant = !strict;
    Harness h(samples, {}, options);
    h.Run();
    Outcome out{h.result, {}};
    for (const auto& e : std::filesystem::directory_iterator(h.dir.path())) {
        out.files.push_back(e.path().filename().string());
    }
    std::sort(out.files.begin(), out.files.end());
    return out;
}

// Sweep reads of the place at pos.
int SweepReads(const ConversionResult& result, int64_t pos) {
    for (const Place& p : result.places) {
        if (std::llabs(p.position - pos) > 30) continue;
        return static_cast<int>(std::count_if(
            p.allReads.begin(), p.allReads.end(),
            [](const BlockRead& r) { return r.method.kind == ReadMethod::Kind::Sweep; }));
    }
    return 0;
}

bool Saved(const Outcome& run, const std::string& name) {
    return std::any_of(run.files.begin(), run.files.end(), [&](const std::string& f) {
        return f.find("_" + name + ".Htp") != std::string::npos;
    });
}

TEST(turbo_test, turbo_blocks_get_the_sweeps_voices) {
    struct Case {
        const char* what;
        std::vector<uint8_t> samples;
        std::vector<size_t> syncs;
        int leastReads;  // sweep reads of each turbo block
    };
    std::vector<Case> cases;
    {
        Case c{"turbo block alone", {}, {}, 20};
        EncodeOptions o = TurboOptions(Shape::Homelab2Pulse, 4);
        o.leadingSilence = 2000;
        c.samples = EncodeTape({Block("FAST1", 0x4016, 400, 4)}, o, c.syncs);
        cases.push_back(std::move(c));
    }
    for (const auto& [what, shape, noise, reads, blocks] :
         {std::tuple{"loader and turbo blocks", Shape::Homelab2Pulse, 0.0, 20, 2},
          std::tuple{"light noise", Shape::Homelab2Pulse, 1.0, 20, 2},
          std::tuple{"clean pulses", Shape::CleanPulse, 0.0, 30, 1}}) {
        Case c{what, {}, {}, reads};
        c.samples = TurboTape(shape, noise, 5, &c.syncs, blocks);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome def = Convert(c.samples, false);
        const Outcome strict = Convert(c.samples, true);
        EXPECT_TRUE(Saved(def, "FAST1"));
        for (const size_t sync : c.syncs) {
            // The sync byte completes with its last interval.
            EXPECT_GE(SweepReads(def.result, static_cast<int64_t>(sync)), c.leastReads) << sync;
        }
        // The classic sweeps cannot read a turbo block.
        EXPECT_FALSE(Saved(strict, "FAST1"));
        EXPECT_FALSE(Saved(strict, "FAST2"));
        if (c.syncs.size() == 2) {
            EXPECT_TRUE(Saved(def, "FAST2"));
            EXPECT_TRUE(Saved(def, "T3"));
            EXPECT_TRUE(Saved(strict, "T3"));
        }
    }
}

// Clicks in a turbo block's data (three samples pinned to the top or the bottom). With the
// noise-tolerant pass as their only reader these blocks failed their checksum (one read, no
// vote); the sweeps' voices save them, byte for byte.
TEST(turbo_test, a_turbo_block_with_clicks_is_saved_whole) {
    for (const uint32_t seed : {2u, 5u, 9u}) {
        SCOPED_TRACE(seed);
        std::vector<size_t> syncs;
        const TapeBlock block = Block("FAST1", 0x4016, 400, seed);
        std::vector<uint8_t> samples =
            EncodeTurboTape({Block("T3", 0x5000, 200, 7)}, {block},
                            TurboOptions(Shape::Homelab2Pulse, seed), &syncs);
        std::mt19937 engine(seed);
        const double dataAt = static_cast<double>(syncs[0]) + 22.05 * (1 + 8 * 10);
        for (int c = 0; c < 6; ++c) {
            const auto at =
                static_cast<size_t>(dataAt + 401 * 8 * 22.05 * (engine() % 1000) / 1000.0);
            for (size_t q = at; q < at + 3; ++q) samples[q] = c % 2 ? 255 : 0;
        }
        samples = AddNoise(samples, 0.5, engine());

        ConversionOptions options;
        Harness h(samples, {}, options);
        h.Run();
        std::vector<std::string> saved;
        for (const auto& e : std::filesystem::directory_iterator(h.dir.path())) {
            if (e.path().string().find("FAST1") != std::string::npos) {
                saved.push_back(ReadFileBytes(e.path()));
            }
        }
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0], HtpBytes(block));
    }
}

// Turbo data read at the standard limits gives headers (a run of zero bytes read as a
// leader, then a byte taken for A5); --strict logs them as it always has. Outside it no
// header is found in a turbo stretch but the turbo blocks' own.
TEST(turbo_test, no_header_is_read_from_turbo_data) {
    struct Case {
        const char* what;
        double cell, rise, noise;
    };
    const Case cases[] = {
        {"cell 23, rise 2, noise 1", 23, 2, 1},
        {"cell 24, rise 2, noise 1", 24, 2, 1},
        {"cell 22, rise 2, clean", 22, 2, 0},
    };
    int strictHeaders = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncodeOptions o = TurboOptions(Shape::Homelab2Pulse, 9);
        o.cellSamples = c.cell;
        o.pulseRise = c.rise;
        o.noiseSigma = c.noise;
        std::vector<size_t> syncs;
        const std::vector<uint8_t> samples = EncodeTurboTape(
            {Loader()}, {Block("FAST1", 0x4016, 1500, 9), Block("FAST2", 0x6000, 1500, 10)}, o,
            &syncs);
        const auto turboPart = [&](const Place& p) {
            return p.position > static_cast<int64_t>(syncs[0]) - 30000;
        };
        const auto ofABlock = [&](const Place& p) {
            return std::any_of(syncs.begin(), syncs.end(), [&](size_t s) {
                return std::llabs(p.position - static_cast<int64_t>(s)) <= 30;
            });
        };
        for (const Place& p : Convert(samples, false).result.places) {
            if (turboPart(p)) {
                EXPECT_TRUE(ofABlock(p)) << "a header at " << p.position;
            }
        }
        for (const Place& p : Convert(samples, true).result.places) {
            strictHeaders += turboPart(p) && !ofABlock(p);
        }
    }
    // Without such headers under --strict the cases would show nothing.
    EXPECT_GT(strictHeaders, 0);
}

}  // namespace
}  // namespace zantor::test
