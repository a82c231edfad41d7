#include "decoder/leader_scanner.h"

#include <algorithm>
#include <cmath>

#include "decoder/bit_rules.h"

namespace zantor {

LeaderScanner::LeaderScanner(uint32_t sampleRate, int64_t firstPos)
    : fed_(firstPos),
      first_(firstPos),
      minCell_(kStandardCell / 4 * sampleRate / 44100.0),
      maxCell_(kStandardCell * 2 * sampleRate / 44100.0) {
    tracks_[0].polarity = 1;
    tracks_[1].polarity = -1;
}

void LeaderScanner::Onset(Track& t, double pos, int32_t strength,
                          const std::function<void(const LeaderLock&)>& onLock) {
    if (!t.running) {
        const double iv = pos - t.last;
        // An onset much weaker than the one just before it, within half a standard cell,
        // is that pulse's echo: a run starting on it would keep the echo's spacing.
        const bool echo = iv < maxCell_ / 4 && strength * 5 < t.lastStrength * 4;
        if (echo) return;
        t.last = pos;
        t.lastStrength = strength;
        if (iv >= minCell_ && iv <= maxCell_) {
            t.running = true;
            t.first = pos - iv;
            t.cell = iv;
            t.cells = 1;
            t.pulses = 2;
            t.halves = 0;
        }
        return;
    }
    const double iv = pos - t.last;
    const double r = iv / t.cell;
    // Between two pulses: an echo or a click, or the second pulse of a 1 bit, which
    // leader has none of; measure on from the last pulse.
    if (r < 0.6) {
        if (r > 0.4) ++t.halves;
        return;
    }
    const double n = std::round(r);
    if (n > 3 || std::fabs(r - n) > 0.15 * n) {
        t.running = false;
        Onset(t, pos, strength, onLock);  // the interval may begin the next run
        return;
    }
    t.cell += (iv / n - t.cell) / 8;
    t.last = pos;
    t.cells += static_cast<int>(n);
    ++t.pulses;
    if (t.cells < kLockCells) return;
    t.running = false;
    if (t.pulses >= kMinPulseShare * (t.cells + 1) && t.halves * 8 <= t.cells &&
        pos >= t.quietUntil) {
        onLock(LeaderLock{t.first, t.cell, t.polarity});
        // The rest of this leader holds nothing new.
        t.quietUntil = pos + 256 * t.cell;
    }
}

void LeaderScanner::Feed(const uint8_t* samples, size_t count,
                         const std::function<void(const LeaderLock&)>& onLock) {
    static_assert(kLag == 3);
    // Refractory time after an onset: half the shortest cell.
    const int64_t refractory = static_cast<int64_t>(minCell_ / 2);
    // Everything in locals, and free of branches but for the onsets found, so that noise
    // costs no mispredictions.
    uint8_t h1 = history_[0], h2 = history_[1], h3 = history_[2], h4 = history_[3];
    auto shift = [&](uint8_t x) {
        h4 = h3;
        h3 = h2;
        h2 = h1;
        h1 = x;
    };
    // The peak search's state in locals too: Onset does not read it, and the compiler
    // cannot know that through the tracks' array.
    struct Peak {
        int32_t envelope, peak;
        bool inPeak;
        int64_t peakAt, lastEvent;
    };
    Peak peaks[2];
    const int32_t polarity[2] = {tracks_[0].polarity, tracks_[1].polarity};
    for (int k = 0; k < 2; ++k) {
        const Track& t = tracks_[k];
        peaks[k] = {t.envelope, t.peak, t.inPeak, t.peakAt, t.lastEvent};
    }
    // Locals too, as the calls to Onset could change members for all the compiler knows.
    const int64_t fed = fed_;
    const int64_t onsetsFrom = first_ + kLag + 1;
    size_t i = 0;
    // Onsets last several samples: only those at even positions are looked at, which
    // halves the cost; the block reader times the pulses to the sample.
    if (fed_ & 1 && count > 0) shift(samples[i++]);
    for (; i + 1 < count; i += 2) {
        const int64_t pos = fed + static_cast<int64_t>(i);
        const uint8_t x = samples[i];
        const int32_t onset = pos < onsetsFrom ? 0 : x + h1 - h3 - h4;
        shift(x);
        shift(samples[i + 1]);
        for (int k = 0; k < 2; ++k) {
            Peak& t = peaks[k];
            const int32_t v = polarity[k] * onset;
            const int32_t v8 = v * 256;
            t.envelope = std::max(v8, t.envelope - (t.envelope >> 6));
            const bool ends = t.inPeak && 2 * v < t.peak;
            const bool starts = !t.inPeak && v >= kMinOnset && 4 * v8 >= 3 * t.envelope &&
                                pos - t.lastEvent > refractory;
            const bool higher = t.inPeak && v > t.peak;
            t.peak = starts || higher ? v : t.peak;
            t.peakAt = starts || higher ? pos : t.peakAt;
            t.inPeak = (t.inPeak && !ends) || starts;
            if (ends) {
                t.lastEvent = t.peakAt;
                Onset(tracks_[k], static_cast<double>(t.peakAt), t.peak, onLock);
            }
        }
    }
    if (i < count) shift(samples[i]);
    for (int k = 0; k < 2; ++k) {
        Track& t = tracks_[k];
        t.envelope = peaks[k].envelope;
        t.peak = peaks[k].peak;
        t.inPeak = peaks[k].inPeak;
        t.peakAt = peaks[k].peakAt;
        t.lastEvent = peaks[k].lastEvent;
    }
    history_[0] = h1;
    history_[1] = h2;
    history_[2] = h3;
    history_[3] = h4;
    fed_ += static_cast<int64_t>(count);
}

std::vector<LeaderLock> LeaderScanner::FindAll(const uint8_t* samples, size_t count,
                                               uint32_t sampleRate) {
    std::vector<LeaderLock> out;
    LeaderScanner scanner(sampleRate);
    scanner.Feed(samples, count, [&out](const LeaderLock& l) { out.push_back(l); });
    SortLeaders(out);
    return out;
}

void SortLeaders(std::vector<LeaderLock>& out) {
    // The two polarities report in their own order.
    std::sort(out.begin(), out.end(),
              [](const LeaderLock& a, const LeaderLock& b) { return a.pos < b.pos; });
    // A pulse gives onsets of both polarities, its start and the edge after its peak a few
    // samples later. Where both locked on one leader, keep the start: the one earlier in
    // the cell, so that positions are those of the pulses' starts.
    std::vector<LeaderLock> kept;
    for (const LeaderLock& l : out) {
        if (!kept.empty()) {
            LeaderLock& k = kept.back();
            const double apart = l.pos - k.pos;
            const double phase = apart - k.cell * std::round(apart / k.cell);
            if (l.polarity != k.polarity && apart < 64 * k.cell && std::fabs(phase) < k.cell / 3) {
                if (phase < 0)
                    k = LeaderLock{l.pos - k.cell * std::ceil(apart / k.cell), l.cell, l.polarity};
                continue;
            }
        }
        kept.push_back(l);
    }
    out = std::move(kept);
}

}  // namespace zantor
