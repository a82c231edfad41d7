#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <vector>

#include "decoder/conversion_result.h"
#include "decoder/reporting.h"

namespace zantor {

// Homelab character codes to Windows-1250 bytes, same length.
std::string ConvertPrgName(std::string_view name);

// True when a converted name holds a byte no file name may hold (1 to 31 and
// " * / : < > ? \ |).
bool IsRefusedName(std::string_view convertedName);

// The bytes of an HTP file holding blocks in this order, each as on tape: 256 zero bytes,
// A5, name, 0, start address and length (low byte first), data, checksum, end byte.
std::vector<uint8_t> HtpImage(const std::vector<const BlockRead*>& blocks);

struct SavedHtp {
    std::string path;
    bool fallbackName = false;  // the name could not be used: the fallback name was
};

// Writes blocks (read whole, the first one giving time and name) as
// "<time>_<name><suffix>.Htp" in folder, or under the fallback name with its log line.
// Throws IoError when even the fallback fails or a write fails.
SavedHtp SaveHtp(const std::vector<const BlockRead*>& blocks, const std::filesystem::path& folder,
                 uint32_t sampleRate, LogSink& log, std::string_view suffix = {});

}  // namespace zantor
