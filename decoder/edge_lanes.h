#pragma once
// The event reader's detector run in eight lanes at once, for a whole recording (see
// pulse_decoder.h for the detector).
//
// Many detectors at once. One detector's step is some twenty-five dependent operations on
// a handful of values; eight detectors stepped together in the lanes of 256-bit registers
// do the same work in about a fifth of the time. Each lane reads its own stretch of the
// recording, starting a little before it so that its state can settle; where two
// neighbouring stretches overlap, the later lane takes over at the first piece boundary
// where its state is the earlier one's. From there the two find the same events, so the
// events are exactly those of one detector going through. Where a lane never meets its
// neighbour's state (long digital silence can keep them apart), one detector goes on
// alone until it meets the next lane.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/cancel_token.h"
#include "decoder/pulse_decoder.h"

namespace zantor {

// The state of one detector at a piece boundary, with the events it had found by then.
struct EdgeMark {
    EdgeDetector state;
    size_t events = 0;
};

// One lane's stretch: samples [begin, end), its events in order, and a mark after each
// piece (marks[j] at begin + (j + 1) * kPiece).
struct EdgeTrack {
    int64_t begin = 0;
    int64_t end = 0;
    std::vector<double> events;
    std::vector<EdgeMark> marks;
    EdgeDetector last;

    const EdgeMark* MarkAt(int64_t pos) const {
        const int64_t j = (pos - begin) / static_cast<int64_t>(EdgeDetector::kPiece) - 1;
        if (pos <= begin || (pos - begin) % static_cast<int64_t>(EdgeDetector::kPiece) != 0 ||
            j >= static_cast<int64_t>(marks.size())) {
            return nullptr;
        }
        return &marks[static_cast<size_t>(j)];
    }
};

// Samples a lane reads before its own stretch, and the overlap in which it may meet its
// neighbour.
constexpr size_t kLaneWarmUp = 16 * EdgeDetector::kPiece;

class EdgeLanes {
  public:
    static constexpr size_t kLanes = 8;

    // Whether this processor runs the lanes.
    static bool Available();

    // Steps a fresh detector per track over count samples from its begin.
    // Throws Cancelled soon after cancel is set.
    static void Run(const uint8_t* samples, EdgeTrack* tracks, size_t count,
                    const CancelToken* cancel);

  private:
    using State = EdgeDetector::State;
    // The state of the detectors after a piece, lane by lane.
    struct Values {
        alignas(32) int32_t baseline[kLanes];
        alignas(32) int32_t upper[kLanes];
        alignas(32) int32_t lower[kLanes];
        alignas(32) int32_t previousAbove[kLanes];
        alignas(32) int32_t isHigh[kLanes];
        alignas(32) int32_t isLow[kLanes];
        alignas(32) int32_t rise[kLanes];  // -1: no rise in the piece
    };
    // One piece's records: each step's `above` of every lane, and for each step with an
    // event, which lanes have one and every lane's rise then.
    struct Piece {
        size_t from = 0;
        size_t steps = 0;
        size_t events = 0;
        const int32_t* aboves = nullptr;
        const uint8_t* eventMasks = nullptr;
        const int32_t* rises = nullptr;
        const int32_t* aboveBefore = nullptr;  // each lane's above before the piece
    };
    // Lane k's last rise, at step r of the piece, into st.
    static void SetRise(State& st, const EdgeTrack& track, const Piece& piece, size_t k, int32_t r);
    // Each lane's events of the piece into its track.
    static void PassEvents(State* st, EdgeTrack* tracks, const Piece& piece);
    // Each lane's state after the piece as one detector's, for the marks.
    static void MarkLanes(State* st, EdgeTrack* tracks, const Piece& piece, const Values& values);
};

}  // namespace zantor
