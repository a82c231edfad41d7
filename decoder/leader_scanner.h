#pragma once
// The careful reader's first step: where runs of leader begin in a stretch of the recording,
// and their cell (see pulse_reader.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zantor {

// A peak found by the lanes (peak_lanes.h): where it peaked, its strength, and the step at
// which it ended, counted from the lanes' first, by which the two polarities' peaks are put
// in order.
struct LanePeak {
    int64_t at;
    int32_t strength;
    int32_t step;
};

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

    // The peak search runs in lanes where the processor has them (peak_lanes.h); off, one
    // step at a time, as tests compare.
    void UseLanes(bool on) { lanes_ = on; }
    // Every peak found, in the order the runs of leader are looked for in them.
    struct Peak {
        int64_t at;
        int32_t strength;
        int polarity;
        bool operator==(const Peak&) const = default;
    };
    void LogPeaks(std::vector<Peak>* log) { peakLog_ = log; }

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
        int32_t lastStrength = 0;  // of the onset that began the current interval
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
    void FeedStretches(const uint8_t* samples, size_t count,
                       const std::function<void(const LeaderLock&)>& onLock);
    // samples[-4] to samples[-1] are the four fed last. Returns the pairs of samples used.
    int64_t FeedLanes(const uint8_t* samples, size_t count,
                      const std::function<void(const LeaderLock&)>& onLock);
    void Pass(int track, int64_t at, int32_t strength,
              const std::function<void(const LeaderLock&)>& onLock);
    void Onset(Track& t, double pos, int32_t strength,
               const std::function<void(const LeaderLock&)>& onLock);
    // Refractory time after an onset: half the shortest cell.
    int32_t Refractory() const { return static_cast<int32_t>(minCell_ / 2); }

    int64_t fed_;
    int64_t first_;
    double minCell_;
    double maxCell_;
    Track tracks_[2];
    // Whether the last stretch of samples had a peak every kDenseGap pairs or more often.
    static constexpr size_t kDenseGap = 12;
    bool dense_[2] = {false, false};
    uint8_t history_[kLag + 1] = {};
    bool lanes_ = true;
    std::vector<LanePeak> lanePeaks_[2];  // kept from feed to feed
    std::vector<Peak>* peakLog_ = nullptr;
};

// In order of position; of two polarities locked on one leader, only the one that marks
// the pulses' starts.
void SortLeaders(std::vector<LeaderLock>& leaders);

}  // namespace zantor
