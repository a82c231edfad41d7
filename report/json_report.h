#pragma once
// The machine-readable report of one recording's conversion (NAME.json). Its fields are
// described in the README; they are only ever added to, never renamed or retyped.

#include <string>

#include "core/conversion_result.h"

namespace zantor {

// The report as UTF-8 JSON text, ended by a newline. Texts that are not valid UTF-8 (a file
// name on Linux may be any bytes) get U+FFFD in place of their bad bytes; a path among them
// keeps its bytes in hex beside it (file_bytes, null for a UTF-8 path).
std::string JsonReportText(const ConversionResult& result);

}  // namespace zantor
