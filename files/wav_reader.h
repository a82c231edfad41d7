#pragma once

#include <string>

#include "decoder/reporting.h"
#include "files/sample_buffer.h"

namespace zantor {

// Loads a PCM, mono, 8-bit, 44100 Hz WAV file into buffer. Every refusal but one is
// shown through messages before false is returned; a data chunk cut short (or declaring
// 2^31 bytes or more) fails silently. The buffer is empty after false.
bool LoadWav(const std::string& FileName, SampleBuffer& buffer, MessageSink& messages);

}  // namespace zantor
