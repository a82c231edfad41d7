// The whole conversion on arbitrary samples with arbitrary settings.
//
// Input: six little-endian int32 settings (MostPossibleLoHiLen, NoiseMaxLen, NoiseMaxDiff,
// MinLoHi, MaxLoHi, MaxPrgSize), one flag byte (bit 0: the noise-tolerant pass), then the
// samples. HTP files go into <temp>/root/out; after every run the only thing in root must
// still be out, and out may hold only .Htp files, which are then removed.

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "decoder/conversion.h"
#include "decoder/reporting.h"
#include "decoder/settings.h"
#include "files/sample_buffer.h"

namespace {

constexpr size_t kHeaderSize = 6 * 4 + 1;

// Every log text reaches the Windows-1250 writer as UTF-8; a broken sequence means a
// name conversion went wrong.
bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        const size_t len = c < 0x80             ? 1
                           : (c & 0xE0) == 0xC0 ? 2
                           : (c & 0xF0) == 0xE0 ? 3
                           : (c & 0xF8) == 0xF0 ? 4
                                                : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

struct CheckingLog : zantor::LogSink {
    void LogLine(const std::string& text) override {
        if (!IsValidUtf8(text)) std::abort();
    }
};

struct NoStatus : zantor::StatusSink {
    void ReportStatus(const std::string&) override {}
    void PumpMessages() override {}
};

struct Folders {
    std::filesystem::path root;
    std::filesystem::path out;
};

const Folders& TheFolders() {
    static const Folders folders = [] {
        std::string base = std::filesystem::exists("/dev/shm")
                               ? std::string("/dev/shm")
                               : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/zantor-fuzz-conv-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        Folders f{std::filesystem::path(pattern) / "root", {}};
        f.out = f.root / "out";
        std::filesystem::create_directories(f.out);
        return f;
    }();
    return folders;
}

std::vector<std::string> List(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) std::abort();
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Nothing may appear beside out; out holds only regular .Htp files, removed here.
void CheckAndClean(const Folders& f) {
    const auto beside = List(f.root);
    if (beside.size() != 1 || beside[0] != "out") std::abort();
    for (const std::string& name : List(f.out)) {
        const std::filesystem::path p = f.out / name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".Htp") != 0) std::abort();
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(p))) std::abort();
        if (::unlink(p.c_str()) != 0) std::abort();
    }
}

int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) return 0;
    zantor::RecognitionSettings settings;
    settings.MostPossibleLoHiLen = Le32(data);
    settings.NoiseMaxLen = Le32(data + 4);
    settings.NoiseMaxDiff = Le32(data + 8);
    settings.MinLoHi = Le32(data + 12);
    settings.MaxLoHi = Le32(data + 16);
    settings.MaxPrgSize = Le32(data + 20);
    zantor::ConversionOptions options;
    options.NoiseTolerant = (data[24] & 1) != 0;

    // An exact-size block, so a read past the last sample is caught.
    zantor::SampleBuffer samples;
    samples.SampleCount = static_cast<uint32_t>(size - kHeaderSize);
    samples.Samples.reset(new uint8_t[samples.SampleCount]);
    if (samples.SampleCount > 0)
        std::memcpy(samples.Samples.get(), data + kHeaderSize, samples.SampleCount);
    samples.SampleRate = 44100;

    const Folders& f = TheFolders();
    CheckingLog log;
    NoStatus status;
    // The conversion is big (a whole program record); keep it off the stack.
    auto conversion =
        std::make_unique<zantor::Conversion>(samples, settings, log, status, f.out, options, ":");
    conversion->ProcessTape();
    CheckAndClean(f);
    return 0;
}
