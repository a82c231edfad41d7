#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_result.h"
#include "core/reporting.h"
#include "output/output_file.h"

namespace zantor {

// Homelab character codes to Windows-1250 bytes, same length.
std::string ConvertPrgName(std::string_view name);

// True when a converted name holds a byte no file name may hold (1 to 31,
// " * / : < > ? \ |, and 81 83 88 90 98, which become control characters).
bool IsRefusedName(std::string_view convertedName);

// The bytes of an HTP file holding blocks (read whole) in this order, each as on tape: 256
// zero bytes, A5, name, 0, start address and length (low byte first), data, checksum, end
// byte.
std::string HtpImage(const std::vector<const BlockRead*>& blocks);

// Saves image as "<timeText>_<converted tapeName><suffix>.Htp" in folder (OutputFile::PlaceNew: a
// file of that name with other content gets a numbered name, one with the same content is
// left as it is). A name the file system cannot hold (a refused byte, too long, characters
// it cannot store) falls back to "<timeText>_original_filename_invalid.Htp"; the fallback
// and a numbered name each get a log line. Throws IoError naming the file for every other
// failure.
PlacedFile WriteHtpFile(const std::filesystem::path& folder, const std::string& timeText,
                        std::string_view tapeName, std::string_view image, LogSink& log,
                        std::string_view suffix = {});

// Blocks as one HTP file through WriteHtpFile, named by the first block's time and name;
// returns where it went.
PlacedFile SaveHtp(const std::vector<const BlockRead*>& blocks, const std::filesystem::path& folder,
                   uint32_t sampleRate, LogSink& log, std::string_view suffix = {});

// Whether SaveDamaged is for the place: a failed block of the tape whose length was read; not
// a header read in noise or inside other data (thousands of them on a noisy tape, some
// promising tens of kilobytes), nor a block read again whole.
bool WorthSalvaging(const Place& place);

// A block no read got whole, as far as its best read (or its vote) got: the bytes it never
// reached are written as 0 and its checksum as the sum of what is written, into
// TIME_NAME_serult.Htp; beside it TIME_NAME_serult.mask lists the unsure bytes
// (place.weakBytes) as ranges of offsets into that file, one "FIRST-LAST" line each,
// inclusive, decimal. Returns both files' paths; the HTP file was left as it was where it
// already held exactly this content (PlacedFile::unchanged). Throws IoError; a new HTP file is
// taken back when its mask cannot be written.
struct SalvagedFiles {
    PlacedFile htp;
    std::string mask;
};
SalvagedFiles SaveDamaged(const Place& place, const std::filesystem::path& folder,
                          uint32_t sampleRate, LogSink& log);

}  // namespace zantor
