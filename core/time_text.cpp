#include "core/time_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zantor {

namespace {

// Every intermediate must be rounded to a double: a register with more precision, or a
// fused multiply-add, turns 12789 samples into 289 ms instead of 290.
double Rounded(double value) {
    volatile double stored = value;
    return stored;
}

struct TimeParts {
    int Minutes;
    int Seconds;
    int Milliseconds;
};

TimeParts SplitTime(int32_t samples, uint32_t sampleRate) {
    double t = Rounded(static_cast<double>(samples) / static_cast<double>(sampleRate));
    // A rate of 0 has no time; converting infinity or NaN to int would be undefined.
    if (!std::isfinite(t)) return {0, 0, 0};
    const double hours = std::trunc(Rounded(Rounded(t / 60) / 60));
    t = Rounded(t - Rounded(hours * 3600));
    const double minutes = std::trunc(Rounded(t / 60));
    t = Rounded(t - Rounded(minutes * 60));
    const double seconds = std::trunc(t);
    const double milliseconds = std::trunc(Rounded(Rounded(t - std::trunc(t)) * 1000));
    // The hours go back into the minutes: a tape of 90 minutes must not give the program at
    // 60:00.877 the name of the one at 00:00.877. Below an hour nothing changes.
    return {static_cast<int>(hours) * 60 + static_cast<int>(minutes), static_cast<int>(seconds),
            static_cast<int>(milliseconds)};
}

// "%.2d" pads to two digits and puts a minus sign before them, as negative intervals need.
std::string Format(const char* format, int a, int b, int c) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Length of the UTF-8 character starting at s[0], or 0 when it is not well-formed.
std::size_t Utf8CharLength(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 0;
    if (length == 0 || length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Length of the strftime conversion at s[0] == '%' (flags, width and E/O modifier
// included), or 0 when the text ends before its conversion character.
std::size_t ConversionLength(std::string_view s) {
    std::size_t i = 1;
    while (i < s.size() && std::strchr("_-0^#", s[i]) != nullptr) ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'O')) ++i;
    return i < s.size() ? i + 1 : 0;
}

}  // namespace

std::string PosToFileTime(int32_t samples, uint32_t sampleRate) {
    const TimeParts p = SplitTime(samples, sampleRate);
    return Format("%.2d.%.2d.%.3d", p.Minutes, p.Seconds, p.Milliseconds);
}

std::string PosToLogTime(int32_t samples, uint32_t sampleRate, const std::string& timeSeparator) {
    const TimeParts p = SplitTime(samples, sampleRate);
    return Format("%.2d", p.Minutes, 0, 0) + timeSeparator +
           Format("%.2d.%.3d", p.Seconds, p.Milliseconds, 0) + " (@" + std::to_string(samples) +
           ")";
}

std::string TimeSeparatorOf(std::string_view timeFormat) {
    const std::string none = ":";
    std::size_t pos = 0;
    // Literal text, "%%" included, may stand before the first conversion.
    while (pos < timeFormat.size()) {
        if (timeFormat[pos] != '%') {
            ++pos;
        } else if (timeFormat.substr(pos, 2) == "%%") {
            pos += 2;
        } else {
            break;
        }
    }
    if (pos >= timeFormat.size()) return none;
    const std::size_t conversion = ConversionLength(timeFormat.substr(pos));
    if (conversion == 0) return none;
    pos += conversion;
    if (pos >= timeFormat.size()) return none;
    const std::string_view rest = timeFormat.substr(pos);
    if (rest.substr(0, 2) == "%%") return "%";
    if (rest[0] == '%') return none;
    const std::size_t length = Utf8CharLength(rest);
    return length == 0 ? none : std::string(rest.substr(0, length));
}

std::string LocaleTimeSeparator() {
    locale_t time = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (time == static_cast<locale_t>(nullptr)) return ":";
    std::string separator = TimeSeparatorOf(nl_langinfo_l(T_FMT, time));
    bool readable = true;
    if (static_cast<unsigned char>(separator[0]) >= 0x80) {
        // The format is in the charset of the LC_TIME locale, which need not be UTF-8;
        // the other categories of `time` are "C", so its own CODESET says nothing.
        const char* name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), time);
        locale_t ctype = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
        if (ctype == static_cast<locale_t>(nullptr) ||
            std::strcmp(nl_langinfo_l(CODESET, ctype), "UTF-8") != 0) {
            readable = false;
        }
        if (ctype != static_cast<locale_t>(nullptr)) freelocale(ctype);
    }
    freelocale(time);
    return readable ? separator : std::string(":");
}

std::string TapeTimeText(int64_t samples, uint32_t sampleRate) {
    if (sampleRate == 0) return "--:--.---";
    if (samples < 0) samples = 0;
    // Whole seconds and the rest apart: samples * 1000 could overflow for absurd positions.
    const int64_t seconds = samples / sampleRate;
    const int64_t milliseconds = samples % sampleRate * 1000 / sampleRate;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 % 60;
    char text[64];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds % 60),
                      static_cast<long long>(milliseconds));
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", static_cast<long long>(minutes),
                      static_cast<long long>(seconds % 60), static_cast<long long>(milliseconds));
    }
    return text;
}

}  // namespace zantor
