#pragma once
// The careful pulse reader: reads a block as a listener would, by the shape of its own
// pulses, for recordings the event reader (pulse_decoder.h) loses: hum that clips the
// pulses, very quiet recordings, dropouts, echo, smeared phase, other bit speeds.
//
// Two steps, both on the pulse thread while the sweeps run (ReadPulses). LeaderScanner
// runs over the stretches where the event reader read no block whole and notes where a
// run of leader begins and its cell. BlockReader then reads one block from such a place:
// it learns the pulse's shape from the leader (the mean of its pulses,
// a matched filter), follows the cells with a phase-locked clock that coasts through
// pulses too weak to time, and decides each cell by the filter's output at half cell
// against the pulses that begin this cell and the next one. After the sweeps,
// ReadCarefully puts the blocks it read in place of the event reader's symbols where it
// read more of them and the sweeps saved nothing there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "decoder/block_reader.h"
#include "decoder/leader_scanner.h"
#include "decoder/pulse_decoder.h"

namespace zantor {

// What the pulse thread reads alongside the sweeps: the event reader's symbols, the runs
// of leader outside the blocks those read whole, and the blocks read carefully from them.
struct PulseReading {
    std::vector<PulseSymbol> symbols;
    std::vector<LeaderLock> leaders;
    std::vector<CarefulRead> reads;  // those that reached a sync byte, in tape order
};

// Throws Cancelled soon after cancel is set.
PulseReading ReadPulses(const uint8_t* samples, size_t count, uint32_t sampleRate,
                        const CancelToken* cancel = nullptr);

// The event reader's symbols, with every block the careful reader read further (or whose
// checksum it matched where the event reader's did not) put in their place; blocks whose
// sync byte lies where savedAt says one was saved are left as they are.
std::vector<PulseSymbol> ReadCarefully(PulseReading reading,
                                       const std::function<bool(int32_t)>& savedAt);

}  // namespace zantor
