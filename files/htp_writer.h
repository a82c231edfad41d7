#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "decoder/prg_info.h"
#include "decoder/reporting.h"

namespace zantor {

// Homelab character codes to Windows-1250 bytes, same length.
std::string ConvertPrgName(std::string_view name);

// True when a converted name holds a byte no file name may hold (1 to 31 and
// " * / : < > ? \ |).
bool IsRefusedName(std::string_view convertedName);

// Writes the block of prg as "<time>_<name>.Htp" in folder, or under the fallback name
// with its log line. Throws IoError when even the fallback fails or a write fails.
void SaveHtp(const TPrgInfo& prg, const std::filesystem::path& folder, uint32_t sampleRate,
             LogSink& log);

}  // namespace zantor
