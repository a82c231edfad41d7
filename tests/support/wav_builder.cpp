/*
 * Puts WAV files together as strings and handles the files and folders tests need. BuildWav fills
 * in a plain fmt and data chunk and leaves the framing to BuildRiff, which also accepts wrong
 * sizes, ids and padding.
 */
#include "support/wav_builder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zantor::test {

std::string U16(uint16_t v) {
    // Low byte first: 0x1234 gives 34 12. Built from a list of characters, the string keeps zero
    // bytes.
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string U32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

std::string FmtBody(uint16_t formatTag, uint16_t channels, uint32_t sampleRate,
                    uint16_t bitsPerSample) {
    // Bytes per frame: 2 channels of 16 bits give 4.
    uint16_t blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    return U16(formatTag) + U16(channels) + U32(sampleRate) + U32(sampleRate * blockAlign) +
           U16(blockAlign) + U16(bitsPerSample);
}

std::string BuildRiff(const std::vector<WavChunk>& chunks, const std::string& riffId,
                      const std::string& waveId, bool padOdd) {
    std::string body = waveId;
    for (const auto& c : chunks) {
        uint32_t size = c.declaredSize >= 0 ? static_cast<uint32_t>(c.declaredSize)
                                            : static_cast<uint32_t>(c.body.size());
        body += c.id + U32(size) + c.body;
        // Padding goes by the real body, whatever size was declared. The pad byte is left out of
        // the chunk's size but counts in the RIFF size.
        if (padOdd && c.body.size() % 2 == 1) body.push_back('\0');
    }
    // Three samples through BuildWav: 4 for WAVE, 24 for fmt, 8 + 3 + 1 for data, so the size
    // field says 40 and the file has 48 bytes.
    return riffId + U32(static_cast<uint32_t>(body.size())) + body;
}

std::string BuildWav(const std::vector<uint8_t>& samples) {
    return BuildRiff({{"fmt ", FmtBody()}, {"data", std::string(samples.begin(), samples.end())}});
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zantor-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace zantor::test
