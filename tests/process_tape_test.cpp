/*
 * Runs whole conversions through Harness on made-up samples and checks the Hungarian log lines and
 * status texts they report, mostly as exact lists in order. A test builds its samples, calls Run
 * and then reads what the harness collected. Adding, dropping or rewording a processing step
 * therefore means changing the lists here.
 */
#include <gtest/gtest.h>

#include "support/conversion_harness.h"

namespace zantor::test {
namespace {

// Shared by the one-sample and the empty run, which differ only in the count at index 2. A line
// inserted above that one shifts the index used by the empty test.
const std::vector<std::string> kOneSampleLog = {
    "Feldolgozás indul.",
    "Szakaszok detektálása",
    "2 szakasz regisztrálva",
    "Monoton növekvő szakaszok egyesítése",
    "0 darab szakasz",
    "Vízszintes jel szakaszok szétosztása",
    "Vízszintes jel szakaszok megszüntetése",
    "0 darab szakasz",
    "Azonosan irányba növekvő szomszédos szakaszok egyesítése",
    "0 darab szakasz",
    "Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. 1. menet",
    "0 tüske eltávolítva",
    "Programok detektálása indul",
};

TEST(process_tape_test, one_sample_run) {
    Harness h({128});
    h.Run();
    EXPECT_EQ(h.log.lines, kOneSampleLog);

    std::vector<std::string> statuses = {
        "Szakaszok detektálása",
        "Monoton növekvő szakaszok egyesítése",
        "Vízszintes jel szakaszok szétosztása",
        "Vízszintes jel szakaszok megszüntetése",
        "Azonosan irányba növekvő szomszédos szakaszok egyesítése",
        "Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. 1. menet"};
    // The sweeps run 3 modes by 11 steps by 2 polarities, 66 texts. Polarity changes fastest and
    // is printed first: 0/0/0, 1/0/0, 0/1/0 and so on.
    for (int mode = 0; mode <= 2; ++mode) {
        for (int step = 0; step <= 10; ++step) {
            for (int polarity = 0; polarity <= 1; ++polarity) {
                statuses.push_back("Programok kivonatolása " + std::to_string(polarity) + "/" +
                                   std::to_string(step) + "/" + std::to_string(mode));
            }
        }
    }
    statuses.push_back("Kész!");
    EXPECT_EQ(h.status.texts, statuses);
    EXPECT_EQ(h.status.pumps, 1);
    // The fused run's list is its own until it ends; the stepwise run's arrays are kept.
    Harness stepwise({128});
    stepwise.RunStepwise();
    EXPECT_FALSE(stepwise.stepwise->HoldsSegments()) << "arrays released";
}

TEST(process_tape_test, empty_recording_runs_to_the_end) {
    Harness h(std::vector<uint8_t>{});
    h.Run();
    std::vector<std::string> expected = kOneSampleLog;
    expected[2] = "0 szakasz regisztrálva";
    EXPECT_EQ(h.log.lines, expected);
    EXPECT_EQ(h.status.texts.back(), "Kész!");
}

// Pass headers and their counts, in order.
std::vector<std::pair<std::string, std::string>> NoisePasses(const std::vector<std::string>& log) {
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t k = 0; k < log.size(); ++k) {
        // rfind with position 0 is a starts-with test. A header on the very last line is paired
        // with an empty string instead of reading past the end.
        if (log[k].rfind("Zaj (rövid", 0) == 0) {
            out.emplace_back(log[k], k + 1 < log.size() ? log[k + 1] : "");
        }
    }
    return out;
}

TEST(process_tape_test, noise_passes_run_until_one_removes_nothing) {
    // A pass leaves only records that passed the spike test, so after a pass that removed
    // spikes the next one finds none.
    std::vector<uint8_t> noisy;
    // A fixed seed gives the same noise on every run. Unsigned arithmetic wraps by definition, and
    // the samples stay between 125 and 131.
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245 + 12345;
        noisy.push_back(static_cast<uint8_t>(128 + ((x >> 16) % 7) - 3));
    }
    std::vector<uint8_t> smooth;
    // A triangle wave: up from 60 to 216, then down from 220 to 64, in steps of 4 even at the
    // turns, so it holds no spikes.
    for (int i = 0; i < 5000; ++i)
        smooth.push_back(
            static_cast<uint8_t>(i % 80 < 40 ? 60 + 4 * (i % 40) : 220 - 4 * (i % 40)));

    Harness a(noisy);
    a.Run();
    auto passes = NoisePasses(a.log.lines);
    // An ASSERT, because both passes are indexed below.
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].first,
              "Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. 1. menet");
    EXPECT_NE(passes[0].second, "0 tüske eltávolítva");
    EXPECT_EQ(passes[1].first,
              "Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. 2. menet");
    EXPECT_EQ(passes[1].second, "0 tüske eltávolítva");

    Harness b(smooth);
    b.Run();
    passes = NoisePasses(b.log.lines);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].second, "0 tüske eltávolítva");
}

TEST(process_tape_test, converting_twice_writes_the_same_lines) {
    std::vector<uint8_t> samples;
    // A repeating pattern with values from 60 to 160.
    for (int i = 0; i < 20000; ++i) samples.push_back(static_cast<uint8_t>((i * 37 % 101) + 60));
    Harness h(samples);
    h.Run();
    std::vector<std::string> first = h.log.lines;
    // The log is emptied so that it holds the second run alone. The same harness is used again, so
    // state left over from the first run would show as a difference.
    h.log.lines.clear();
    h.Run();
    EXPECT_EQ(h.log.lines, first);
}

}  // namespace
}  // namespace zantor::test
