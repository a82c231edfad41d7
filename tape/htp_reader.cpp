/*
 * Parses HTP tape images into blocks, from a file or from bytes in memory. LoadHtp opens and reads
 * the whole file under a size limit, then hands the bytes to ReadHtp, which runs a Reader once
 * over them. The Reader moves one shared position forward through leader, name, header, data,
 * checksum and end byte, and the block counter beside it supplies the numbers for errors and
 * warnings. The first layout error throws, so callers get either all blocks or none.
 */
#include "tape/htp_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/io_error.h"
#include "input/regular_file.h"

namespace zantor {

namespace {

std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Walks one image; every refusal names the block and the offset where it happened.
class Reader {
  public:
    Reader(std::span<const uint8_t> bytes, std::vector<HtpWarning>* warnings)
        : bytes_(bytes), warnings_(warnings) {}

    // An empty image is refused here, because the loop would otherwise return an empty list as
    // success. Each Block call consumes at least one byte or throws, so the loop ends.
    std::vector<HtpBlock> Blocks(HtpCheck check) {
        if (bytes_.empty()) throw HtpError("the file is empty", "a fájl üres", 0);
        std::vector<HtpBlock> blocks;
        while (pos_ < bytes_.size()) {
            // Counted before parsing, so that Fail and the warning name the block being read.
            ++block_;
            blocks.push_back(Block(check));
        }
        return blocks;
    }

  private:
    HtpBlock Block(HtpCheck check) {
        HtpBlock b;
        b.offset = pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] == 0) ++pos_;
        b.leaderZeroBytes = static_cast<int>(pos_ - b.offset);
        if (pos_ == bytes_.size()) {
            // Blocks calls in only with bytes left, so reaching the end here means at least one
            // zero was read. In the first block the file is then all zeros; later these are
            // trailing zeros, which are refused rather than dropped.
            if (block_ == 1) {
                Fail("the file holds only zero bytes, no sync byte A5",
                     "a fájlban csak 0 bájtok vannak, A5 szinkronbájt nincs", pos_);
            }
            Fail("zero bytes after the last block without a sync byte A5",
                 "az utolsó blokk után 0 bájtok, A5 szinkronbájt nélkül", pos_);
        }
        if (bytes_[pos_] != 0xA5) {
            Fail(
                "byte " + Hex(bytes_[pos_], 2) + " instead of the sync byte A5 after the leader",
                "a vezetőjel után " + Hex(bytes_[pos_], 2) + " bájt áll az A5 szinkronbájt helyett",
                pos_);
        }
        ++pos_;
        // The name runs to the first 0, so an A5 inside it is kept and a 0 right after the sync
        // byte gives an empty name.
        const std::size_t nameAt = pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] != 0) ++pos_;
        if (pos_ == bytes_.size()) {
            Fail("the name has no closing 0 byte", "a nevet nem zárja 0 bájt", nameAt);
        }
        b.name.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(nameAt),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(pos_));
        ++pos_;
        // Subtracting from the size cannot wrap, since pos_ never passes the end. The four bytes
        // checked here are what the two Word calls below consume.
        if (bytes_.size() - pos_ < 4)
            Fail("the file ends inside the start address and length",
                 "a fájl a kezdőcím és a hossz közben véget ér", pos_);
        b.start = Word();
        const uint16_t length = Word();
        if (bytes_.size() - pos_ < length) {
            const std::string follow = std::to_string(bytes_.size() - pos_);
            Fail(
                "the length is " + std::to_string(length) + " bytes but only " + follow + " follow",
                "a hossz " + std::to_string(length) + " bájt, de csak " + follow + " következik",
                pos_);
        }
        b.data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + length));
        pos_ += length;
        // Without a warnings list the same ending falls through to the refusal below. The computed
        // checksum makes the block look like one whose sum was stored correctly, and the loop in
        // Blocks then ends because nothing is left.
        if (pos_ == bytes_.size() && warnings_) {
            warnings_->push_back({HtpWarning::Kind::NoChecksumNoEndByte, block_, pos_});
            b.checksum = DataChecksum(b.data);
            b.endByte = 0;
            return b;
        }
        if (pos_ == bytes_.size()) {
            Fail("the file ends before the checksum", "a fájl az ellenőrző összeg előtt véget ér",
                 pos_);
        }
        b.checksum = bytes_[pos_];
        if (check == HtpCheck::Full && b.checksum != DataChecksum(b.data)) {
            const std::string stored = Hex(b.checksum, 2);
            const std::string sum = Hex(DataChecksum(b.data), 2);
            Fail("the checksum is " + stored + " but the data sum to " + sum,
                 "az ellenőrző összeg " + stored + ", de az adatok összege " + sum, pos_);
        }
        ++pos_;
        if (pos_ == bytes_.size()) {
            Fail("the file ends before the end byte", "a fájl a záró bájt előtt véget ér", pos_);
        }
        b.endByte = bytes_[pos_++];
        return b;
    }

    // Reads low byte first, so 00 40 gives 4000 hex. It does no bounds check: the caller must have
    // made sure that two bytes remain.
    uint16_t Word() {
        auto lo = bytes_[pos_];
        auto hi = bytes_[pos_ + 1];
        pos_ += 2;
        return static_cast<uint16_t>(lo | (hi << 8));
    }

    // The offset is passed in because an error may point back to an earlier place than pos_, such
    // as the first byte of an unclosed name.
    [[noreturn]] void Fail(const std::string& what, const std::string& whatHu,
                           std::size_t at) const {
        const std::string block = std::to_string(block_);
        const std::string byte = std::to_string(at);
        throw HtpError("block " + block + ", byte " + byte + ": " + what,
                       block + ". blokk, " + byte + ". bájt: " + whatHu, at);
    }

    std::span<const uint8_t> bytes_;
    std::vector<HtpWarning>* warnings_;
    std::size_t pos_ = 0;
    int block_ = 0;
};

}  // namespace

