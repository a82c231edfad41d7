#include "decoder/pulse_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decoder/edge_lanes.h"
#include "support/degrade.h"
#include "support/tape_encoder.h"
#include "support/user_degradations.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;
using Kind = PulseSymbol::Kind;

const fs::path kHtpDir = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "htp";

constexpr double kCell = 66.7;

std::vector<double> Events(const Samples& samples) {
    EdgeDetector detector;
    std::vector<double> events;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (detector.Step(samples[i], static_cast<int64_t>(i)))
            events.push_back(detector.EventPos());
    }
    return events;
}

std::vector<PulseSymbol> Decode(const Samples& samples) {
    std::vector<PulseSymbol> out;
    PulseDecoder decoder;
    auto sink = [&](const PulseSymbol& s) { out.push_back(s); };
    decoder.Feed(samples.data(), samples.size(), sink);
    decoder.Finish(sink);
    return out;
}

// Symbols as text: 0, 1, and | for Lost. A Lost that can close a final cell is "0|", as the
// pass reads it when it completes an end byte.
std::string Text(const std::vector<PulseSymbol>& symbols) {
    std::string t;
    for (const PulseSymbol& s : symbols) {
        if (s.kind == Kind::Zero) t += '0';
        if (s.kind == Kind::One) t += '1';
        if (s.kind == Kind::Lost) t += s.mayBeZero ? "0|" : "|";
    }
    return t;
}

std::string BitText(const std::vector<uint8_t>& bytes) {
    std::string t;
    for (bool b : BytesToBits(bytes)) t += b ? '1' : '0';
    return t;
}

// What the block parser needs to see: more than 64 zeros, then the sync byte and the block.
std::string FramedBlock(const std::vector<uint8_t>& fromSync) {
    return std::string(65, '0') + BitText(fromSync);
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(engine() >> 24);
    return out;
}

// ---------------------------------------------------------------------------
// EdgeDetector

struct ShapeCase {
    const char* name;
    Shape shape;
    bool invert;
};

const ShapeCase kShapes[] = {
    {"pulse", Shape::Homelab2Pulse, false}, {"inverted pulse", Shape::Homelab2Pulse, true},
    {"square", Shape::Square, false},       {"inverted square", Shape::Square, true},
    {"sine", Shape::Sine, false},           {"inverted sine", Shape::Sine, true},
};

EncodeOptions Options(const ShapeCase& c, double cell = kCell) {
    EncodeOptions o = DefaultOptions(c.shape);
    o.invert = c.invert;
    o.cellSamples = cell;
    return o;
}

// Where each pulse or wave period of the bits gives its event: a pulse early in its rise
// (an inverted one just after its trailing edge, the fast fall), a wave where it rises
// through its centre (a quarter period in, or three quarters when inverted; a sine a little
// earlier, as the baseline's high-pass leads it).
std::vector<double> ExpectedEvents(const std::vector<bool>& bits, const EncodeOptions& o) {
    std::vector<double> out;
    for (size_t k = 0; k < bits.size(); ++k) {
        const double start = o.leadingSilence + static_cast<double>(k) * o.cellSamples;
        std::vector<std::pair<double, double>> periods;  // start, length
        if (bits[k]) {
            periods = {{start, o.cellSamples / 2}, {start + o.cellSamples / 2, o.cellSamples / 2}};
        } else {
            periods = {{start, o.cellSamples}};
        }
        for (auto [s, len] : periods) {
            if (o.shape == Shape::Homelab2Pulse) {
                out.push_back(o.invert ? s + o.pulseRise + 1 : s + 3);
            } else {
                out.push_back(s + len * (o.invert ? 0.75 : 0.25) - (o.shape == Shape::Sine));
            }
        }
    }
    return out;
}

