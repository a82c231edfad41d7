#pragma once
// Minimum and maximum of any stretch of a recording without reading it all: a pyramid of
// per-bucket minima and maxima, built once per load. A paint asks for one stretch per pixel
// column and reads at most two partial buckets of samples plus one entry per level.

#include <cstdint>
#include <vector>

namespace zantor::app {

class TapeOverview {
  public:
    struct Range {
        uint8_t min = 255;
        uint8_t max = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    // Samples per bucket of the lowest level.
    static constexpr int64_t kBucket = 256;

    // Reads every sample once. The samples are not copied: they must stay unchanged and
    // alive until Clear or the next Build.
    void Build(const uint8_t* samples, int64_t count);
    void Clear();

    int64_t SampleCount() const { return count_; }
    const uint8_t* Samples() const { return samples_; }

    // Of the samples [from, to), clamped to the recording; an empty stretch gives the
    // empty Range (min 255, max 0).
    Range MinMax(int64_t from, int64_t to) const;

    // columns stretches of equal share of [from, to): column c covers
    // [from + (to - from) * c / columns, from + (to - from) * (c + 1) / columns).
    std::vector<Range> Columns(int64_t from, int64_t to, int columns) const;

  private:
    const uint8_t* samples_ = nullptr;
    int64_t count_ = 0;
    // levels_[0][i] covers samples [i * kBucket, (i + 1) * kBucket); each level above
    // joins two neighbours of the one below.
    std::vector<std::vector<Range>> levels_;
};

}  // namespace zantor::app
