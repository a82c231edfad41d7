#pragma once

#include <cstdint>
#include <memory>

namespace zantor {

// The loaded recording. Only LoadWav fills or empties it; a conversion only reads it.
struct SampleBuffer {
    std::unique_ptr<uint8_t[]> Samples;  // SampleCount unsigned 8-bit samples, file order
    uint32_t SampleCount = 0;
    uint32_t SampleRate = 0;  // 44100 after a successful load

    void Clear() {
        Samples.reset();
        SampleCount = 0;
        SampleRate = 0;
    }
    const uint8_t* data() const { return Samples.get(); }
};

}  // namespace zantor
