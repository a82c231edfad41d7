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
// (counted from 1) and the byte offset where the layout breaks; no file name.
class HtpError : public std::runtime_error {
  public:
    HtpError(const std::string& reason, std::size_t offset);
    std::size_t Offset() const { return offset_; }

  private:
    std::size_t offset_;
};

enum class HtpCheck {
    Full,        // the layout and every block's checksum
    LayoutOnly,  // the layout; a block whose stored checksum is wrong is kept as stored
};

// The blocks of an HTP image, in file order. Throws HtpError when the image is empty, a
// block does not start with zero bytes and A5, the file ends inside a block or (with
// HtpCheck::Full) a checksum differs from the data's.
std::vector<HtpBlock> ReadHtp(std::span<const uint8_t> bytes, HtpCheck check = HtpCheck::Full);
std::vector<HtpBlock> ReadHtp(std::string_view bytes, HtpCheck check = HtpCheck::Full);

// The largest HTP file read. A Homelab's memory is 64 KiB, so one program's blocks hold at
// most that much data between them; even sixteen blocks of the largest length (65535 data
// bytes, a 64-byte name, a 256-byte leader) fit in it.
constexpr uint64_t kMaxHtpBytes = 1 << 20;

// Reads the file and its blocks. Throws IoError (file name and the system's reason) when
// it cannot be read or is not a regular file (a FIFO is not waited for), HtpError when it
// is larger than kMaxHtpBytes or not a valid image.
std::vector<HtpBlock> LoadHtp(const std::filesystem::path& path, HtpCheck check = HtpCheck::Full);

}  // namespace zantor
