#pragma once
// The one conversion between Windows-1250 bytes (the log, program names) and UTF-8
// (everything the program shows and the Linux file names).

#include <string>
#include <string_view>

namespace zantor {

// Every byte maps to one code point; the five bytes Windows-1250 leaves undefined
// (0x81 0x83 0x88 0x90 0x98) map to the code points of the same value.
std::string Win1250ToUtf8(std::string_view bytes);

// The inverse. A code point with no Windows-1250 byte, or invalid UTF-8, becomes '?'.
std::string Utf8ToWin1250(std::string_view utf8);

// True when text is well-formed UTF-8 (a file name on Linux may be any bytes).
bool IsUtf8(std::string_view text);

}  // namespace zantor
