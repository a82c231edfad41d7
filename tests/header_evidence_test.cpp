#include "assemble/header_evidence.h"

#include <gtest/gtest.h>

#include "support/result_builder.h"

namespace zantor::test {
namespace {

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
        MakePlace(400000, "SAVED", BlockOutcome::Saved, 0x4016, 3),
        MakePlace(700000, "AFTER", BlockOutcome::ChecksumError, 0x4016, 20),
    };
    BlockRead other = places[2].best;
    other.method.sweepMode = 1;
    places[2].allReads.push_back(other);
    MarkUnconfirmed(places, 44100);
    EXPECT_FALSE(places[0].unconfirmed);
    EXPECT_TRUE(places[1].unconfirmed);
    EXPECT_FALSE(places[2].unconfirmed);
    EXPECT_FALSE(places[3].unconfirmed);
    EXPECT_FALSE(places[4].unconfirmed);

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

}  // namespace
}  // namespace zantor::test
