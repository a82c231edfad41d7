#pragma once
// Reads the used channel of a recording, resampled to 44100 Hz, into 16-bit blocks with the
// measures of its level; a long recording that seeks exactly is read in two halves at once,
// each by a resampler of its own, with seams where one resampler over the whole file gives
// the same outputs.

#include <cstdint>
#include <string>

#include "core/cancel_token.h"
#include "input/level_blocks.h"

namespace zantor::loading {

class SoundFile;

// How a file is read: the channel, and whether the level is measured on a share of it.
struct Reading {
    int channel = 0;  // -1: the mix of all
    bool sparse = false;
    const CancelToken* cancel = nullptr;
};

// Everything read of the file: the used channel at 44100 Hz and its level.
struct ReadResult {
    BlockList samples;
    FloatHistogram used;
    uint64_t usedCount = 0;
    ChunkExtremes extremes;
    uint64_t frames = 0;
    int parts = 1;
};

// Reads the file in one part or, when it is long and seeks exactly, in two halves at once
// (at most maxParts); path opens the second half's own handle. With an arena the samples are
// kept there, at most capacity of them. False when the file cannot seek to its start.
bool ReadAll(const std::string& path, SoundFile& file, const Reading& reading, int maxParts,
             int16_t* arena, uint64_t capacity, ReadResult& out);

}  // namespace zantor::loading
