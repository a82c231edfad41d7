#pragma once
// Builds WAV files byte by byte, well-formed or not, for tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zantor::test {

struct WavChunk {
    std::string id;             // four characters
    std::string body;           // chunk contents
    int64_t declaredSize = -1;  // size field; -1: body's size
};

// Little-endian helpers for building chunk bodies.
std::string U16(uint16_t v);
std::string U32(uint32_t v);

// The 16-byte body of a fmt chunk.
std::string FmtBody(uint16_t formatTag = 1, uint16_t channels = 1, uint32_t sampleRate = 44100,
                    uint16_t bitsPerSample = 8);

// "RIFF" size "WAVE" followed by the chunks; odd-sized bodies get their pad byte unless
// padOdd is false.
std::string BuildRiff(const std::vector<WavChunk>& chunks, const std::string& riffId = "RIFF",
                      const std::string& waveId = "WAVE", bool padOdd = true);

// A well-formed PCM 8-bit mono 44100 Hz file holding the samples.
std::string BuildWav(const std::vector<uint8_t>& samples);

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFileBytes(const std::filesystem::path& path);

// A fresh empty folder under the system's temp folder, removed by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace zantor::test
