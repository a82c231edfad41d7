#pragma once
// The level of a converted recording and its samples until the gain is known: a histogram
// of float samples and the extremes of every chunk, from which the gain is taken; the
// resampled samples kept as 16-bit blocks; and the quantising of those blocks to 8 bits.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace zantor::loading {

// Counts of floats by the top 16 bits of their bit pattern: sign, exponent and 7 bits of
// mantissa, so every bin is under 1 % wide at any level, from a 24-bit file's faintest
// hiss to full scale, and adding a sample is one increment.
class FloatHistogram {
  public:
    FloatHistogram() : counts_(65536, 0) {}
    void Add(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        ++counts_[bits >> 16];
    }
    // The value with at most `skip` finite samples below it (Lowest) or above it (Highest).
    double Lowest(uint64_t skip) const { return Walk(skip, false); }
    double Highest(uint64_t skip) const { return Walk(skip, true); }
    void Merge(const FloatHistogram& other) {
        for (size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
    }

  private:
    static bool IsFinite(uint32_t key) { return ((key >> 7) & 0xFF) != 0xFF; }
    static double Value(uint32_t key) {
        const uint32_t bits = (key << 16) | 0x8000;  // the middle of the bin
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Ascending order of value: negative keys from the largest magnitude down, then the
    // positive ones up.
    static uint32_t KeyAt(uint32_t rank) { return rank < 32768 ? 0xFFFF - rank : rank - 32768; }
    double Walk(uint64_t skip, bool fromTop) const {
        uint64_t seen = 0;
        for (uint32_t i = 0; i < 65536; ++i) {
            const uint32_t key = KeyAt(fromTop ? 65535 - i : i);
            if (!IsFinite(key)) continue;
            seen += counts_[key];
            if (seen > skip) return Value(key);
        }
        return 0;
    }
    std::vector<uint64_t> counts_;
};

// The extremes of every chunk, as far as three chunks agree: a click stays within one chunk,
// a stretch of tape spans several.
struct ChunkExtremes {
    float lows[3] = {0, 0, 0};   // the three lowest chunk minima, lowest first
    float highs[3] = {0, 0, 0};  // the three highest chunk maxima, highest first
    int chunks = 0;
    void Add(float lo, float hi) {
        if (chunks < 3) {
            lows[chunks] = lo;
            highs[chunks] = hi;
            std::sort(lows, lows + chunks + 1);
            std::sort(highs, highs + chunks + 1, std::greater<float>());
        } else {
            if (lo < lows[2]) {
                lows[2] = lo;
                std::sort(lows, lows + 3);
            }
            if (hi > highs[2]) {
                highs[2] = hi;
                std::sort(highs, highs + 3, std::greater<float>());
            }
        }
        ++chunks;
    }
    void Merge(const ChunkExtremes& other) {
        for (int i = 0; i < std::min(other.chunks, 3); ++i) Add(other.lows[i], other.highs[i]);
        // The chunks beyond the three kept count too.
        chunks += std::max(0, other.chunks - 3);
    }
    double Low() const { return chunks >= 3 ? lows[2] : 0; }
    double High() const { return chunks >= 3 ? highs[2] : 0; }
};

// Lowest and highest of n finite floats.
std::pair<float, float> Extremes(const float* v, size_t n);

// Resampled samples are kept as 16-bit integers until the gain is known: half the memory of
// floats. Each block has a power-of-two scale of its own, so that a quiet 24-bit or float
// recording keeps its steps; the scale only falls, when a louder stretch needs room.
constexpr int kMaxExp = 100;   // a float recording may be far below -100 dB
constexpr int kMinExp = -126;  // room for the largest float

struct Block {
    int16_t* data = nullptr;
    size_t count = 0;
    int exp = 0;  // data = value * 2^exp
};

// Blocks are carved one after another from an arena when the length of the result is known
// beforehand, else each is mapped on its own, so that it is given back to the system once
// quantised.
class BlockList {
  public:
    BlockList() = default;
    BlockList(int16_t* arena, size_t capacity) : arena_(arena), capacity_(capacity) {}
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;
    ~BlockList();
    // Appends n values at 2^exp, as far as an arena has room; no |value| * 2^exp may pass
    // 32767.
    void Append(const float* v, size_t n, int exp);
    // Takes other's blocks after these.
    void Splice(BlockList& other);
    std::vector<Block>& blocks() { return blocks_; }
    const std::vector<Block>& blocks() const { return blocks_; }
    uint64_t size() const { return size_; }
    bool mapped() const { return !arena_; }

  private:
    int16_t* arena_ = nullptr;
    size_t capacity_ = 0;
    std::vector<Block> blocks_;
    uint64_t size_ = 0;
};

// n values at 2^exp as 16-bit integers, rounded; no |value| * 2^exp may pass 32767.
void ToInt16(const float* v, size_t n, int exp, int16_t* out);
// n 16-bit values at 2^exp as 8-bit samples with the gain: y = 128 + (value - centre) * scale,
// clamped, rounded.
void QuantiseRun(const int16_t* in, size_t n, int exp, double centre, double scale, uint8_t* out);

// Quantises mapped blocks into out with the gain (y = 128 + (value - centre) * scale,
// clamped, rounded), in two halves at once, giving each block back as soon as it is done.
void QuantiseMapped(BlockList& list, double centre, double scale, uint8_t* out);
// The same for blocks that lie one after another in an arena from out on (or later), into
// out, in order: each 8-bit sample lands where 16-bit ones were already read.
void QuantiseInPlace(std::span<const Block> blocks, double centre, double scale, uint8_t* out);
// Gives the pages of [p + keep, p + total) back to the system; the allocation stays whole.
void ReleaseTail(uint8_t* p, uint64_t keep, uint64_t total);

}  // namespace zantor::loading