TEST(edge_detector, one_event_per_pulse_or_period_in_either_polarity) {
    const std::vector<bool> bits = BytesToBits({0x00, 0x00, 0xA5, 0x3C, 0xFF, 0x00, 0x81});
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        const EncodeOptions o = Options(c);
        std::vector<double> expected = ExpectedEvents(bits, o);
        // Coming out of silence the first rise of a positive pulse only sets the state.
        if (c.shape == Shape::Homelab2Pulse && !c.invert) expected.erase(expected.begin());
        const std::vector<double> events = Events(EncodeBits(bits, o));
        ASSERT_EQ(events.size(), expected.size());
        // The first byte lets the baseline and the envelopes settle.
        for (size_t i = 0; i < events.size(); ++i) {
            if (expected[i] < o.leadingSilence + 8 * o.cellSamples) continue;
            EXPECT_NEAR(events[i], expected[i], 1.5) << "event " << i;
        }
    }
}

// Run, fed in pieces of any size, finds exactly Step's events, and leaves the detector
// where Step leaves it.
TEST(edge_detector, run_in_pieces_finds_the_events_step_finds) {
    std::vector<Samples> signals;
    for (const ShapeCase& c : kShapes) {
        EncodeOptions o = Options(c);
        o.noiseSigma = 3;
        o.seed = 11;
        signals.push_back(EncodeBytes(RandomBytes(80, 7), o));
    }
    // Noise, silence and bursts cross the minimum swing both ways.
    Samples mixed = AddNoise(Samples(30000, 128), 25, 9);
    const Samples quiet(5000, 128);
    mixed.insert(mixed.begin() + 10000, quiet.begin(), quiet.end());
    signals.push_back(mixed);
    signals.push_back(AddNoise(Samples(20000, 128), 3, 4));
    for (size_t k = 0; k < signals.size(); ++k) {
        SCOPED_TRACE(k);
        const Samples& s = signals[k];
        for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, s.size()}) {
            EdgeDetector run;
            std::vector<double> events;
            for (size_t at = 0; at < s.size(); at += piece) {
                run.Run(s.data() + at, std::min(piece, s.size() - at), static_cast<int64_t>(at),
                        [&](double e) { events.push_back(e); });
            }
            EXPECT_EQ(events, Events(s)) << "pieces of " << piece;
            // Stepping on from where Run stopped gives what one detector gives throughout.
            Samples more = AddNoise(Samples(3000, 128), 30, 2);
            EdgeDetector step;
            for (size_t i = 0; i < s.size(); ++i) step.Step(s[i], static_cast<int64_t>(i));
            for (size_t i = 0; i < more.size(); ++i) {
                const int64_t pos = static_cast<int64_t>(s.size() + i);
                ASSERT_EQ(run.Step(more[i], pos), step.Step(more[i], pos)) << i;
                ASSERT_EQ(run.EventPos(), step.EventPos()) << i;
            }
        }
    }
}

TEST(edge_detector, silence_gives_no_events) {
    for (uint8_t level : {0, 104, 128, 255}) {
        EXPECT_TRUE(Events(Samples(20000, level)).empty()) << int(level);
    }
    // One level of noise, as an 8-bit recording of a quiet tape has.
    EXPECT_TRUE(Events(AddNoise(Samples(50000, 110), 1, 3)).empty());
}

// Hum, DC shifts, volume and moderate noise leave the events where they were.
TEST(edge_detector, events_stay_in_place_under_level_changes) {
    const std::vector<bool> bits = BytesToBits(RandomBytes(60, 5));
    const EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    const Samples clean = EncodeBits(bits, o);
    // Hum is sound too: in the silence around the stream it gives events of its own.
    const double from = o.leadingSilence;
    const double to = from + static_cast<double>(bits.size()) * o.cellSamples;
    auto inStream = [&](const std::vector<double>& all) {
        std::vector<double> out;
        for (double e : all) {
            if (e >= from && e < to) out.push_back(e);
        }
        return out;
    };
    const std::vector<double> reference = inStream(Events(clean));
    const std::vector<Degradation> cases = {
        {"hum 20", [](const Samples& s) { return AddHum(s, 20); }},
        {"DC +60", [](const Samples& s) { return DcShift(s, 60); }},
        {"DC -60", [](const Samples& s) { return DcShift(s, -60); }},
        {"volume 0.3", [](const Samples& s) { return VolumeWithDither(s, 0.3, 1); }},
        {"noise 4", [](const Samples& s) { return AddNoise(s, 4, 2); }},
    };
    for (const Degradation& d : cases) {
        SCOPED_TRACE(d.name);
        const std::vector<double> events = inStream(Events(d.apply(clean)));
        ASSERT_EQ(events.size(), reference.size());
        double worst = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            worst = std::max(worst, std::fabs(events[i] - reference[i]));
        }
        EXPECT_LT(worst, 2.5);
    }
}

