/*
 * Builds levels of minima and maxima bottom up and answers range queries from them. Build scans
 * the samples into buckets and halves the list until one entry is left; MinMax climbs those levels
 * for the middle of a stretch and goes back to the samples for its ends; Columns calls MinMax once
 * per column. Before Build, or after Clear, queries give the empty Range.
 */
#include "app/tape_overview.h"

#include <algorithm>

namespace zantor::app {

namespace {

void Join(TapeOverview::Range& into, TapeOverview::Range r) {
    into.min = std::min(into.min, r.min);
    into.max = std::max(into.max, r.max);
}

TapeOverview::Range ScanRange(const uint8_t* s, int64_t from, int64_t to) {
    // Starting from 255 and 0 makes an empty stretch neutral: joining its result into another
    // Range changes nothing.
    uint8_t lo = 255, hi = 0;
    for (int64_t i = from; i < to; ++i) {
        lo = std::min(lo, s[i]);
        hi = std::max(hi, s[i]);
    }
    return {lo, hi};
}

// A whole bucket: a fixed trip count, which the compiler vectorises even at -O2 (a one-hour
// recording's overview in about 20 ms instead of about 180).
TapeOverview::Range ScanBucket(const uint8_t* s) {
    uint8_t lo = 255, hi = 0;
    for (int64_t i = 0; i < TapeOverview::kBucket; ++i) {
        lo = std::min(lo, s[i]);
        hi = std::max(hi, s[i]);
    }
    return {lo, hi};
}

}  // namespace

void TapeOverview::Build(const uint8_t* samples, int64_t count) {
    Clear();
    if (!samples || count <= 0) return;
    samples_ = samples;
    count_ = count;
    // Rounded up, so a partial last bucket gets an entry: 600 samples give 3, the third covering
    // 512 to 599.
    std::vector<Range> base(static_cast<size_t>((count + kBucket - 1) / kBucket));
    const size_t whole = static_cast<size_t>(count / kBucket);
    for (size_t i = 0; i < whole; ++i) base[i] = ScanBucket(samples + i * kBucket);
    if (whole < base.size()) {
        base[whole] = ScanRange(samples, static_cast<int64_t>(whole) * kBucket, count);
    }
    levels_.push_back(std::move(base));
    while (levels_.back().size() > 1) {
        // This reference points into levels_, so it must not be used after the push_back below,
        // which may move the vectors.
        const std::vector<Range>& below = levels_.back();
        std::vector<Range> above((below.size() + 1) / 2);
        for (size_t i = 0; i < above.size(); ++i) {
            above[i] = below[2 * i];
            // With an odd count the last entry has no neighbour and goes up alone: 3 entries
            // become 2, then 1.
            if (2 * i + 1 < below.size()) Join(above[i], below[2 * i + 1]);
        }
        levels_.push_back(std::move(above));
    }
}

void TapeOverview::Clear() {
    samples_ = nullptr;
    count_ = 0;
    levels_.clear();
}

TapeOverview::Range TapeOverview::MinMax(int64_t from, int64_t to) const {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, count_);
    if (from >= to) return {};
    // Beyond this length at least one whole bucket lies inside. In a shorter stretch b0 could
    // exceed b1, and the end scans would read outside it: 10 to 20 gives b0 = 1, b1 = 0.
    if (to - from <= 2 * kBucket) return ScanRange(samples_, from, to);

    // Whole buckets [b0, b1) from the pyramid, the partial ones at both ends sample by sample.
    int64_t b0 = (from + kBucket - 1) / kBucket;
    int64_t b1 = to / kBucket;
    Range r = ScanRange(samples_, from, b0 * kBucket);
    Join(r, ScanRange(samples_, b1 * kBucket, to));
    for (size_t level = 0; b0 < b1; ++level) {
        const std::vector<Range>& l = levels_[level];
        // An odd b0 or b1 splits a pair, so that entry is taken here and the rest is left to the
        // next level. For 100 to 2000, buckets 1 to 6 remain: level 0 gives 1 and 6, level 1 gives
        // entries 1 and 2, which are buckets 2 to 5.
        if (b0 & 1) Join(r, l[static_cast<size_t>(b0++)]);
        if (b1 & 1) Join(r, l[static_cast<size_t>(--b1)]);
        b0 /= 2;
        b1 /= 2;
    }
    return r;
}

std::vector<TapeOverview::Range> TapeOverview::Columns(int64_t from, int64_t to,
                                                       int columns) const {
    std::vector<Range> out(static_cast<size_t>(std::max(columns, 0)));
    const int64_t span = to - from;
    for (int c = 0; c < columns; ++c) {
        // Multiplying before dividing makes neighbours share a bound, so no sample is skipped: 10
        // samples in 4 columns split at 0, 2, 5, 7 and 10.
        out[static_cast<size_t>(c)] =
            MinMax(from + span * c / columns, from + span * (c + 1) / columns);
    }
    return out;
}

}  // namespace zantor::app
