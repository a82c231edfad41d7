/*
 * Checks the exact text LabelsText makes of a result: a start time, an end time and a label on
 * each line, separated by tabs. The times come from sample positions and the sample rate, and the
 * places' lines precede those of the chains.
 */
#include "report/labels.h"

#include <gtest/gtest.h>

#include "support/result_builder.h"

namespace zantor::test {
namespace {

// The chain's line runs from the start of its first block to the end of its last. BOMBAZO, a
// program of one block, gets no such line.
TEST(labels_test, one_line_per_place_then_the_chains) {
    EXPECT_EQ(LabelsText(MixedTape()),
              "3.988889\t36.895465\tBOMBAZO: mentve\n"
              "22.675737\t103.912925\tTETRIS: checksum hiba\n"
              "34.013605\t34.630385\ttúl hosszú név\n"
              "45.351474\t47.388662\tfalbonto: mentve (1/2. blokk)\n"
              "47.619048\t146.427664\t(névtelen): mentve (2/2. blokk)\n"
              "45.351474\t146.427664\tprogram falbonto: 2 blokk, hiányos\n");
}

TEST(labels_test, seconds_to_the_microsecond_rounded) {
    ConversionResult r;
    r.recording.sampleRate = 44100;
    struct Case {
        int64_t position, end;
        const char* line;
    };
    const Case cases[] = {
        {0, 0, "0.000000\t0.000000\tA: mentve\n"},
        {1, 44100, "0.000023\t1.000000\tA: mentve\n"},
        {44100 - 1, 44100 + 44099, "0.999977\t1.999977\tA: mentve\n"},
        {44100LL * 3600 * 5, 44100LL * 3600 * 5 + 22050, "18000.000000\t18000.500000\tA: mentve\n"},
        {100, 50, "0.002268\t0.002268\tA: mentve\n"},  // an end before the start is not kept
    };
    for (const Case& c : cases) {
        r.places = {MakePlace(c.position, "A", BlockOutcome::Saved)};
        r.places[0].end = c.end;
        EXPECT_EQ(LabelsText(r), c.line);
    }
    // At rates past 2 MHz the rounding carries into the next second.
    r.recording.sampleRate = 4000000000u;
    r.places = {MakePlace(3999999999, "A", BlockOutcome::Saved)};
    r.places[0].end = 3999999999;
    EXPECT_EQ(LabelsText(r), "1.000000\t1.000000\tA: mentve\n");
}

TEST(labels_test, names_cannot_break_the_tab_separated_lines) {
    ConversionResult r;
    r.recording.sampleRate = 44100;
    // The tab and the newline each become a question mark.
    r.places = {MakePlace(0, "A\tB\nC", BlockOutcome::ChecksumError, 0, 0)};
    r.places[0].end = 0;
    EXPECT_EQ(LabelsText(r), "0.000000\t0.000000\tA?B?C: checksum hiba\n");
}

}  // namespace
}  // namespace zantor::test
