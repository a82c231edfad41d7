#include "assemble/header_evidence.h"

#include <gtest/gtest.h>

#include "support/result_builder.h"
#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

TEST(header_evidence_test, names_a_homelab_can_type) {
    EXPECT_TRUE(TypeableName("BOMBAZO"));
    EXPECT_TRUE(TypeableName("falbonto 2.0?"));
    EXPECT_TRUE(TypeableName("\x40\x7B\xA9"));  // Á é í
    EXPECT_FALSE(TypeableName(""));
    EXPECT_FALSE(TypeableName("%T\x01$"));
    EXPECT_FALSE(TypeableName("AB\x88"));
}

// Each header alone on the tape: what speaks for it.
TEST(header_evidence_test, a_header_counts_only_with_evidence) {
    auto twoDecoders = [](Place p) {
        BlockRead other = p.best;
        other.method.polarity = 1;
        p.allReads.push_back(other);
        return p;
    };
    auto fromLeader = [](Place p) {
        p.allReads.back().method.kind = ReadMethod::Kind::NoiseTolerant;
        return p;
    };
    struct Case {
        const char* what;
        Place place;
        bool counted;
    };
    const Case cases[] = {
        {"typeable name", MakePlace(0, "TETRIS", BlockOutcome::ChecksumError, 0x0001, 9), true},
        {"saved", MakePlace(0, "\x01\x02", BlockOutcome::Saved, 0x0001, 2), true},
        {"program's address", MakePlace(0, "\x88\x90", BlockOutcome::IntervalTooShort, 0x4016, 9),
         true},
        {"address past the end",
         MakePlace(0, "\x88", BlockOutcome::IntervalTooShort, 0xF000, 0x2000), false},
        {"address in ROM", MakePlace(0, "\x88", BlockOutcome::IntervalTooShort, 0x0102, 3), false},
        {"program's address, control codes in the name",
         MakePlace(0, "%T\x01", BlockOutcome::IntervalTooShort, 0x4016, 9), false},
        {"two decoders agree",
         twoDecoders(MakePlace(0, "\x01", BlockOutcome::IntervalTooShort, 0x0102, 3)), true},
        {"read from a leader",
         fromLeader(MakePlace(0, "\x01", BlockOutcome::SignalLost, 0x0102, 3)), true},
        {"name not read", MakePlace(0, "", BlockOutcome::NameTooLong), false},
    };
    for (const Case& c : cases) {
        std::vector<Place> places = {c.place};
        MarkUnconfirmed(places, 44100);
        EXPECT_EQ(places[0].unconfirmed, !c.counted) << c.what;
        EXPECT_EQ(places[0].OfTheTape(), c.counted) << c.what;
    }
}

// Where the data of a failed block with a real header should be, a header is its data
// unless a second decoder or the leader speaks for it.
TEST(header_evidence_test, headers_in_the_data_of_a_failed_block) {
    // 1000 bytes at about 540 samples a byte: the data end near 546000.
    std::vector<Place> places = {
        MakePlace(0, "BOMBAZO", BlockOutcome::IntervalTooShort, 0x4016, 1000),
        MakePlace(100000, "HP", BlockOutcome::IntervalTooShort, 0x4100, 20),
        MakePlace(300000, "TWICE", BlockOutcome::ChecksumError, 0x4100, 20),
        MakePlace(400000, "\x01\x02", BlockOutcome::Saved, 0x4016, 2),
        MakePlace(450000, "\x01\x03", BlockOutcome::Saved, 0x4016, 2),
        MakePlace(500000, "\x05", BlockOutcome::ChecksumError, 0x4016, 2),
        MakePlace(700000, "AFTER", BlockOutcome::ChecksumError, 0x4016, 20),
    };
    auto secondDecoder = [](Place& p) {
        BlockRead other = p.best;
        other.method.sweepMode = 1;
        p.allReads.push_back(other);
    };
    secondDecoder(places[2]);
    secondDecoder(places[5]);  // decoders agree on data bytes too
    places[3].program = 0;     // saved before the tape was read to its end (--strict)
    MarkUnconfirmed(places, 44100);
    const bool unconfirmed[] = {false, true, false, false, true, true, false};
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].unconfirmed, unconfirmed[i]) << places[i].position;
        EXPECT_EQ(InDataOfEarlierBlock(places, i, 44100), i >= 1 && i <= 5) << places[i].position;
    }

    // An outer header without a real name and address says nothing about what follows it.
    places[0] = MakePlace(0, "\x10\x88", BlockOutcome::IntervalTooShort, 0x4016, 1000);
    MarkUnconfirmed(places, 44100);
    EXPECT_FALSE(places[1].unconfirmed);

    // A header inside a block read whole is that block's (insideBlock), never also unconfirmed.
    places[1].insideBlock = true;
    MarkUnconfirmed(places, 44100);
    EXPECT_FALSE(places[1].unconfirmed);
    EXPECT_FALSE(places[1].OfTheTape());
}

// A block read whole inside the data of a block whose checksum failed, its name no Homelab
// can type: bytes of that data. The classic rules save it as they always did; otherwise it
// is neither saved nor counted, and the log says why.
TEST(header_evidence_test, a_block_in_the_data_of_a_failed_one_is_not_saved) {
    TapeBlock outer;
    outer.name = "OUTER";
    outer.leaderZeroBytes = 16;
    outer.data.assign(100, 0x55);
    const std::vector<uint8_t> inner = {0,    0,    0,    0, 0,    0,    0, 0, 0, 0, 0,  0,
                                        0xA5, 0x01, 0x02, 0, 0x00, 0x50, 2, 0, 7, 9, 16, 0};
    outer.data.insert(outer.data.end(), inner.begin(), inner.end());
    outer.data.resize(400, 0x55);
    outer.checksumOverride = 0x01;
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.trailingBeepPulses = 40;
    std::vector<size_t> starts;
    std::vector<uint8_t> samples = EncodeTape({outer}, o, starts);
    // A dropout early in its data ends every read of it there; the decoders hunt again, and
    // find the block in its data.
    const size_t dropout = starts.at(0) + 20 * 8 * 67;
    std::fill(samples.begin() + dropout, samples.begin() + dropout + 3000, 128);
    const std::string wav = BuildWav(samples);
    for (const bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "noise-tolerant");
        TempDir dir;
        WriteFileBytes(dir / "tape.wav", wav);
        std::vector<std::string> args = {"--lang", "en", (dir / "tape.wav").string()};
        if (strict) args.insert(args.begin(), "--strict");
        const CliResult r = RunCli(args);
        int htp = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            htp += e.path().extension() == ".Htp";
        }
        const std::string log = ReadFileBytes(dir / "tapelog");
        if (strict) {
            EXPECT_EQ(htp, 1) << r.out;
            EXPECT_EQ(r.exitCode, 4) << r.out;
            EXPECT_EQ(log.find("Nem mentve: "), std::string::npos);
        } else {
            EXPECT_EQ(htp, 0) << r.out;
            EXPECT_EQ(r.exitCode, 3) << r.out;
            EXPECT_NE(log.find("\r\nNem mentve: \x01\x02, "), std::string::npos) << log;
            EXPECT_NE(r.out.find("No program saved: 1 block failed\n"), std::string::npos) << r.out;
        }
    }
}

}  // namespace
}  // namespace zantor::test
