#pragma once

#include <cstdint>
#include <string>

#include "core/cancel_token.h"
#include "core/reporting.h"
#include "core/sample_buffer.h"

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

// What the classic reader made of a file, for callers that act on the reason.
struct WavReadResult {
    enum class Kind {
        Loaded,     // the samples are in the buffer
        Refused,    // message says why (the text LoadWav shows)
        ReadError,  // the file could not be opened or read; message says why
        CutShort,   // the data chunk declares more bytes than the file holds
        TooLarge,   // the data chunk declares 2^31 bytes or more, and the file holds them
    };
    Kind kind = Kind::Refused;
    std::string message;
    // Set once the data chunk was found (also when refused after it): its size field and
    // the bytes that follow its header in the file.
    bool dataFound = false;
    uint64_t declaredBytes = 0;
    uint64_t bytesInFile = 0;
    // Loaded: only the bytesInFile bytes a cut-short data chunk still holds were taken.
    bool cutShort = false;
};

// LoadWav without showing anything. With takeCutShort, a data chunk cut short (below 2^31
// bytes in the file) loads what it holds and says so with cutShort; the classic reader
// refuses it. What is not a regular file (a FIFO, a device) is refused at once, never
// waited for. Throws Cancelled, the buffer empty, once cancel is set.
WavReadResult ReadWav(const std::string& FileName, SampleBuffer& buffer, SampleAccess access,
                      bool takeCutShort = false, const CancelToken* cancel = nullptr);

// Why a load failed without a message (the window says nothing then; the command line
// tells which).
enum class SilentFailure {
    None,
    CutShort,  // the data chunk declares more bytes than the file holds
    TooLong,   // the data chunk is there but holds 2^31 bytes or more
};

// Loads a PCM, mono, 8-bit, 44100 Hz WAV file into buffer. Every refusal but one is
// shown through messages before false is returned; a data chunk cut short (or declaring
// 2^31 bytes or more) fails silently, and silent, when given, says which. The buffer is
// empty after false.
bool LoadWav(const std::string& FileName, SampleBuffer& buffer, MessageSink& messages,
             SampleAccess access = SampleAccess::Copy, SilentFailure* silent = nullptr);

// From now on a SIGBUS, which only a mapped recording that shrank or failed to read
// raises here, ends the process with message on stderr and exit status 1 instead of a
// crash. May be called again with the next file's message.
void ExitOnMappedReadFault(const std::string& message);

}  // namespace zantor
