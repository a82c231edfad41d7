/*
 * Pins the exact wording shown to users for block outcomes, channels, vote refusals, read methods,
 * tape times and place names. Most tests walk a local table and compare the text functions'
 * results with literal strings; where a language can be chosen, leaving it out gives Hungarian and
 * Language::English is passed explicitly. Each test builds its own input, so they share no state
 * and can run in any order. Because the comparisons are exact, rewording a text means changing its
 * row here too.
 */
#include "report/outcome_text.h"

#include <gtest/gtest.h>

#include <set>

#include "support/result_builder.h"

namespace zantor::test {
namespace {

TEST(outcome_text_test, every_outcome_has_its_own_words_and_key) {
    struct Case {
        BlockOutcome outcome;
        std::string_view hungarian;
        std::string_view english;
        std::string_view key;
    };
    // One row for each outcome. The key is asked for without a language, so a row has two wordings
    // but a single key.
    const Case cases[] = {
        {BlockOutcome::Saved, "mentve", "saved", "saved"},
        {BlockOutcome::Duplicate, "ismétlés", "read again", "duplicate"},
        {BlockOutcome::EndByteNotZero, "blokk vége nem 0", "end byte not 0", "end_byte_not_zero"},
        {BlockOutcome::BytesUnsure, "bizonytalan bájtok", "unsure bytes", "bytes_unsure"},
        {BlockOutcome::ChecksumError, "checksum hiba", "checksum error", "checksum_error"},
        {BlockOutcome::RecordingEnded, "a felvétel véget ért a blokkban",
         "the recording ended inside the block", "recording_ended"},
        {BlockOutcome::IntervalTooLong, "túl hosszú időköz", "interval too long",
         "interval_too_long"},
        {BlockOutcome::IntervalTooShort, "túl rövid időköz", "interval too short",
         "interval_too_short"},
        {BlockOutcome::SignalLost, "elveszett a jel", "signal lost", "signal_lost"},
        {BlockOutcome::ClockLost, "elveszett a bitórajel", "bit clock lost", "clock_lost"},
        {BlockOutcome::DataOverrun, "0 hosszú program", "program of length 0", "data_overrun"},
        {BlockOutcome::LengthOverLimit, "túl hosszú program", "program too long",
         "length_over_limit"},
        {BlockOutcome::NameTooLong, "túl hosszú név", "name too long", "name_too_long"},
    };
    // These sets hold what the functions return, so two outcomes sharing a text leave a set
    // smaller than the table. They store views, which means the text behind a returned value must
    // outlive the call, as a string literal does.
    std::set<std::string_view> hungarian, english, keys;
    for (const Case& c : cases) {
        EXPECT_EQ(OutcomeWords(c.outcome), c.hungarian);
        EXPECT_EQ(OutcomeWords(c.outcome, Language::English), c.english);
        EXPECT_EQ(OutcomeKey(c.outcome), c.key);
        hungarian.insert(OutcomeWords(c.outcome));
        english.insert(OutcomeWords(c.outcome, Language::English));
        keys.insert(OutcomeKey(c.outcome));
    }
    // A row entered twice would shrink the sets as well, so the count check below cannot be met by
    // repeating one outcome in place of a forgotten one.
    EXPECT_EQ(hungarian.size(), std::size(cases));
    EXPECT_EQ(english.size(), std::size(cases));
    EXPECT_EQ(keys.size(), std::size(cases));
    // The last enumerator is in the table: an outcome added after it must be added here.
    EXPECT_EQ(static_cast<int>(BlockOutcome::NameTooLong) + 1, static_cast<int>(std::size(cases)));
}

// A block of a saved program reads as saved, with its place in the chain, whatever its own
// end byte said; a block nothing came of reads its outcome.
TEST(outcome_text_test, a_place_in_context) {
    ConversionResult r = MixedTape();
    r.places[3].outcome = BlockOutcome::EndByteNotZero;  // as a chain's first block reads
    struct Case {
        size_t place;
        std::string_view hungarian;
        std::string_view english;
    };
    // Place 0 is a program of one block and gets no block count. Places 3 and 4 belong to one
    // program of two blocks, hence 1/2 and 2/2.
    const Case cases[] = {
        {0, "mentve", "saved"},
        {1, "checksum hiba", "checksum error"},
        {2, "túl hosszú név", "name too long"},
        {3, "mentve (1/2. blokk)", "saved (block 1 of 2)"},
        {4, "mentve (2/2. blokk)", "saved (block 2 of 2)"},
    };
    // Stops the test on a mismatch, since the loop hands over place numbers 0 to 4 and a shorter
    // list would put them out of range.
    ASSERT_EQ(r.places.size(), std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceOutcomeText(r, c.place), c.hungarian);
        EXPECT_EQ(PlaceOutcomeText(r, c.place, Language::English), c.english);
    }
}

TEST(outcome_text_test, channels_and_vote_refusals_in_both_languages) {
    // Channel indexes count from 0. With two channels they are named by side; with more, by
    // ordinal, so index 2 of 4 is the 3rd. Index 10 of 12 guards the English exception: going by
    // the last digit alone would give "11st".
    EXPECT_EQ(TheChannelText(1, 2), "a jobb csatorna");
    EXPECT_EQ(TheChannelText(0, 4), "az első csatorna");
    EXPECT_EQ(TheChannelText(1, 2, Language::English), "the right channel");
    EXPECT_EQ(TheChannelText(2, 4, Language::English), "the 3rd channel");
    EXPECT_EQ(TheChannelText(10, 12, Language::English), "the 11th channel");
    VoteRecord vote;
    vote.refusal = VoteRefusal::BytesUndecided;
    vote.undecidedBytes = 3;
    vote.firstUndecided = 17;
    EXPECT_EQ(VoteRefusalWords(vote, 100), "3 bájt eldöntetlen (az első: 17.)");
    EXPECT_EQ(VoteRefusalWords(vote, 100, Language::English), "3 bytes undecided (the first: 17)");
    // An index equal to the second argument, 100, is named as the checksum, while 17 lies below it
    // and is printed as a number.
    vote.firstUndecided = 100;
    EXPECT_EQ(VoteRefusalWords(vote, 100, Language::English),
              "3 bytes undecided (the first: checksum)");
}

TEST(outcome_text_test, read_methods_in_the_status_line_order) {
    // The numbers print in the reverse of their order in the initializer: 2, 10, 1 reads 1/10/2.
    // The noise-tolerant method prints none, even when they are set.
    EXPECT_EQ(ReadMethodWords({ReadMethod::Kind::Sweep, 2, 10, 1}), "kivonatolás 1/10/2");
    EXPECT_EQ(ReadMethodWords({ReadMethod::Kind::Sweep, 0, 3, 0}), "kivonatolás 0/3/0");
    EXPECT_EQ(ReadMethodWords({ReadMethod::Kind::NoiseTolerant, 1, 1, 1}), "zajtűrő");
}

TEST(outcome_text_test, tape_times) {
    struct Case {
        int64_t samples;
        uint32_t rate;
        const char* text;
    };
    // Worked row: 175910 samples at 44100 are 3 s and 43610 samples over, and 43610 * 1000 / 44100
    // is 988 after truncation. Negative positions read as zero, and a rate of 0 gives dashes
    // instead of a division. The INT64_MAX row rules out multiplying the whole position by 1000 in
    // 64 bits.
    const Case cases[] = {
        {0, 44100, "00:00.000"},
        {175910, 44100, "00:03.988"},
        {44099, 44100, "00:00.999"},  // a fraction of a millisecond is dropped
        {44100 * 61 + 22050, 44100, "01:01.500"},
        {44100LL * 3599 + 44099, 44100, "59:59.999"},
        {44100LL * 3600, 44100, "1:00:00.000"},  // from one hour on, hours come first
        {44100LL * (10 * 3600 + 62), 44100, "10:01:02.000"},
        {48000 * 2, 48000, "00:02.000"},
        {-5, 44100, "00:00.000"},
        {1000, 0, "--:--.---"},
        {INT64_MAX, 44100, "58096321723:42:03.714"},  // no overflow on absurd positions
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TapeTimeText(c.samples, c.rate), c.text) << c.samples << " / " << c.rate;
    }
}

