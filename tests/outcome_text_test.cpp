#include "report/outcome_text.h"

#include <gtest/gtest.h>

#include <set>

#include "support/result_builder.h"

namespace zantor::test {
namespace {

TEST(outcome_text_test, every_outcome_has_its_own_words_and_key) {
    struct Case {
        BlockOutcome outcome;
        std::string_view words;
        std::string_view key;
    };
    const Case cases[] = {
        {BlockOutcome::Saved, "mentve", "saved"},
        {BlockOutcome::Duplicate, "ismétlés", "duplicate"},
        {BlockOutcome::EndByteNotZero, "blokk vége nem 0", "end_byte_not_zero"},
        {BlockOutcome::BytesUnsure, "bizonytalan bájtok", "bytes_unsure"},
        {BlockOutcome::ChecksumError, "checksum hiba", "checksum_error"},
        {BlockOutcome::RecordingEnded, "a felvétel véget ért a blokkban", "recording_ended"},
        {BlockOutcome::IntervalTooLong, "túl hosszú időköz", "interval_too_long"},
        {BlockOutcome::IntervalTooShort, "túl rövid időköz", "interval_too_short"},
        {BlockOutcome::SignalLost, "elveszett a jel", "signal_lost"},
        {BlockOutcome::ClockLost, "elveszett a bitórajel", "clock_lost"},
        {BlockOutcome::DataOverrun, "0 hosszú program", "data_overrun"},
        {BlockOutcome::LengthOverLimit, "túl hosszú program", "length_over_limit"},
        {BlockOutcome::NameTooLong, "túl hosszú név", "name_too_long"},
    };
    std::set<std::string_view> words, keys;
    for (const Case& c : cases) {
        EXPECT_EQ(OutcomeWords(c.outcome), c.words);
        EXPECT_EQ(OutcomeKey(c.outcome), c.key);
        words.insert(OutcomeWords(c.outcome));
        keys.insert(OutcomeKey(c.outcome));
    }
    EXPECT_EQ(words.size(), std::size(cases));
    EXPECT_EQ(keys.size(), std::size(cases));
    // The last enumerator is in the table: an outcome added after it must be added here.
    EXPECT_EQ(static_cast<int>(BlockOutcome::NameTooLong) + 1, static_cast<int>(std::size(cases)));
}

TEST(outcome_text_test, read_methods_in_the_status_line_order) {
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
    EXPECT_EQ(PlaceNameText(MakePlace(0, "", BlockOutcome::Saved)), "(névtelen)");
    EXPECT_EQ(PlaceNameText(MakePlace(0, "", BlockOutcome::NameTooLong)), "(nincs név)");
    EXPECT_EQ(PlaceNameText(MakePlace(0, "A\tB\x1B[2J", BlockOutcome::Saved)), "A?B?[2J");
    EXPECT_EQ(OneLineText("árvíztűrő\r\n"), "árvíztűrő??");
    EXPECT_EQ(OneLineText("a\xC2\x9B"
                          "1m\x7F"),
              "a?1m?");                                // C1 controls too
    EXPECT_EQ(OneLineText("\xC2\xA0é"), "\xC2\xA0é");  // but not the letters after them
}

}  // namespace
}  // namespace zantor::test
