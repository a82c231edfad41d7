#include "core/time_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/wav_builder.h"

// glibc's newlocale keeps a copy of LOCPATH that it never frees; the leak sanitizer would
// otherwise fail the locale test of a sanitizer build.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace zantor {
namespace {

constexpr uint32_t kRate = 44100;

TEST(time_text_test, log_time) {
    const struct {
        int32_t samples;
        const char* text;
    } cases[] = {
        {0, "00:00.000 (@0)"},
        {44, "00:00.000 (@44)"},  // 0.998 ms: fractions are dropped, not rounded
        {45, "00:00.001 (@45)"},
        {44100, "00:01.000 (@44100)"},
        {2646000, "01:00.000 (@2646000)"},
        {3689549, "01:23.663 (@3689549)"},
        {158760000 - 1, "59:59.999 (@158759999)"},
        {158760000, "60:00.000 (@158760000)"},  // from an hour on the minutes go on
        {158980500, "60:05.000 (@158980500)"},
        {161532876, "61:02.877 (@161532876)"},
        {264600000, "100:00.000 (@264600000)"},
        {INT32_MAX, "811:35.774 (@2147483647)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PosToLogTime(c.samples, kRate, ":"), c.text);
    }
}

TEST(time_text_test, file_time) {
    const struct {
        int32_t samples;
        const char* text;
    } cases[] = {
        {0, "00.00.000"},
        {44, "00.00.000"},
        {45, "00.00.001"},
        {12789, "00.00.290"},  // 0.29 s; more precision than a double gives 289
        {3689549, "01.23.663"},
        {2646000, "01.00.000"},
        {26460000, "10.00.000"},
        {158760000 - 1, "59.59.999"},
        {158760000, "60.00.000"},
        {158980500, "60.05.000"},
        {161532876, "61.02.877"},
        {264600000, "100.00.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PosToFileTime(c.samples, kRate), c.text) << c.samples;
    }
}

TEST(time_text_test, log_time_uses_given_separator) {
    EXPECT_EQ(PosToLogTime(3689549, kRate, "."), "01.23.663 (@3689549)");
    EXPECT_EQ(PosToLogTime(3689549, kRate, "시"), "01시23.663 (@3689549)");
}

TEST(time_text_test, other_sample_rate) {
    EXPECT_EQ(PosToFileTime(48000 * 75 + 24000, 48000), "01.15.500");
    EXPECT_EQ(PosToFileTime(22050 * 75 + 22049, 22050), "01.15.999");
}

// Intervals may come out negative; each part keeps the sign the arithmetic gives it.
TEST(time_text_test, negative_samples) {
    EXPECT_EQ(PosToFileTime(-45, kRate), "00.00.-001");
    EXPECT_EQ(PosToFileTime(-44, kRate), "00.00.000");
    EXPECT_EQ(PosToLogTime(-44100 * 61, kRate, ":"), "-01:-01.000 (@-2690100)");
    EXPECT_EQ(PosToLogTime(INT32_MIN, kRate, ":"), "-811:-35.-774 (@-2147483648)");
}

TEST(time_text_test, zero_rate_gives_zero_time) {
    EXPECT_EQ(PosToFileTime(1000, 0), "00.00.000");
    EXPECT_EQ(PosToLogTime(0, 0, ":"), "00:00.000 (@0)");
}

TEST(time_text_test, separator_of_time_format) {
    const struct {
        const char* format;
        const char* separator;
    } cases[] = {
        {"%H:%M:%S", ":"},   // C, de_DE ("%T" there)
        {"%H.%M.%S", "."},   // fi_FI
        {"%-H.%M.%S", "."},  // flags, width and modifiers belong to the conversion
        {"%_2H,%M", ","},
        {"%OH:%OM", ":"},
        {"%EH.%M", "."},
        {"%I:%M:%S %p", ":"},
        {"kl. %H.%M", "."},  // text before the first conversion
        {"%%%H.%M", "."},
        {"%H시 %M분 %S초", "시"},  // one whole UTF-8 character
        {"%T", ":"},               // the end follows
        {"%r", ":"},
        {"%H%M%S", ":"},  // a conversion follows
        {"%H%%", "%"},
        {"", ":"},
        {"%", ":"},
        {"%_", ":"},
        {"no conversion", ":"},
        {"%H\xE2\x82", ":"},  // broken UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeSeparatorOf(c.format), c.separator) << c.format;
    }
}

// Points newlocale at locales compiled into a temporary folder, for one test.
class LocaleEnvironment {
  public:
    LocaleEnvironment() { Save("LOCPATH"), Save("LC_ALL"), Save("LC_TIME"), Save("LANG"); }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    // False when the system cannot compile the locale.
    bool Compile(const std::string& source, const std::string& charmap, const std::string& name) {
        const std::string command = "localedef -i " + source + " -f " + charmap + " '" +
                                    (dir_ / name).string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    void Use(const std::string& name) {
        setenv("LOCPATH", dir_.path().c_str(), 1);
        unsetenv("LC_ALL");
        unsetenv("LANG");
        setenv("LC_TIME", name.c_str(), 1);
    }

  private:
    void Save(const std::string& name) {
        const char* value = getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    test::TempDir dir_;
};

TEST(time_text_test, locale_separator) {
    LocaleEnvironment env;
    if (!env.Compile("fi_FI", "ISO-8859-1", "fi_FI.ISO-8859-1") ||
        !env.Compile("ko_KR", "UTF-8", "ko_KR.UTF-8") ||
        !env.Compile("ko_KR", "EUC-KR", "ko_KR.EUC-KR")) {
        GTEST_SKIP() << "localedef cannot compile the test locales";
    }
    env.Use("fi_FI.ISO-8859-1");  // an ASCII separator needs no UTF-8
    EXPECT_EQ(LocaleTimeSeparator(), ".");
    env.Use("ko_KR.UTF-8");
    EXPECT_EQ(LocaleTimeSeparator(), "시");
    env.Use("ko_KR.EUC-KR");  // not UTF-8: unusable as it stands
    EXPECT_EQ(LocaleTimeSeparator(), ":");
    env.Use("C");
    EXPECT_EQ(LocaleTimeSeparator(), ":");
    env.Use("xx_NONE.UTF-8");  // no such locale
    EXPECT_EQ(LocaleTimeSeparator(), ":");
}

}  // namespace
}  // namespace zantor