TEST(outcome_text_test, place_names_and_one_line_text) {
    EXPECT_EQ(PlaceNameText(MakePlace(0, "BOMBAZO", BlockOutcome::Saved)), "BOMBAZO");
    // An empty name reads differently by outcome: a saved program is nameless, while a block whose
    // name was too long has no name to show.
    EXPECT_EQ(PlaceNameText(MakePlace(0, "", BlockOutcome::Saved)), "(névtelen)");
    EXPECT_EQ(PlaceNameText(MakePlace(0, "", BlockOutcome::NameTooLong)), "(nincs név)");
    EXPECT_EQ(PlaceNameText(MakePlace(0, "A\tB\x1B[2J", BlockOutcome::Saved)), "A?B?[2J");
    EXPECT_EQ(OneLineText("árvíztűrő\r\n"), "árvíztűrő??");
    // C2 9B is one character in UTF-8 and becomes one question mark, not two. The literal is split
    // because a hex escape takes every hex digit after it, so the 1 would be swallowed.
    EXPECT_EQ(OneLineText("a\xC2\x9B"
                          "1m\x7F"),
              "a?1m?");                                // C1 controls too
    // A0 is the first code after the C1 range and shares the lead byte C2, so a test on the lead
    // byte alone would fail here.
    EXPECT_EQ(OneLineText("\xC2\xA0é"), "\xC2\xA0é");  // but not the letters after them
}

}  // namespace
}  // namespace zantor::test