// ---------------------------------------------------------------------------
// IntervalClassifier

struct Fed {
    IntervalClassifier classifier;
    std::vector<PulseSymbol> symbols;
    double pos = 1000;

    Fed() { Event(); }
    void Event() {
        classifier.Event(pos, [this](const PulseSymbol& s) { symbols.push_back(s); });
    }
    // Events after each of the intervals.
    void Intervals(const std::vector<double>& lengths) {
        for (double len : lengths) {
            pos += len;
            Event();
        }
    }
    void Leader(int cells, double cell = kCell) { Intervals(std::vector<double>(cells, cell)); }
    void Finish(int64_t endPos) {
        classifier.Finish(endPos, [this](const PulseSymbol& s) { symbols.push_back(s); });
    }
    std::string Text() const { return test::Text(symbols); }
};

TEST(interval_classifier, locks_on_a_run_of_leader_and_reports_it_as_zeros) {
    Fed f;
    f.Leader(IntervalClassifier::kLockRun - 1);
    EXPECT_FALSE(f.classifier.Locked());
    EXPECT_TRUE(f.symbols.empty());
    f.Intervals({kCell});
    ASSERT_TRUE(f.classifier.Locked());
    EXPECT_NEAR(f.classifier.Cell(), kCell, 1e-9);
    ASSERT_EQ(f.symbols.size(), size_t(IntervalClassifier::kLockRun));
    for (size_t k = 0; k < f.symbols.size(); ++k) {
        EXPECT_EQ(f.symbols[k].kind, Kind::Zero);
        EXPECT_EQ(f.symbols[k].pos, std::llround(1000 + k * kCell)) << "the start of cell " << k;
    }
}

TEST(interval_classifier, does_not_lock_on_what_is_no_leader) {
    struct Case {
        const char* name;
        std::vector<double> intervals;
    };
    std::vector<Case> cases = {
        {"half cells", std::vector<double>(100, kCell / 2)},
        {"keyboard beep", std::vector<double>(100, 15)},
        {"too slow", std::vector<double>(100, 110)},
        {"mains hum", std::vector<double>(100, 882)},
    };
    Case uneven{"uneven", {}};
    for (int i = 0; i < 100; ++i) uneven.intervals.push_back(i % 2 ? 58 : 76);
    cases.push_back(uneven);
    for (const Case& c : cases) {
        Fed f;
        f.Intervals(c.intervals);
        f.Finish(static_cast<int64_t>(f.pos) + 1000);
        EXPECT_FALSE(f.classifier.Locked()) << c.name;
        EXPECT_TRUE(f.symbols.empty()) << c.name;
    }
}

TEST(interval_classifier, classes_intervals_by_their_share_of_the_cell) {
    struct Case {
        const char* name;
        std::vector<double> shares;  // of the cell
        std::string text;
    };
    const std::vector<Case> cases = {
        {"whole", {1.0}, "0"},
        {"two halves", {0.5, 0.5}, "1"},
        {"bits",
         {0.5, 0.5, 1.0, 1.0, 0.5, 0.5, 1.0},
         "1001"
         "0"},
        {"a lone half is dropped", {0.5, 1.0}, "0"},
        {"shortest and longest half", {0.31, 0.74}, "1"},
        {"shortest whole", {0.76}, "0"},
        {"longest whole", {1.39}, "0"},
        {"a click is measured through", {0.2, 0.8, 0.1, 0.4, 0.5}, "01"},
        {"too long", {1.0, 1.41}, "00|"},
    };
    for (double speed : {0.85, 1.0, 1.15}) {
        const double cell = kCell / speed;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at speed " + std::to_string(speed));
            Fed f;
            f.Leader(IntervalClassifier::kLockRun, cell);
            f.symbols.clear();
            std::vector<double> lengths;
            for (double share : c.shares) lengths.push_back(share * cell);
            f.Intervals(lengths);
            EXPECT_EQ(f.Text(), c.text);
        }
    }
}

