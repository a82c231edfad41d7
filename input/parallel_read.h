#pragma once
// Reads the used channel of a recording, resampled to 44100 Hz, with the measures of its
// level; a long recording that seeks exactly is read in two halves at once, each by a
// resampler of its own, with seams where one resampler over the whole file gives the same
// outputs. Until the gain is known the samples are kept as 16-bit blocks: where the length is
// known beforehand and the resampler's outputs do not depend on where it starts, only the
// first part of each half, and the rest is read again once the gain is known.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// A stretch of the file read by one resampler. The resampler sees lead frames before the
// stretch and tail frames after it, whose outputs are dropped, so that its outputs at the
// seams are those one resampler over the whole file gives.
struct Part {
    sf_count_t start = 0;  // first frame read
    sf_count_t lead = 0;
    sf_count_t own = -1;  // -1: to the end of the file
    sf_count_t tail = 0;
    uint64_t dropOutputs = 0;           // those of the lead
    uint64_t keepOutputs = UINT64_MAX;  // those of the own frames
};

// From output `at` of a part on, its 16-bit samples are at 2^exp.
struct ScaleStep {
    uint64_t at = 0;
    int exp = 0;
};

// Where a part's samples go: the first `stored` of them are in ReadResult::samples, the rest
// are read again through `again`, each at the scale it had.
struct PartSamples {
    uint64_t at = 0;  // its first sample in the result
    uint64_t count = 0;
    uint64_t stored = 0;
    Part again;
    std::vector<ScaleStep> scales;
};

// Everything read of the file: the used channel at 44100 Hz and its level.
struct ReadResult {
    BlockList samples;  // the stored ones of all parts, in order
    std::vector<PartSamples> parts;
    // Where the length is known beforehand: the stored blocks lie here, and the 8-bit samples
    // are written into its front.
    std::unique_ptr<uint8_t[]> arena;
    uint64_t arenaBytes = 0;
    // Each part's blocks lie apart from the other's blocks and 8-bit samples.
    bool apart = false;
    FloatHistogram used;
    uint64_t usedCount = 0;
    ChunkExtremes extremes;
    uint64_t frames = 0;
    uint64_t Count() const;
};

// Reads the file in one part or, when it is long and seeks exactly, in two halves at once
// (at most maxParts); path opens the second half's own handle. False when the file cannot
// seek to its start.
bool ReadAll(const std::string& path, SoundFile& file, const Reading& reading, int maxParts,
             ReadResult& out);

// Writes the Count() samples read as 8 bits with the gain (y = 128 + (value - centre) *
// scale, clamped, rounded) into out, the arena's front when there is one: the stored blocks,
// then the rest of each part read again, the two parts at once where their blocks lie apart.
// False when a part gives fewer samples than the first time: the file shrank meanwhile.
bool Finish(const std::string& path, SoundFile& file, const Reading& reading, ReadResult& read,
            double centre, double scale, uint8_t* out);

}  // namespace zantor::loading
