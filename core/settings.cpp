/*
 * Describes the recognition settings in one table and turns typed text into 32-bit values. Each
 * row ties a member pointer to its texts and limits, so code walking the table can reach the field
 * itself. ReadSettingInt strips blanks and a sign, then takes hex as a bit pattern or decimal as a
 * range-checked number; ReadSettingOr replaces a refusal with the caller's default.
 */
#include "core/settings.h"

#include <limits>

namespace zantor {

namespace {
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
}  // namespace

// The size is fixed here and in the header; with fewer rows than that, the rest would hold null
// member pointers.
const std::array<SettingInfo, 6> kSettings = {{
    {&RecognitionSettings::MostPossibleLoHiLen, "--most-possible-lo-hi-len",
     "Legvalószínűbb lo/hi távolság", "most probable slope length, samples", "MostPossibleLoHiLen",
     kMin, kMax},
    {&RecognitionSettings::NoiseMaxLen, "--noise-max-len", "Zaj mintahossz max",
     "noise spike length limit, samples", "NoiseMaxLen", kMin, kMax},
    {&RecognitionSettings::NoiseMaxDiff, "--noise-max-diff", "Zaj amplitúdó különbség max.",
     "noise spike level limit", "NoiseMaxDiff", kMin, kMax},
    {&RecognitionSettings::MinLoHi, "--min-lo-hi", "Min. lo/hi távolság",
     "shortest valid slope, samples", "MinLoHi", kMin, kMax},
    {&RecognitionSettings::MaxLoHi, "--max-lo-hi", "Max lo/hi távolság",
     "slope length counted as too long, samples", "MaxLoHi", kMin, kMax},
    {&RecognitionSettings::MaxPrgSize, "--max-prg-size", "Max. program méret",
     "program length limit, bytes", "MaxPrgSize", kMin, kMax},
}};

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<int32_t> ReadSettingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view body = text.substr(i);
    // Stops blank text and a lone sign, and makes body[0] below valid.
    if (body.empty()) return std::nullopt;

    std::size_t hexStart = 0;
    if (body[0] == '$' || body[0] == 'x' || body[0] == 'X') {
        hexStart = 1;
    } else if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        hexStart = 2;
    }
    if (hexStart != 0) {
        const std::string_view digits = body.substr(hexStart);
        // Eight digits fill the 32 bits; a ninth would push the first out unnoticed. Leading zeros
        // count too.
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        uint32_t pattern = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            pattern = (pattern << 4) | static_cast<uint32_t>(d);
        }
        // Unsigned wrap-around: "-$80000000" is the lowest int32, "$FFFFFFFF" is -1.
        return static_cast<int32_t>(negative ? 0u - pattern : pattern);
    }

    // The negative side reaches one further: "-2147483648" reads, "2147483648" does not.
    const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
    int64_t value = 0;
    for (char c : body) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value stays below eleven times the limit and no length of
        // text can overflow the 64 bits.
        if (value > limit) return std::nullopt;
    }
    // Negated while still 64 bits wide, where 2147483648 fits.
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t ReadSettingOr(std::string_view text, int32_t defaultValue) {
    return ReadSettingInt(text).value_or(defaultValue);
}

}  // namespace zantor
