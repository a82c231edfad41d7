#pragma once

#include <cstdint>
#include <memory>

namespace zantor {

// The loaded recording. Only LoadWav fills or empties it; a conversion only reads it.
// The samples are either a private copy (Samples) or the file's own pages mapped into
// memory (Mapped), which saves copying a whole cassette.
struct SampleBuffer {
    std::unique_ptr<uint8_t[]> Samples;  // SampleCount unsigned 8-bit samples, file order
    std::shared_ptr<const uint8_t> Mapped;  // the same, read from the mapped file
    uint32_t SampleCount = 0;
    uint32_t SampleRate = 0;  // 44100 after a successful load

    void Clear() {
        Samples.reset();
        Mapped.reset();
        SampleCount = 0;
        SampleRate = 0;
    }
    const uint8_t* data() const { return Mapped ? Mapped.get() : Samples.get(); }
};

}  // namespace zantor
