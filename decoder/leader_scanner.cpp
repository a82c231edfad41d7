#include "decoder/leader_scanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decoder/bit_rules.h"
#include "decoder/peak_lanes.h"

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
    // r + 0.5 is exact below 3.5, so truncating it rounds as std::round does, without a call.
    const double n = r < 3.5 ? static_cast<double>(static_cast<int>(r + 0.5)) : 4;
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

namespace {

struct Found {
    int64_t at;
    int32_t strength;
    uint32_t step;  // in the stretch
};

// One polarity's peak search over a stretch of onset strengths, every other sample from
// `from`; the peaks that ended into out, returns how many. Without branches it costs the
// same everywhere; with them, little where onsets are few and foreseeable (a clean
// recording), much where they come at random (noise).
template <bool kBranchless>
size_t PeakSearch(LeaderScanner::Track& track, const int32_t* onsets, size_t m, int64_t from,
                  int64_t refractory, Found* out) {
    int32_t envelope = track.envelope, peak = track.peak;
    bool inPeak = track.inPeak;
    int64_t peakAt = track.peakAt, lastEvent = track.lastEvent;
    const int32_t polarity = track.polarity;
    size_t n = 0;
    for (size_t j = 0; j < m; ++j) {
        const int64_t pos = from + 2 * static_cast<int64_t>(j);
        const int32_t v = polarity * onsets[j];
        const int32_t v8 = v * 256;
        envelope = std::max(v8, envelope - (envelope >> 6));
        if constexpr (kBranchless) {
            const bool ends = inPeak & (2 * v < peak);
            const bool starts = !inPeak & (v >= LeaderScanner::kMinOnset) &
                                (4 * v8 >= 3 * envelope) & (pos - lastEvent > refractory);
            const bool take = starts | (inPeak & (v > peak));
            out[n] = {peakAt, peak, static_cast<uint32_t>(j)};
            n += ends;
            lastEvent = ends ? peakAt : lastEvent;
            peak = take ? v : peak;
            peakAt = take ? pos : peakAt;
            inPeak = (inPeak & !ends) | starts;
        } else if (inPeak) {
            if (2 * v < peak) {
                out[n++] = {peakAt, peak, static_cast<uint32_t>(j)};
                lastEvent = peakAt;
                inPeak = false;
            } else if (v > peak) {
                peak = v;
                peakAt = pos;
            }
        } else if (v >= LeaderScanner::kMinOnset && 4 * v8 >= 3 * envelope &&
                   pos - lastEvent > refractory) {
            inPeak = true;
            peak = v;
            peakAt = pos;
        }
    }
    track.envelope = envelope;
    track.peak = peak;
    track.inPeak = inPeak;
    track.peakAt = peakAt;
    track.lastEvent = lastEvent;
    return n;
}

}  // namespace

void LeaderScanner::Feed(const uint8_t* samples, size_t count,
                         const std::function<void(const LeaderLock&)>& onLock) {
    size_t done = 0;
    while (done < count) {
        // The lanes start once the four samples before their first position are in this
        // feed, at an even position.
        const size_t head = 4 + static_cast<size_t>(fed_ & 1);
        const size_t rest = count - done;
        if (!lanes_ || rest < head + 2 * static_cast<size_t>(PeakLanes::kMinSteps) ||
            !PeakLanes::Available()) {
            FeedStretches(samples + done, rest, onLock);
            return;
        }
        FeedStretches(samples + done, head, onLock);
        done += head;
        done += 2 * static_cast<size_t>(FeedLanes(samples + done, count - done, onLock));
        // The lanes leave less than they need only where two of them never met: a stretch
        // searched alone before they are tried again.
        if (count - done >= 2 * static_cast<size_t>(PeakLanes::kMinSteps)) {
            const size_t alone = std::min(count - done, size_t{1} << 16);
            FeedStretches(samples + done, alone, onLock);
            done += alone;
        }
    }
}

