#pragma once
// Mono recordings written through libsndfile into an OutputFile, sample by sample as they
// are made, so that a render of any length passes through a few buffers only.

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/io_error.h"
#include "output/output_file.h"

namespace zantor {

enum class SoundContainer { Wav, Flac, Aiff };

// The container an output's extension asks for (.wav, .flac, .aiff, .aif, any case).
std::optional<SoundContainer> ContainerOf(const std::string& path);

struct SoundFormat {
    SoundContainer container = SoundContainer::Wav;
    int sampleRate = 44100;
    int bits = 16;  // 8 or 16; 8 in a WAV is unsigned, as the classic reader wants it
};

// Whether libsndfile can write this format at all.
bool Writable(const SoundFormat& format);

// Empty when the container holds frames samples; otherwise why not, in English. A WAV holds
// any length: past 4 GiB it is written as RF64, the WAV whose sizes have 64 bits.
std::string TooLongFor(const SoundFormat& format, int64_t frames);

// True when frames samples make a WAV too long for 32-bit sizes, written as RF64.
bool NeedsRf64(const SoundFormat& format, int64_t frames);

class SoundWriter {
  public:
    // Starts the recording of frames samples in file. Throws IoError naming the file: the
    // container cannot hold them (TooLongFor), or libsndfile refused.
    SoundWriter(OutputFile& file, const SoundFormat& format, int64_t frames);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    // Appends samples, full scale 32767; an 8-bit format keeps only the top byte, which must
    // hold the sample already rounded. Throws IoError at the first write that fails.
    void Write(std::span<const short> samples);
    // Appends count samples of silence.
    void WriteSilence(int64_t count);
    // Completes the header. Throws IoError.
    void Close();

  private:
    friend struct SoundWriterIo;
    [[noreturn]] void Fail(const std::string& fallback);
    OutputFile& file_;
    SNDFILE* sf_ = nullptr;
    std::optional<IoError> error_;  // the first the file itself gave
};

}  // namespace zantor
