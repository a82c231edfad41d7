#pragma once
// The leader scanner's peak search (leader_scanner.cpp) in eight lanes at once.
//
// One polarity's search is a chain of dependent steps, a few operations each, at every
// other sample: on noise, where peaks come at random, it was most of the scanner's time.
// Eight searches stepped together in the lanes of 256-bit registers, both polarities in
// one loop, each lane on its own stretch, do the same steps in a fraction of the time. A
// lane starts fresh a little before its stretch; where it reaches the state of the lane
// before it at a checkpoint, the two find the same peaks from there on, so the later lane
// takes over and the peaks are exactly those of one search going through.

#include <cstdint>
#include <vector>

#include "decoder/leader_scanner.h"

namespace zantor {

class PeakLanes {
  public:
    // Whether this processor runs the lanes.
    static bool Available();

    // Steps per checkpoint, and the steps a lane searches before its stretch (and on past it,
    // into the next lane's) to meet its neighbour.
    static constexpr int64_t kCheck = 256;
    static constexpr int64_t kWarmUp = 8 * kCheck;
    // The fewest steps worth the lanes.
    static constexpr int64_t kMinSteps = 8 * 8 * kWarmUp;

    // Searches both polarities (tracks[0] rising, tracks[1] falling) over up to `steps`
    // positions, p0, p0 + 2, ...; x[i] is the sample at position p0 - 4 + i. Where two
    // lanes never meet (a stretch of digital silence can keep them apart), stops after the
    // last lane that met. Returns the steps searched; the tracks' peak search state is
    // then that after them, and peaks[k] holds polarity k's peaks in order.
    static int64_t Run(const uint8_t* x, int64_t p0, int64_t steps, int32_t refractory,
                       LeaderScanner::Track* tracks, std::vector<LanePeak>* peaks);
};

}  // namespace zantor
