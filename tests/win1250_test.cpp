/*
 * Checks the conversion between Windows-1250 bytes and UTF-8 in both directions, together with
 * IsUtf8. A round trip alone would let two matching mistakes cancel out, so fixed tables, a
 * Hungarian sentence and iconv pin the actual characters. The last test covers text that has no
 * Windows-1250 byte or is not valid UTF-8.
 */
#include "core/win1250.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace zantor {
namespace {

// The count constructor keeps byte 0 as a string of length one.
std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

// Bytes without a character in the code page. The converters pair each with the code point of the
// same number, 0x81 with U+0081, so they still round-trip.
bool IsUndefined(int b) { return b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98; }

TEST(win1250_test, every_byte_round_trips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += Byte(b);
        EXPECT_EQ(Utf8ToWin1250(Win1250ToUtf8(Byte(b))), Byte(b)) << "byte " << b;
    }
    // The joined string starts with a zero byte, so a conversion that stopped there would fail
    // here.
    EXPECT_EQ(Utf8ToWin1250(Win1250ToUtf8(all)), all);
}

TEST(win1250_test, known_bytes) {
    const struct {
        int byte;
        std::string utf8;
    } cases[] = {
        {0x00, std::string(1, '\0')},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "€"},
        {0x8A, "Š"},
        {0x9A, "š"},
        {0xC1, "Á"},
        {0xE1, "á"},
        {0xC9, "É"},
        {0xE9, "é"},
        {0xD5, "Ő"},
        {0xF5, "ő"},
        {0xDB, "Ű"},
        {0xFB, "ű"},
        {0xD6, "Ö"},
        {0xFC, "ü"},
        {0xA0, "\u00A0"},
        {0xFF, "˙"},
        {0x81, "\u0081"},
        {0x83, "\u0083"},
        {0x88, "\u0088"},
        {0x90, "\u0090"},
        {0x98, "\u0098"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Win1250ToUtf8(Byte(c.byte)), c.utf8) << "byte " << c.byte;
        EXPECT_EQ(Utf8ToWin1250(c.utf8), Byte(c.byte)) << "byte " << c.byte;
    }
}

TEST(win1250_test, hungarian_text) {
    const std::string utf8 = "Árvíztűrő tükörfúrógép ŐŰ";
    const std::string bytes = "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p \xD5\xDB";
    EXPECT_EQ(Utf8ToWin1250(utf8), bytes);
    EXPECT_EQ(Win1250ToUtf8(bytes), utf8);
}

// The system's own converter is an independent reading of the same code page.
TEST(win1250_test, agrees_with_iconv) {
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP1250 converter";
    for (int b = 0x80; b < 256; ++b) {
        // iconv may reject these, and known_bytes already fixes their mapping.
        if (IsUndefined(b)) continue;
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1))
            << "byte " << b;
        // iconv moves outPtr past what it wrote, so the range holds just that character: three
        // bytes for 0x80, the euro sign.
        EXPECT_EQ(Win1250ToUtf8(Byte(b)), std::string(out, outPtr)) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(win1250_test, unmappable_or_invalid_gives_question_mark) {
    const struct {
        std::string utf8;
        std::string bytes;
        bool wellFormed = false;  // IsUtf8
    } cases[] = {
        {"日本", "??", true},  // no Windows-1250 byte
        {"ä→ö", "\xE4?\xF6", true},
        {"\xF0\x9F\x98\x80", "?", true},  // one code point outside the plane, one '?'
        {"a\xFF"
         "b",
         "a?b"},            // never a UTF-8 byte
        {"\xC3", "?"},      // cut short at the end
        {"\xE2\x82", "?"},  // "€" cut short
        {"\xE2\x82"
         "x",
         "?x"},  // cut short before ASCII
        {"\xC3(", "?("},
        {"\xA1", "?"},                 // lone continuation byte
        {"\xC0\xAF", "??"},            // overlong "/"
        {"\xE0\x80\xAF", "???"},       // overlong "/"
        {"\xED\xA0\x80", "???"},       // surrogate
        {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
        {"\xC2\x80", "?", true},       // U+0080: Windows-1250 has no byte for it
        {"\xC2\x81", "\x81", true},    // U+0081 stands for the undefined byte
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWin1250(c.utf8), c.bytes) << "input of " << c.utf8.size() << " bytes";
        // Checked separately, since well-formed text such as U+0080 can also convert to '?'.
        EXPECT_EQ(IsUtf8(c.utf8), c.wellFormed) << "input of " << c.utf8.size() << " bytes";
    }
}

}  // namespace
}  // namespace zantor