TEST(interval_classifier, symbols_carry_the_start_of_their_last_interval) {
    Fed f;
    f.Leader(IntervalClassifier::kLockRun);
    f.symbols.clear();
    const double base = f.pos;
    f.Intervals({kCell, kCell / 2, kCell / 2, kCell / 2, kCell});
    ASSERT_EQ(f.Text(), "010");
    EXPECT_EQ(f.symbols[0].pos, std::llround(base));
    EXPECT_EQ(f.symbols[1].pos, std::llround(base + kCell * 1.5)) << "second half of the 1";
    EXPECT_TRUE(f.symbols[2].strayHalf);
    EXPECT_EQ(f.symbols[2].pos, std::llround(base + kCell * 2.5));
    EXPECT_FALSE(f.symbols[0].strayHalf);
}

TEST(interval_classifier, follows_slow_speed_drift_through_a_block) {
    // 600 bits whose cell grows by 15 % from the first to the last.
    const std::vector<bool> bits = BytesToBits(RandomBytes(75, 9));
    Fed f;
    f.Leader(IntervalClassifier::kLockRun);
    f.symbols.clear();
    std::string expected;
    for (size_t k = 0; k < bits.size(); ++k) {
        const double cell = kCell * (1.0 + 0.15 * static_cast<double>(k) / bits.size());
        f.Intervals(bits[k] ? std::vector<double>{cell / 2, cell / 2} : std::vector<double>{cell});
        expected += bits[k] ? '1' : '0';
    }
    EXPECT_EQ(f.Text(), expected);
    EXPECT_NEAR(f.classifier.Cell(), kCell * 1.15, kCell * 0.02);
}

TEST(interval_classifier, a_break_unlocks_until_the_next_leader) {
    Fed f;
    f.Leader(IntervalClassifier::kLockRun);
    f.Intervals({kCell * 3});
    EXPECT_FALSE(f.classifier.Locked());
    f.Intervals({kCell / 2, kCell / 2, kCell});
    EXPECT_EQ(f.Text(), std::string(IntervalClassifier::kLockRun, '0') + "0|");
    // The last whole cell there starts the new run of leader.
    f.Leader(IntervalClassifier::kLockRun * 2);
    EXPECT_TRUE(f.classifier.Locked());
    EXPECT_EQ(f.Text(), std::string(IntervalClassifier::kLockRun, '0') + "0|" +
                            std::string(IntervalClassifier::kLockRun * 2 + 1, '0'));
}

TEST(interval_classifier, the_end_of_the_recording_closes_the_last_interval) {
    struct Case {
        double tail;  // samples from the last event to the end, in cells
        std::string text;
    };
    for (const Case& c : {Case{0.5, "|"}, Case{0.74, "|"}, Case{0.76, "0|"}, Case{30, "0|"}}) {
        Fed f;
        f.Leader(IntervalClassifier::kLockRun);
        f.symbols.clear();
        f.Finish(std::llround(f.pos + c.tail * kCell));
        EXPECT_EQ(f.Text(), c.text) << c.tail;
        EXPECT_FALSE(f.classifier.Locked());
    }
    Fed unlocked;
    unlocked.Leader(3);
    unlocked.Finish(std::llround(unlocked.pos + 1000));
    EXPECT_TRUE(unlocked.symbols.empty());
}

// ---------------------------------------------------------------------------
// PulseDecoder

