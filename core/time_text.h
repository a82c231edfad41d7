#pragma once
// Sample counts as time texts: minutes, seconds and milliseconds. From an hour on the
// minutes go on counting (61.02.877), so no two positions of a tape share a text.

#include <cstdint>
#include <string>
#include <string_view>

namespace zantor {

// "MM.SS.mmm" ("MMM.SS.mmm" from 100 minutes on), for HTP file names. Fractions of a
// millisecond are dropped.
std::string PosToFileTime(int32_t samples, uint32_t sampleRate);

// "MM<sep>SS.mmm (@N)", for log lines.
std::string PosToLogTime(int32_t samples, uint32_t sampleRate, const std::string& timeSeparator);

// A tape position for people (summary, window, labels): "mm:ss.mmm", or "h:mm:ss.mmm" from
// one hour on. Fractions of a millisecond are dropped; negative positions count as 0; a rate
// of 0 gives "--:--.---".
std::string TapeTimeText(int64_t samples, uint32_t sampleRate);

// The time separator of the user's LC_TIME locale; ":" where it names none.
std::string LocaleTimeSeparator();

// The separator named by a strftime time format (UTF-8): the character right after its
// first conversion ("%H:%M:%S" gives ":"); ":" when a conversion or the end follows.
std::string TimeSeparatorOf(std::string_view timeFormat);

}  // namespace zantor
