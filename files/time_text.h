#pragma once
// Sample counts as time texts: minutes, seconds and milliseconds (hours are dropped).

#include <cstdint>
#include <string>

namespace zantor {

// "MM.SS.mmm", for HTP file names. Fractions of a millisecond are dropped.
std::string PosToFileTime(int32_t samples, uint32_t sampleRate);

// "MM<sep>SS.mmm (@N)", for log lines.
std::string PosToLogTime(int32_t samples, uint32_t sampleRate, const std::string& timeSeparator);

// The time separator of the user's LC_TIME locale; ":" where it names none.
std::string LocaleTimeSeparator();

}  // namespace zantor
