/*
 * Checks how the program settles on Hungarian or English, from a locale code, from the environment
 * and from the command line. Each test walks a table of inputs and expected results, with nullopt
 * standing for no usable language. The environment is state the whole process shares, so the tests
 * that need it set or clear the locale variables before each question, and the command-line test
 * leans on LC_ALL for its fallback.
 */
#include "core/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zantor {
namespace {

// "hun" must fail: a code counts only when its two letters end the text or a region follows, so a
// bare prefix match would be wrong.
TEST(Language, ParsesCodesWithAndWithoutRegion) {
    const struct {
        const char* text;
        std::optional<Language> lang;
    } cases[] = {
        {"hu", Language::Hungarian}, {"hu_HU.UTF-8", Language::Hungarian},
        {"en", Language::English},   {"en_GB.UTF-8@euro", Language::English},
        {"de_DE", std::nullopt},     {"", std::nullopt},
        {"hun", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLanguage(c.text), c.lang) << c.text;
}

TEST(Language, SystemLanguageFollowsTheLocaleVariablesInOrder) {
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        Language expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, Language::Hungarian},
        {nullptr, nullptr, "hu_HU.UTF-8", Language::Hungarian},
        {nullptr, nullptr, "de_DE.UTF-8", Language::English},
        {nullptr, "en_US.UTF-8", "hu_HU.UTF-8", Language::English},
        {"hu_HU.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Language::Hungarian},
        {"C.UTF-8", nullptr, "en_US.UTF-8", Language::Hungarian},
    };
    for (const auto& c : cases) {
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const char* values[] = {c.all, c.messages, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr) {
                setenv(names[i], values[i], 1);
            } else {
                // Clearing matters as much as setting: a value left by the previous row or the
                // caller's shell would outrank the one under test.
                unsetenv(names[i]);
            }
        }
        EXPECT_EQ(SystemLanguage(), c.expected)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(Language, CommandLineLanguageTakesTheLastLangBeforeTheFiles) {
    setenv("LC_ALL", "en_US.UTF-8", 1);  // the system's, when no --lang is given
    const struct {
        std::vector<const char*> args;
        std::optional<Language> expected;
        const char* bad;
    } cases[] = {
        {{"prog", "a.wav"}, Language::English, ""},
        {{"prog", "--lang", "hu", "a.wav"}, Language::Hungarian, ""},
        {{"prog", "--lang=hu", "--lang=en"}, Language::English, ""},
        {{"prog", "--", "--lang=hu"}, Language::English, ""},  // a file's name
        {{"prog", "--lang", "de"}, std::nullopt, "de"},
        {{"prog", "--lang"}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // A marker that a failed parse must overwrite, even with the empty text a valueless --lang
        // gives.
        std::string bad = "unset";
        const auto language =
            CommandLineLanguage(static_cast<int>(c.args.size()), c.args.data(), bad);
        EXPECT_EQ(language, c.expected) << c.args.size();
        if (!c.expected) EXPECT_EQ(bad, c.bad);
    }
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace zantor
