#pragma once
// How well each channel of a recording carries the tape, for the channel choice auto.

#include <string>

namespace zantor {

// The channel-choice measure of auto: the swing of the fast part of the signal, less what
// noise adds to it, over the noise (from the median size of the second difference), lowered
// where hum or drift widen the whole swing well beyond the fast part. 0 for a channel
// without any swing above its noise.
struct ChannelMeasure {
    double low = 0, high = 0;  // robust lowest and highest sample
    double swing = 0;          // robust range of the sample minus the mean of a bit cell
    double noise = 0;          // median |x[n+1] - 2 x[n] + x[n-1]|
    double Score() const;
};

namespace loading {

class SoundFile;

// Measures one channel: every chunk of a short recording, a spread of chunks of a long one,
// sought without reading the rest.
ChannelMeasure MeasureChannel(SoundFile& file, int channel);
// The first two channels measured at once, the second through a handle of its own opened
// from path.
void MeasureChannels(const std::string& path, SoundFile& file, ChannelMeasure measures[2]);

}  // namespace loading

}  // namespace zantor
