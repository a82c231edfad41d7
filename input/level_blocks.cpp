#include "input/level_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <new>

#include "core/big_array.h"
#include "input/sound_input_detail.h"

namespace zantor::loading {

namespace {

constexpr size_t kBlockSamples = size_t{1} << 21;  // 4 MiB: two huge pages

// Mapped on its own, so that it is given back to the system once quantised, and aligned to
// huge pages, which fault in far cheaper.
int16_t* MapBlock() {
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    constexpr size_t kBytes = kBlockSamples * sizeof(int16_t);
    void* p =
        mmap(nullptr, kBytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = (raw + kHuge - 1) & ~(kHuge - 1);
    if (begin > raw) munmap(p, begin - raw);
    if (raw + kHuge > begin) munmap(reinterpret_cast<void*>(begin + kBytes), raw + kHuge - begin);
    AdviseHugePages(reinterpret_cast<void*>(begin), kBytes);
    return reinterpret_cast<int16_t*>(begin);
}

void UnmapBlock(Block& b) {
    if (b.data) munmap(b.data, kBlockSamples * sizeof(int16_t));
    b.data = nullptr;
}

// The loops every sample passes, compiled for any processor and once more with AVX2, which
// runs them eight at a time with the same results.
[[gnu::always_inline]] inline std::pair<int32_t, int32_t> ExtremeKeys(const float* v, size_t n) {
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (size_t i = 0; i < n; ++i) {
        int32_t bits;
        std::memcpy(&bits, &v[i], sizeof bits);
        // Negative floats count down as their bits count up: flip them into order.
        const int32_t key = bits ^ ((bits >> 31) & 0x7FFFFFFF);
        low = std::min(low, key);
        high = std::max(high, key);
    }
    return {low, high};
}

__attribute__((target("avx2"))) std::pair<int32_t, int32_t> ExtremeKeysWide(const float* v,
                                                                            size_t n) {
    return ExtremeKeys(v, n);
}

// In integers the clamp runs several samples at a time.
[[gnu::always_inline]] inline void QuantiseLoop(const int16_t* in, size_t n, float a, float c,
                                                uint8_t* out) {
    for (size_t i = 0; i < n; ++i) {
        const int y = static_cast<int>(static_cast<float>(in[i]) * a + c);
        out[i] = static_cast<uint8_t>(std::clamp(y, 0, 255));
    }
}

__attribute__((target("avx2"))) void QuantiseLoopWide(const int16_t* in, size_t n, float a, float c,
                                                      uint8_t* out) {
    QuantiseLoop(in, n, a, c, out);
}

[[gnu::always_inline]] inline void ToInt16Loop(const float* v, size_t n, float scale,
                                               int16_t* out) {
    for (size_t i = 0; i < n; ++i) {
        // Adding 1.5 * 2^23 leaves the value rounded to an integer in the low bits of the
        // float: a rounding the compiler runs several at a time.
        const float x = v[i] * scale + 12582912.0f;
        int32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        out[i] = static_cast<int16_t>(bits - 0x4B400000);
    }
}

__attribute__((target("avx2"))) void ToInt16LoopWide(const float* v, size_t n, float scale,
                                                     int16_t* out) {
    ToInt16Loop(v, n, scale, out);
}

}  // namespace

// Lowest and highest of n finite floats. Compared as integers, which the compiler runs
// several at a time: the resampled stream passes here whole.
std::pair<float, float> Extremes(const float* v, size_t n) {
    const auto [low, high] = WideLanes() ? ExtremeKeysWide(v, n) : ExtremeKeys(v, n);
    const auto toFloat = [](int32_t key) {
        const int32_t bits = key ^ ((key >> 31) & 0x7FFFFFFF);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    return {toFloat(low), toFloat(high)};
}

void QuantiseRun(const int16_t* in, size_t n, int exp, double centre, double scale, uint8_t* out) {
    // Bounded so that no sample passes the int range: a gain beyond them sends every sample
    // away from the centre to a limit all the same.
    const auto a = static_cast<float>(std::clamp(std::ldexp(scale, -exp), -3e4, 3e4));
    const auto c = static_cast<float>(std::clamp(128.5 - centre * scale, -1e9, 1e9));
    WideLanes() ? QuantiseLoopWide(in, n, a, c, out) : QuantiseLoop(in, n, a, c, out);
}

void ToInt16(const float* v, size_t n, int exp, int16_t* out) {
    const float scale = std::ldexp(1.0f, exp);
    WideLanes() ? ToInt16LoopWide(v, n, scale, out) : ToInt16Loop(v, n, scale, out);
}

BlockList::~BlockList() {
    if (!arena_) {
        for (Block& b : blocks_) UnmapBlock(b);
    }
}

void BlockList::Append(const float* v, size_t n, int exp) {
    while (n > 0) {
        if (arena_ && size_ == capacity_) return;
        if (blocks_.empty() || blocks_.back().exp != exp ||
            (!arena_ && blocks_.back().count == kBlockSamples)) {
            blocks_.reserve(blocks_.size() + 1);
            blocks_.push_back({arena_ ? arena_ + size_ : MapBlock(), 0, exp});
        }
        Block& b = blocks_.back();
        const size_t room = arena_ ? capacity_ - size_ : kBlockSamples - b.count;
        const size_t take = std::min(n, room);
        ToInt16(v, take, exp, b.data + b.count);
        b.count += take;
        size_ += take;
        v += take;
        n -= take;
    }
}

void BlockList::Splice(BlockList& other) {
    blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    size_ += other.size_;
    other.blocks_.clear();
    other.size_ = 0;
    if (!arena_) arena_ = other.arena_;
}

void QuantiseMapped(BlockList& list, double centre, double scale, uint8_t* out) {
    std::vector<Block>& blocks = list.blocks();
    const auto run = [&](size_t from, size_t to, uint64_t at) {
        for (size_t i = from; i < to; ++i) {
            QuantiseRun(blocks[i].data, blocks[i].count, blocks[i].exp, centre, scale, out + at);
            at += blocks[i].count;
            UnmapBlock(blocks[i]);
        }
    };
    // The block where the second half begins, and the sample it begins at.
    size_t middle = 0;
    uint64_t before = 0;
    while (middle < blocks.size() && before + blocks[middle].count <= list.size() / 2) {
        before += blocks[middle].count;
        ++middle;
    }
    if (middle == 0 || middle == blocks.size()) {
        run(0, blocks.size(), 0);
        return;
    }
    Worker worker([&] { run(middle, blocks.size(), before); });
    run(0, middle, 0);
    worker.Join();
}

// Each step is copied out first: its 8-bit samples may land on its own 16-bit ones.
void QuantiseInPlace(std::span<const Block> blocks, double centre, double scale, uint8_t* out) {
    constexpr size_t kStep = 4096;
    int16_t step[kStep];
    uint64_t at = 0;
    for (const Block& b : blocks) {
        for (size_t i = 0; i < b.count; i += kStep) {
            const size_t n = std::min(kStep, b.count - i);
            std::memcpy(step, b.data + i, n * sizeof(int16_t));
            QuantiseRun(step, n, b.exp, centre, scale, out + at);
            at += n;
        }
    }
}

// Gives the pages of [p + keep, p + total) back to the system; the allocation stays whole.
void ReleaseTail(uint8_t* p, uint64_t keep, uint64_t total) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + keep + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + total) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace zantor::loading
