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
    bool Create() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    void Write(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw IoError(path_, n < 0 ? errno : ENOSPC);
            p += n;
            size -= static_cast<size_t>(n);
        }
    }
    void Close() {
        int fd = fd_;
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

void SaveHtp(const TPrgInfo& prg, const std::filesystem::path& folder, uint32_t sampleRate,
             LogSink& log) {
    const std::string time = PosToFileTime(prg.HeaderPos, sampleRate);
    const std::string converted = ConvertPrgName(prg.Name);
    // The name is used inside folder only: a refused byte (a slash among them) never
    // reaches the file system.
    const std::string fileName = time + "_" + Win1250ToUtf8(converted) + ".Htp";

    OutFile normal((folder / fileName).string());
    OutFile fallback((folder / (time + "_original_filename_invalid.Htp")).string());
    OutFile* out = &normal;
    if (IsRefusedName(converted) || !normal.Create()) {
        log.LogLine(
            "HLT mentés info: Az eredeti programnév Windows számára illegális karaktereket "
            "tartalmaz: '" +
            fileName + "'");
        if (!fallback.Create()) {
            throw IoError((folder / (time + "_original_filename_invalid.Htp")).string(), errno);
        }
        out = &fallback;
    }

    // Put together first and written at once: each write is a system call, and a tape
    // saves a file per block.
    std::vector<uint8_t> image(256, 0);
    image.reserve(256 + 1 + prg.Name.size() + 1 + 4 + prg.PrgLen + 2);
    image.push_back(0xA5);
    image.insert(image.end(), prg.Name.begin(), prg.Name.end());
    image.push_back(0);
    image.push_back(static_cast<uint8_t>(prg.StartAddr & 0xFF));
    image.push_back(static_cast<uint8_t>(prg.StartAddr >> 8));
    image.push_back(static_cast<uint8_t>(prg.PrgLen & 0xFF));
    image.push_back(static_cast<uint8_t>(prg.PrgLen >> 8));
    image.insert(image.end(), prg.Data.begin(), prg.Data.begin() + prg.PrgLen);
    image.push_back(prg.Checksum);
    image.push_back(0);
    out->Write(image.data(), image.size());
    out->Close();
}

}  // namespace zantor