TEST(pulse_decoder, decodes_every_shape_and_polarity_at_any_speed) {
    std::vector<uint8_t> bytes(40, 0);
    bytes.push_back(0xA5);
    const std::vector<uint8_t> payload = RandomBytes(200, 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // Nothing closes the last cell but the end of the recording, which reads as a 0.
    bytes.push_back(0);
    const std::string expected = BitText(bytes);
    for (const ShapeCase& c : kShapes) {
        for (double speed : {0.85, 1.0, 1.15}) {
            SCOPED_TRACE(std::string(c.name) + " at speed " + std::to_string(speed));
            const std::string text = Text(Decode(EncodeBytes(bytes, Options(c, kCell / speed))));
            // The lock takes the first cells of the leader; from there on every bit is
            // read without a break, and the end of the recording closes the last interval.
            EXPECT_NE(text.find(expected.substr(64)), std::string::npos);
            EXPECT_EQ(text.find('|'), text.size() - 1);
        }
    }
}

TEST(pulse_decoder, fed_in_pieces_reads_as_fed_at_once) {
    const Samples s =
        AddNoise(EncodeBytes(RandomBytes(100, 2), DefaultOptions(Shape::Homelab2Pulse)), 4, 6);
    std::vector<PulseSymbol> pieces;
    PulseDecoder decoder;
    auto sink = [&](const PulseSymbol& sym) { pieces.push_back(sym); };
    for (size_t at = 0; at < s.size(); at += 777) {
        decoder.Feed(s.data() + at, std::min<size_t>(777, s.size() - at), sink);
    }
    decoder.Finish(sink);
    const std::vector<PulseSymbol> whole = Decode(s);
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces[i].kind, whole[i].kind);
        EXPECT_EQ(pieces[i].pos, whole[i].pos);
    }
}

