#pragma once

#include <string>

#include "decoder/reporting.h"
#include "decoder/sample_buffer.h"

namespace zantor {

// How the samples are held.
enum class SampleAccess {
    // A private copy: later changes to the file cannot reach it. For the window, where a
    // conversion may come long after the load.
    Copy,
    // The file's own pages, mapped, for a conversion that follows at once: nothing is
    // copied. Should the file shrink or fail to read while mapped, the process receives
    // SIGBUS (see ExitOnMappedReadFault). Falls back to a copy where mapping fails.
    Map,
};

// Why a load failed without a message (the window says nothing then; the command line
// tells which).
enum class SilentFailure {
    None,
    CutShort,  // the data chunk declares more bytes than the file holds
    TooLong,   // the data chunk is there but holds 2^31 bytes or more
};

// Loads a PCM, mono, 8-bit, 44100 Hz WAV file into buffer. Every refusal but one is
// shown through messages before false is returned; a data chunk cut short (or holding
// 2^31 bytes or more) fails silently, and *silent (when given) says which. The buffer is
// empty after false.
bool LoadWav(const std::string& FileName, SampleBuffer& buffer, MessageSink& messages,
             SampleAccess access = SampleAccess::Copy, SilentFailure* silent = nullptr);

// From now on a SIGBUS, which only a mapped recording that shrank or failed to read
// raises here, ends the process with message on stderr and exit status 1 instead of a
// crash; the log of the run in progress keeps the lines that reached the disk under its
// name (KeepOnFatalSignal). May be called again with the next file's message.
void ExitOnMappedReadFault(const std::string& message);

}  // namespace zantor
