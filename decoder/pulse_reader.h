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

#include "decoder/pulse_decoder.h"

namespace zantor {

// Where a run of leader begins: the onset of its first pulse, in samples.
struct LeaderLock {
    double pos = 0;
    double cell = 0;
    // +1: the pulses start with a rise; -1: with a fall (an inverted recording).
    int polarity = 1;
};

// Finds runs of leader: pulses whose onsets lie a steady cell apart, some missing. Onsets
// are peaks of a short difference (which hum and DC shifts do not reach) above a share of
// their recent height; both polarities are followed. Cells from a quarter to twice the
// standard 66.7 samples at 44100 Hz.
class LeaderScanner {
  public:
    // firstPos: the position of the first sample that will be fed.
    explicit LeaderScanner(uint32_t sampleRate = 44100, int64_t firstPos = 0);

    // The next samples, in order; calls onLock for each run of leader found.
    void Feed(const uint8_t* samples, size_t count,
              const std::function<void(const LeaderLock&)>& onLock);

    static std::vector<LeaderLock> FindAll(const uint8_t* samples, size_t count,
                                           uint32_t sampleRate);

    // Onset strength: two samples minus the two that stand kLag before them.
    static constexpr int kLag = 3;
    // Cells a run must span, and the share of them that must hold a pulse.
    static constexpr int kLockCells = 24;
    static constexpr double kMinPulseShare = 0.75;
    // The least onset that counts, in levels: above what dither and light hiss give.
    static constexpr int32_t kMinOnset = 6;
    // An onset begins at five eighths of the recent onsets' height, which decays by 1/64
    // per sample (to a third over a standard cell), so that hum that clips the pulses at
    // its crests costs only a pulse or two, and an echo at half strength is let through
    // only where the pulse before it has had time to fade.

    struct Track {
        int polarity = 1;
        int32_t envelope = 0;  // recent onset height, 8 fraction bits
        bool inPeak = false;
        int32_t peak = 0;
        int64_t peakAt = 0;
        int64_t lastEvent = -1000000;
        // The run: its first and last accepted onset, its cell, cells and pulses so far.
        bool running = false;
        double first = 0;
        double last = -1e9;
        double cell = 0;
        int cells = 0;
        int pulses = 0;
        int halves = 0;  // onsets near half cell
        // After a lock, the rest of its leader is not reported again.
        double quietUntil = 0;
    };

  private:
    void Onset(Track& t, double pos, const std::function<void(const LeaderLock&)>& onLock);

    int64_t fed_;
    int64_t first_;
    double minCell_;
    double maxCell_;
    Track tracks_[2];
    uint8_t history_[kLag + 1] = {};
};

// In order of position; of two polarities locked on one leader, only the one that marks
// the pulses' starts.
void SortLeaders(std::vector<LeaderLock>& leaders);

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