// A long recording is read by several detectors side by side, each from its own stretch;
// the symbols must be exactly those of one detector going through (Decode feeds one), also
// where neighbouring stretches never come to the same state: a level held flat across a
// stretch's start keeps the baselines a rounding step apart for as long as it lasts.
TEST(pulse_decoder, read_all_of_a_long_recording_is_one_detector_reading) {
    // Leader (zero bytes), then data.
    std::vector<uint8_t> bytes(40, 0);
    const std::vector<uint8_t> data = RandomBytes(1500, 3);
    bytes.insert(bytes.end(), data.begin(), data.end());
    const Samples tape = AddNoise(EncodeBytes(bytes, DefaultOptions(Shape::Homelab2Pulse)), 5, 8);
    const auto repeat = [&](size_t length, const auto& piece) {
        Samples out;
        while (out.size() < length) {
            const Samples p = piece(out.size());
            out.insert(out.end(), p.begin(), p.end());
        }
        out.resize(length);
        return out;
    };
    const size_t kLong = 5'000'000;  // long enough for eight stretches, or two windows of them
    const std::vector<std::pair<std::string, Samples>> cases = {
        {"tape", repeat(kLong, [&](size_t) { return tape; })},
        {"tape between flat levels",
         repeat(kLong,
                [&](size_t at) {
                    Samples p(150'000 + at % 7919, static_cast<uint8_t>(at % 2 ? 100 : 150));
                    p.insert(p.end(), tape.begin(), tape.begin() + 80'000);
                    return p;
                })},
        {"a level step, then flat until a last block",
         [&] {
             Samples s(40'000, 90);
             s.resize(kLong - tape.size(), 170);
             s.insert(s.end(), tape.begin(), tape.end());
             return s;
         }()},
        // Every lane starts a whole number of periods in, so all of them have their events
        // at the same steps.
        {"leader and data with a period of 4096 samples",
         repeat(kLong,
                [&](size_t) {
                    Samples p(tape.begin() + 1000, tape.begin() + 3048);
                    p.insert(p.end(), tape.begin() + 30'000, tape.begin() + 32'048);
                    return p;
                })},
        {"noise", AddNoise(Samples(kLong, 128), 30, 5)},
        {"short", Samples(tape.begin(), tape.begin() + 200'000)},
    };
    // With the default lane stride, and a small one that puts two windows of lanes into the
    // long cases.
    const size_t smallStride = 8 * kLaneWarmUp;
    for (const auto& [name, s] : cases) {
        const std::vector<PulseSymbol> one = Decode(s);
        for (const size_t stride : {size_t{0}, smallStride}) {
            const std::vector<PulseSymbol> lanes =
                PulseDecoder::ReadAll(s.data(), s.size(), 44100, nullptr, stride);
            const std::string what = name + ", lane stride " + std::to_string(stride);
            ASSERT_EQ(lanes.size(), one.size()) << what;
            for (size_t i = 0; i < one.size(); ++i) {
                ASSERT_EQ(lanes[i].pos, one[i].pos) << what << " symbol " << i;
                ASSERT_EQ(lanes[i].kind, one[i].kind) << what << " symbol " << i;
                ASSERT_EQ(lanes[i].strayHalf, one[i].strayHalf) << what << " symbol " << i;
                ASSERT_EQ(lanes[i].mayBeZero, one[i].mayBeZero) << what << " symbol " << i;
            }
        }
        if (name != "noise") {
            EXPECT_GT(one.size(), 1000u) << name;
        }
    }
}

// Without a leader there is no cell, so nothing is read at all.
TEST(pulse_decoder, noise_hum_and_silence_give_no_symbols) {
    const Samples flat(441000, 128);
    const std::vector<Degradation> cases = {
        {"silence", [](const Samples& s) { return s; }},
        {"noise 2", [](const Samples& s) { return AddNoise(s, 2, 21); }},
        {"noise 8", [](const Samples& s) { return AddNoise(s, 8, 22); }},
        {"noise 40", [](const Samples& s) { return AddNoise(s, 40, 23); }},
        {"noise 30 below 1 kHz",
         [](const Samples& s) { return LowPass(AddNoise(s, 30, 24), 1000); }},
        {"noise 30 below 600 Hz",
         [](const Samples& s) { return LowPass(LowPass(AddNoise(s, 30, 25), 600), 600); }},
        {"hum 20", [](const Samples& s) { return AddHum(s, 20); }},
        {"hum 100 and noise 8", [](const Samples& s) { return AddNoise(AddHum(s, 100), 8, 26); }},
        {"hum 60 at 150 Hz", [](const Samples& s) { return AddHum(s, 60, 150); }},
    };
    for (const Degradation& d : cases) {
        EXPECT_EQ(Text(Decode(d.apply(flat))), "") << d.name;
    }
}

// A real program followed by a second block, as multi-block programs stand on tape, in all
// three shapes and degraded every way: the decoder's bits hold both blocks, from the sync
// byte to the end byte.
TEST(pulse_decoder, degraded_encoded_programs_keep_their_blocks) {
    if (!fs::exists(kHtpDir)) GTEST_SKIP() << "no " << kHtpDir;
    std::vector<TapeBlock> blocks = ReadHtpFile(kHtpDir / "TEHEN.htp");
    ASSERT_EQ(blocks.size(), 1u);
    blocks[0].endByte = 0xD8;
    blocks.push_back(TapeBlock{"", 0x4100, RandomBytes(300, 8), 0, 128, {}});
    for (Shape shape : {Shape::Homelab2Pulse, Shape::Square, Shape::Sine}) {
        EncodeOptions o = DefaultOptions(shape);
        o.trailingBeepPulses = 40;
        o.trailingBeepDelay = 800;
        const Samples clean = EncodeTape(blocks, o);
        for (const Degradation& d : UserDegradations()) {
            SCOPED_TRACE("shape " + std::to_string(int(shape)) + ", " + d.name);
            const std::string text = Text(Decode(d.apply(clean)));
            for (const TapeBlock& b : blocks) {
                const std::vector<uint8_t> onTape = TapeBytes(b);
                const std::vector<uint8_t> fromSync(onTape.begin() + b.leaderZeroBytes,
                                                    onTape.end());
                EXPECT_NE(text.find(FramedBlock(fromSync)), std::string::npos)
                    << "block " << b.name;
            }
        }
    }
}

}  // namespace
}  // namespace zantor::test
