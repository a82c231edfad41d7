/*
 * Turns decoded tape blocks into the bytes of an HTP file and saves them in a folder. SaveHtp
 * drives the work: it builds the name from the first block's position and converted name, creates
 * the file under that name or a fixed fallback, then assembles the image and writes it through the
 * OutFile that opened. A first name that fails costs a log line, while a failed fallback, write or
 * close ends in IoError.
 */
#include "files/htp_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "files/io_error.h"
#include "files/time_text.h"
#include "files/win1250.h"

namespace zantor {

namespace {

// Starts as the identity, so a code without an entry below passes unchanged: 65 stays 65, while 64
// becomes 193.
constexpr std::array<uint8_t, 256> MakeNameTable() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    t[64] = 193;   // Á
    t[91] = 201;   // É
    t[92] = 214;   // Ö
    t[93] = 220;   // Ü
    t[95] = 211;   // Ó
    t[123] = 233;  // é
    t[124] = 246;  // ö
    t[125] = 252;  // ü
    t[126] = 243;  // ó
    t[127] = 225;  // á
    t[149] = 218;  // Ú
    t[157] = 219;  // Ű
    t[169] = 237;  // í
    t[181] = 250;  // ú
    t[188] = 245;  // ő
    t[189] = 251;  // ű
    return t;
}
constexpr std::array<uint8_t, 256> kNameTable = MakeNameTable();

// An open HTP file; closes on destruction so an error leaves no descriptor behind.
class OutFile {
public:
    explicit OutFile(std::string path) : path_(std::move(path)) {}
    ~OutFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // An existing file of the same name is emptied. On false, errno still holds the reason from
    // open.
    bool Create() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    void Write(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            // The system may take part of the data: if 600 of 1000 bytes go out, p moves on by 600
            // and the loop offers the other 400.
            ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw IoError(path_, n < 0 ? errno : ENOSPC);
            p += n;
            size -= static_cast<size_t>(n);
        }
    }
    void Close() {
        int fd = fd_;
        // Cleared before the close, so that the destructor does not close the same number again
        // when this throws.
        fd_ = -1;
        if (::close(fd) != 0) throw IoError(path_, errno);
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

std::string ConvertPrgName(std::string_view name) {
    std::string out(name);
    // Without the cast to unsigned, a code above 127 could be a negative index where char is
    // signed.
    for (char& c : out) c = static_cast<char>(kNameTable[static_cast<uint8_t>(c)]);
    return out;
}

bool IsRefusedName(std::string_view convertedName) {
    for (char ch : convertedName) {
        auto c = static_cast<uint8_t>(ch);
        if ((c >= 1 && c <= 31) || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' ||
            c == '>' || c == '?' || c == '\\' || c == '|') {
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> HtpImage(const std::vector<const BlockRead*>& blocks) {
    std::vector<uint8_t> image;
    for (const BlockRead* b : blocks) {
        image.insert(image.end(), 256, 0);
        image.push_back(0xA5);
        image.insert(image.end(), b->name.begin(), b->name.end());
        image.push_back(0);
        // Low byte first: a start of 0x4016 is stored as 16, 40.
        image.push_back(static_cast<uint8_t>(b->start & 0xFF));
        image.push_back(static_cast<uint8_t>(b->start >> 8));
        image.push_back(static_cast<uint8_t>(b->length & 0xFF));
        image.push_back(static_cast<uint8_t>(b->length >> 8));
        // The block's data must hold at least length bytes; anything after them is left out.
        image.insert(image.end(), b->data.begin(), b->data.begin() + b->length);
        image.push_back(b->checksumComputed);
        image.push_back(b->endByte);
    }
    return image;
}

SavedHtp SaveHtp(const std::vector<const BlockRead*>& blocks, const std::filesystem::path& folder,
                 uint32_t sampleRate, LogSink& log, std::string_view suffix) {
    // Needs at least one block, since front() of an empty vector is undefined.
    const BlockRead& first = *blocks.front();
    const std::string time =
        PosToFileTime(static_cast<int32_t>(first.position), sampleRate);
    const std::string converted = ConvertPrgName(first.name);
    // The name is used inside folder only: a refused byte (a slash among them) never
    // reaches the file system.
    const std::string fileName = time + "_" + Win1250ToUtf8(converted) + std::string(suffix) + ".Htp";
    const std::string fallbackName =
        time + "_original_filename_invalid" + std::string(suffix) + ".Htp";

    SavedHtp saved;
    // Neither object touches the disk before Create, so the one not used leaves no file.
    OutFile normal((folder / fileName).string());
    OutFile fallback((folder / fallbackName).string());
    OutFile* out = &normal;
    saved.path = (folder / fileName).string();
    if (IsRefusedName(converted) || !normal.Create()) {
        log.LogLine(
            "HLT mentés info: Az eredeti programnév Windows számára illegális karaktereket "
            "tartalmaz: '" +
            fileName + "'");
        if (!fallback.Create()) throw IoError((folder / fallbackName).string(), errno);
        out = &fallback;
        saved.path = (folder / fallbackName).string();
        saved.fallbackName = true;
    }

    // Put together first and written at once: each write is a system call, and a tape
    // saves a file per block.
    const std::vector<uint8_t> image = HtpImage(blocks);
    out->Write(image.data(), image.size());
    // Closed here because the destructor would drop an error that close reports.
    out->Close();
    return saved;
}

}  // namespace zantor