// The sum may wrap at 32 bits without harm, as 2 to the 32 is a multiple of 256. FF and 02 add up
// to 101 hex and give 01.
uint8_t DataChecksum(std::span<const uint8_t> data) {
    unsigned sum = 0;
    for (uint8_t b : data) sum += b;
    return static_cast<uint8_t>(sum & 0xFF);
}

bool SameBlock(const HtpBlock& a, const HtpBlock& b) {
    return a.name == b.name && a.start == b.start && a.data == b.data && a.checksum == b.checksum &&
           a.endByte == b.endByte;
}

HtpError::HtpError(const std::string& reason, const std::string& reasonHu, std::size_t offset)
    : std::runtime_error(reason), reasonHu_(reasonHu), offset_(offset) {}

std::string HtpError::Reason(Language language) const {
    return language == Language::Hungarian ? reasonHu_ : what();
}

std::string HtpWarningText(const HtpWarning& warning, Language language) {
    const std::string block = std::to_string(warning.block);
    const std::string byte = std::to_string(warning.offset);
    if (language == Language::Hungarian) {
        return block + ". blokk, " + byte +
               ". bájt: a fájl az adatok után véget ér, ellenőrző "
               "összeg és záró bájt nélkül; az ellenőrző összeget kiszámoltam, a záró bájtot 0-nak "
               "vettem";
    }
    return "block " + block + ", byte " + byte +
           ": the file ends after the data, without checksum and end byte; the checksum is "
           "computed and the end byte taken as 0";
}

std::vector<HtpBlock> ReadHtp(std::span<const uint8_t> bytes, HtpCheck check,
                              std::vector<HtpWarning>* warnings) {
    return Reader(bytes, warnings).Blocks(check);
}

std::vector<HtpBlock> ReadHtp(std::string_view bytes, HtpCheck check,
                              std::vector<HtpWarning>* warnings) {
    return ReadHtp(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), check,
                   warnings);
}

std::vector<HtpBlock> LoadHtp(const std::filesystem::path& path, HtpCheck check,
                              std::vector<HtpWarning>* warnings) {
    // A FIFO or device is refused at once instead of waiting for a writer.
    int fd = -1;
    try {
        fd = OpenRegularFile(path.string());
    } catch (const NotRegularFile&) {
        throw IoError(path.string(), "not a regular file");
    }
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asking the open descriptor gives the size of the file being read, even if the path is
    // replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw IoError(path.string(), errno);
    const auto tooLarge = [&](uint64_t size) {
        return HtpError("the file is " + std::to_string(size) +
                            " bytes long, more than any Homelab program takes (" +
                            std::to_string(kMaxHtpBytes) + ")",
                        "a fájl " + std::to_string(size) +
                            " bájt hosszú, több, mint bármely Homelab program (" +
                            std::to_string(kMaxHtpBytes) + ")",
                        0);
    };
    if (static_cast<uint64_t>(st.st_size) > kMaxHtpBytes) throw tooLarge(st.st_size);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data arrived, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw IoError(path.string(), errno);
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // The size from fstat may be out of date by now, so the limit is checked after each chunk
        // too; at most one chunk is held beyond it.
        if (bytes.size() > kMaxHtpBytes) throw tooLarge(bytes.size());  // it grew meanwhile
    }
    return ReadHtp(bytes, check, warnings);
}

}  // namespace zantor
