#pragma once
// The careful reader's second step: one block read from where a run of leader begins, by a
// matched filter learnt from the leader and a bit clock that coasts through weak pulses (see
// pulse_reader.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "decoder/leader_scanner.h"
#include "decoder/pulse_decoder.h"

namespace zantor {

// The outcome of reading one block from a leader.
struct CarefulRead {
    // The stretch of the recording it covers: from the leader to where reading stopped.
    int32_t from = 0;
    int32_t to = 0;
    // Zeros of the leader, then the block's bits, then Lost (with why the reading stopped).
    std::vector<PulseSymbol> symbols;
    bool synced = false;    // the sync byte was read
    int32_t syncPos = 0;    // where its last interval begins, as the parser places a block
    bool complete = false;  // the end byte was read
    bool checksumOk = false;
    int bitsAfterSync = 0;
    // Cells after the sync byte whose pulse was too weak to time: read on a coasting clock.
    int coastedAfterSync = 0;
    // The sync byte lay where a block was already saved; only its header was read.
    bool skipped = false;
};

class BlockReader {
  public:
    // savedAt(pos) says whether a block whose sync byte ends at pos was saved already.
    static CarefulRead Read(const uint8_t* samples, size_t count, const LeaderLock& lock,
                            const std::function<bool(int32_t)>& savedAt);
};

}  // namespace zantor
