#pragma once
// Reading HTP tape images.
//
// An HTP file is one or more blocks in a row, each laid out as on tape: zero bytes (any
// count, none included), the sync byte A5, the name bytes, 0, the start address and the
// length (low byte first), the data, the checksum (sum of the data bytes modulo 256) and
// the end byte. An end byte other than 0 tells a loader that another block follows; the
// reader takes the blocks as they are and does not hold the end bytes to that.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.h"

namespace zantor {

struct HtpBlock {
    int leaderZeroBytes = 0;    // zero bytes before the sync byte
    std::string name;           // raw Homelab bytes, no 0 byte inside
    uint16_t start = 0;         // load address
    std::vector<uint8_t> data;  // its size is the block length
    uint8_t checksum = 0;       // as stored
    uint8_t endByte = 0;
    std::size_t offset = 0;  // file offset of the block's first leader byte

    bool operator==(const HtpBlock&) const = default;
};

// The same block wherever it stands: name, start, data, checksum and end byte equal; the
// leader and the offset may differ.
bool SameBlock(const HtpBlock& a, const HtpBlock& b);

// Sum of the bytes modulo 256.
uint8_t DataChecksum(std::span<const uint8_t> data);

// A file that is not a valid HTP image. what() is the reason, in English, with the block
// (counted from 1) and the byte offset where the layout breaks; no file name. Reason() gives
// it in either language.
class HtpError : public std::runtime_error {
  public:
    HtpError(const std::string& reason, const std::string& reasonHu, std::size_t offset);
    std::size_t Offset() const { return offset_; }
    std::string Reason(Language language) const;

  private:
    std::string reasonHu_;
    std::size_t offset_;
};

// Something a reader let pass that a Homelab's loader would not meet in a file it saved.
struct HtpWarning {
    enum class Kind : uint8_t {
        // The file ends right after the last block's data, as some cross-development tools
        // write it: the checksum is computed and the end byte taken as 0.
        NoChecksumNoEndByte,
    };
    Kind kind = Kind::NoChecksumNoEndByte;
    int block = 0;  // counted from 1
    std::size_t offset = 0;
    bool operator==(const HtpWarning&) const = default;
};

// The warning: block, offset and what was done.
std::string HtpWarningText(const HtpWarning& warning, Language language = Language::English);

enum class HtpCheck {
    Full,        // the layout and every block's checksum
    LayoutOnly,  // the layout; a block whose stored checksum is wrong is kept as stored
};

// The blocks of an HTP image, in file order. Throws HtpError when the image is empty, a
// block does not start with zero bytes and A5, the file ends inside a block or (with
// HtpCheck::Full) a checksum differs from the data's. Given warnings, a file that ends right
// after the last block's data is read with a warning there instead of refused.
std::vector<HtpBlock> ReadHtp(std::span<const uint8_t> bytes, HtpCheck check = HtpCheck::Full,
                              std::vector<HtpWarning>* warnings = nullptr);
std::vector<HtpBlock> ReadHtp(std::string_view bytes, HtpCheck check = HtpCheck::Full,
                              std::vector<HtpWarning>* warnings = nullptr);

// The largest HTP file read. A Homelab's memory is 64 KiB, so one program's blocks hold at
// most that much data between them; even sixteen blocks of the largest length (65535 data
// bytes, a 64-byte name, a 256-byte leader) fit in it.
constexpr uint64_t kMaxHtpBytes = 1 << 20;

// Reads the file and its blocks. Throws IoError (file name and the system's reason) when
// it cannot be read or is not a regular file (a FIFO is not waited for), HtpError when it
// is larger than kMaxHtpBytes or not a valid image. Given warnings, a file that ends right
// after the last block's data is read with a warning there instead of refused.
std::vector<HtpBlock> LoadHtp(const std::filesystem::path& path, HtpCheck check = HtpCheck::Full,
                              std::vector<HtpWarning>* warnings = nullptr);

}  // namespace zantor
