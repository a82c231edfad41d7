#pragma once
// A clean recording of HTP programs for a real Homelab 2 or 3 (through a sound card into
// its cassette input) or a tape deck, produced as it is written: the memory it takes does
// not grow with the recording's length.
//
// Every block stands on tape with a leader of leaderZeroBytes zero bytes, then the block as
// stored (name, start, length, data, checksum and end byte as they are), then
// trailerZeroBytes zero bytes, as the ROM's SAVE writes them; the blocks of a program back
// to back, gapSeconds of silence between programs. Bits go most significant first, one per
// cell of cellMicros, with a rectangular pulse of pulseMicros at the start of the cell and a
// second one at half cell for a 1 bit. A sample is the mean level over its own sample
// period, so edges between samples fall on their true times.

#include <cstdint>
#include <span>
#include <vector>

#include "tape/htp_reader.h"

namespace zantor {

struct RenderOptions {
    int sampleRate = 44100;
    double cellMicros = 1600;
    double pulseMicros = 150;  // above 0 and under half a cell
    double gapSeconds = 1;
    double level = 0.9;     // pulse height, a fraction of full scale
    bool negative = false;  // pulses go down from the resting level instead of up
    int leaderZeroBytes = 256;
    int trailerZeroBytes = 2;
};

using Program = std::vector<HtpBlock>;

// Throws std::invalid_argument naming the first option outside its range.
void CheckRenderOptions(const RenderOptions& options);

// Where the recording goes, in order: stretches of levels in [-1, 1] and stretches of
// silence (level 0). Either may throw to stop the rendering.
class RenderSink {
  public:
    virtual ~RenderSink() = default;
    virtual void Levels(std::span<const double> levels) = 0;
    virtual void Silence(int64_t samples) = 0;
};

// The number of samples the programs take, without rendering them. Throws
// std::invalid_argument as CheckRenderOptions.
int64_t RenderLength(std::span<const Program> programs, const RenderOptions& options);

// Renders the programs, in order, into sink. Returns the number of samples (RenderLength).
// Holds one program's tape bytes and a chunk of levels at a time; a silence of any length
// is handed over as one Silence call.
int64_t RenderPrograms(std::span<const Program> programs, const RenderOptions& options,
                       RenderSink& sink);

}  // namespace zantor