int64_t LeaderScanner::FeedLanes(const uint8_t* samples, size_t count,
                                 const std::function<void(const LeaderLock&)>& onLock) {
    const int64_t steps = static_cast<int64_t>(count / 2);
    std::vector<LanePeak>* peaks = lanePeaks_;
    const int64_t did = PeakLanes::Run(samples - 4, fed_, steps, Refractory(), tracks_, peaks);
    // In the order of one pass over both polarities, as FeedStretches passes them.
    for (size_t a = 0, b = 0; a < peaks[0].size() || b < peaks[1].size();) {
        const bool first =
            b == peaks[1].size() || (a < peaks[0].size() && peaks[0][a].step <= peaks[1][b].step);
        const LanePeak& f = first ? peaks[0][a++] : peaks[1][b++];
        Pass(first ? 0 : 1, f.at, f.strength, onLock);
    }
    if (did == 0) return 0;
    const auto used = static_cast<size_t>(2 * did);
    for (int k = 0; k < 4; ++k) history_[k] = samples[used - 1 - static_cast<size_t>(k)];
    fed_ += static_cast<int64_t>(used);
    return did;
}

void LeaderScanner::Pass(int k, int64_t at, int32_t strength,
                         const std::function<void(const LeaderLock&)>& onLock) {
    if (peakLog_) peakLog_->push_back({at, strength, tracks_[k].polarity});
    Onset(tracks_[k], static_cast<double>(at), strength, onLock);
}

void LeaderScanner::FeedStretches(const uint8_t* samples, size_t count,
                                  const std::function<void(const LeaderLock&)>& onLock) {
    static_assert(kLag == 3);
    const int64_t refractory = Refractory();
    // The last four samples before the next one, oldest first, then a stretch of samples.
    constexpr size_t kStretch = 512;  // pairs of samples
    uint8_t buf[4 + 2 * kStretch];
    for (int k = 0; k < 4; ++k) buf[k] = history_[3 - k];
    size_t i = 0;
    // Onsets last several samples: only those at even positions are looked at, which
    // halves the cost; the block reader times the pulses to the sample.
    if (fed_ & 1 && count > 0) {
        std::memmove(buf, buf + 1, 3);
        buf[3] = samples[i++];
    }
    const int64_t onsetsFrom = first_ + kLag + 1;
    // Stretch by stretch: the onset strengths first, then each polarity's peak search on
    // its own. The peaks found reach Onset afterwards, in the order of one pass over both
    // polarities: Onset reads none of the peak search's state.
    int32_t onsets[kStretch];
    Found found[2][kStretch];
    while (i < count) {
        // A feed of odd length ends on a sample whose onset is looked at: its strength
        // needs only the samples before it.
        const size_t len = std::min(2 * kStretch, count - i);
        const size_t m = (len + 1) / 2;
        std::memcpy(buf + 4, samples + i, len);
        const int64_t from = fed_ + static_cast<int64_t>(i);
        for (size_t j = 0; j < m; ++j) {
            const uint8_t* b = buf + 2 * j;
            onsets[j] = b[4] + b[3] - b[1] - b[0];
        }
        for (size_t j = 0; j < m && from + 2 * static_cast<int64_t>(j) < onsetsFrom; ++j) {
            onsets[j] = 0;
        }
        size_t nFound[2];
        for (int k = 0; k < 2; ++k) {
            // Where the last stretch had many peaks, this one likely has too.
            nFound[k] = dense_[k]
                            ? PeakSearch<true>(tracks_[k], onsets, m, from, refractory, found[k])
                            : PeakSearch<false>(tracks_[k], onsets, m, from, refractory, found[k]);
            dense_[k] = nFound[k] * kDenseGap > m;
        }
        for (size_t a = 0, b = 0; a < nFound[0] || b < nFound[1];) {
            const bool first =
                b == nFound[1] || (a < nFound[0] && found[0][a].step <= found[1][b].step);
            const Found& f = first ? found[0][a++] : found[1][b++];
            Pass(first ? 0 : 1, f.at, f.strength, onLock);
        }
        std::memmove(buf, buf + len, 4);
        i += len;
    }
    for (int k = 0; k < 4; ++k) history_[k] = buf[3 - k];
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
