/*
 * Pins which texts ReadSettingInt accepts as a 32-bit number and when ReadSettingOr uses the
 * default instead. Accepted text is leading blanks, at most one sign, an optional hex prefix, then
 * digits up to the very end.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace zantor {
namespace {

TEST(settings_test, read_setting_int) {
    const std::optional<int32_t> none;
    // Hex takes up to eight digits as a 32-bit pattern, and the sign is applied afterwards:
    // $FFFFFFFF is -1, so -$FFFFFFFF is 1. Leading zeros count towards the eight. Decimal is
    // checked against the signed range instead. The last text has an explicit length to keep its
    // zero byte, and its literal is split so that the 5 doesn't join the octal escape.
    const struct {
        std::string_view text;
        std::optional<int32_t> value;
    } cases[] = {
        {"25", 25},
        {"0", 0},
        {"-3", -3},
        {"  25", 25},
        {"+25", 25},
        {"007", 7},
        {"$19", 25},
        {"x19", 25},
        {"X19", 25},
        {"0x19", 25},
        {"0X19", 25},
        {"$ff", 255},
        {"$Ff", 255},
        {"-$19", -25},
        {"  -0x19", -25},
        {"+x19", 25},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"$00000019", 25},
        {"", none},
        {"   ", none},
        {"abc", none},
        {"25 ", none},  // nothing may follow, not even a blank
        {"25.0", none},
        {"2.5", none},
        {"2147483648", none},
        {"-2147483649", none},
        {"99999999999999999999", none},
        {"$100000000", none},  // nine hex digits
        {"$000000019", none},
        {"0x", none},
        {"$", none},
        {"x", none},
        {"- 3", none},
        {"+", none},
        {"-", none},
        {"+-3", none},
        {"--3", none},
        {"\t25", none},
        {"$1G", none},
        {"0x-1", none},
        {"$+1", none},
        {"0$19", none},
        {"19h", none},
        {std::string_view("2\0"
                          "5",
                          3),
         none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadSettingInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(settings_test, read_setting_or_falls_back_to_default) {
    EXPECT_EQ(ReadSettingOr("", 25), 25);
    EXPECT_EQ(ReadSettingOr("25 ", 90), 90);
    EXPECT_EQ(ReadSettingOr("-3", 7), -3);  // no range check
    // Zero is a valid value, so it doesn't bring in the default.
    EXPECT_EQ(ReadSettingOr("0", 49152), 0);
    EXPECT_EQ(ReadSettingOr("$19", 5), 25);
}

}  // namespace
}  // namespace zantor
