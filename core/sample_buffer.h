#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zantor {

// How a recording was read when it was not taken as it stood. Empty for an 8-bit mono
// 44100 Hz PCM WAV read whole.
struct SourceNotes {
    std::string format;      // English, e.g. "FLAC, 16 bit, 48000 Hz, 2 channels"
    std::string conversion;  // English, e.g. "left channel (auto), gain 3.2"
    std::string formatHu;    // the same two in Hungarian
    std::string conversionHu;
    bool truncated = false;             // the data ended before its header said
    std::vector<std::string> logLines;  // Hungarian, written at the start of the log
    // Channels of the file, the one the samples hold (0-based; -1 the mix of all), and
    // whether it was chosen automatically: then a conversion may read another one when
    // blocks fail.
    int channels = 1;
    int channelUsed = 0;
    bool channelAuto = false;
    // Auto on two or more channels: how well the first two read (signal to noise).
    double channelScores[2] = {0, 0};
};

// The loaded recording. Only the readers fill or empty it; a conversion only reads it.
// The samples are either a private copy (Samples) or the file's own pages mapped into
// memory (Mapped), which saves copying a whole cassette.
struct SampleBuffer {
    std::unique_ptr<uint8_t[]> Samples;     // SampleCount unsigned 8-bit samples, file order
    std::shared_ptr<const uint8_t> Mapped;  // the same, read from the mapped file
    uint32_t SampleCount = 0;
    uint32_t SampleRate = 0;  // 44100 after a successful load
    SourceNotes Source;

    void Clear() {
        Samples.reset();
        Mapped.reset();
        SampleCount = 0;
        SampleRate = 0;
        Source = SourceNotes{};
    }
    const uint8_t* data() const { return Mapped ? Mapped.get() : Samples.get(); }
};

}  // namespace zantor
