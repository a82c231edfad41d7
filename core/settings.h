#pragma once
// The six recognition settings and the one text-to-integer rule that the window's
// fields and the command line's options share.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/cancel_token.h"
#include "core/language.h"

namespace zantor {

// Read at the start of every conversion; never range-checked (zero and negative values
// are used as they are).
struct RecognitionSettings {
    int32_t MostPossibleLoHiLen = 25;  // samples
    int32_t NoiseMaxLen = 5;           // samples
    int32_t NoiseMaxDiff = 4;          // sample levels
    int32_t MinLoHi = 7;               // samples
    int32_t MaxLoHi = 90;              // samples
    int32_t MaxPrgSize = 49152;        // bytes
};

// One recognition setting as every front end shows it: the command line's option and help,
// the window's field label, the JSON report's key. The default is the field's initial value
// in RecognitionSettings; the limits are the whole 32-bit range because the classic rules
// take any value as it is.
struct SettingInfo {
    int32_t RecognitionSettings::*field;
    std::string_view option;     // "--noise-max-len"
    std::string_view label;      // the window's field label (Hungarian, UTF-8)
    std::string_view help;       // the command line's --help line (English)
    std::string_view reportKey;  // the JSON report's key
    int32_t min;
    int32_t max;

    int32_t Default() const { return RecognitionSettings{}.*field; }
};

// The six settings in the order the window and --help list them.
extern const std::array<SettingInfo, 6> kSettings;

// Options beyond the six settings; not shown in the settings group's numeric fields.
struct ConversionOptions {
    // Run the noise-tolerant pulse decoder after the 66 sweeps.
    bool NoiseTolerant = true;
    // Also write the log as NAMElog.txt beside it: UTF-8, LF line ends, no control
    // characters; the classic log is written as always.
    bool LogUtf8 = false;
    // A block no decoder read whole and no vote gave is written anyway, as
    // TIME_NAME_serult.Htp with TIME_NAME_serult.mask listing its unsure bytes; never
    // counted as saved. Only with NoiseTolerant.
    bool KeepDamaged = false;
    // The language of the status texts; the log stays Hungarian.
    Language StatusLanguage = Language::Hungarian;
    // Once set, the run stops within a fraction of a second by throwing Cancelled out of
    // the stage under way. Not owned; null: never.
    const CancelToken* cancel = nullptr;
};

// Whole text as a signed 32-bit integer: optional leading blanks, optional sign, then
// decimal digits, or hex digits after "$", "x", "X", "0x", "0X" (at most eight, taken as a
// 32-bit pattern). Nothing may follow. nullopt when the text does not read.
std::optional<int32_t> ReadSettingInt(std::string_view text);

// ReadSettingInt, or the default when the text does not read (the window's rule).
int32_t ReadSettingOr(std::string_view text, int32_t defaultValue);

}  // namespace zantor
