#pragma once
// The raw segmentation of clean_list.cpp's pieces, handing its runs to the fused stages
// (clean_stages.h). Used by clean_list.cpp only.

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "decoder/clean_stages.h"

namespace zantor::clean {

// Calls f(k) for every k in [0, len) where dirs[k + 1] differs from dirs[k], in order, until
// f returns true; returns whether it did.
template <typename F>
inline bool ForEachChange(const int8_t* dirs, int64_t len, F&& f) {
    int64_t k = 0;
#if defined(__SSE2__)
    // 64 steps at a time: on noise a change comes every sample or two, and the loop over
    // a mask's bits then ends less often.
    const auto changes16 = [dirs](int64_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dirs + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dirs + at + 1));
        return static_cast<uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) & 0xFFFF);
    };
    for (; k + 64 <= len; k += 64) {
        uint64_t mask = changes16(k) | changes16(k + 16) << 16 | changes16(k + 32) << 32 |
                        changes16(k + 48) << 48;
        while (mask) {
            if (f(k + std::countr_zero(mask))) return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; k < len; ++k) {
        if (dirs[k + 1] != dirs[k] && f(k)) return true;
    }
    return false;
}

// The second word of a Run, little-endian: its levels and direction, the rest zero.
static_assert(std::endian::native == std::endian::little && offsetof(Run, end) == 4 &&
                  offsetof(Run, startLevel) == 8 && offsetof(Run, endLevel) == 9 &&
                  offsetof(Run, dir) == 10 && sizeof(Run) == 16,
              "a run is two words: its places, then its levels and direction");
inline uint64_t RunLevels(uint8_t startLevel, uint8_t endLevel, int8_t dir) {
    return startLevel | static_cast<uint64_t>(endLevel) << 8 |
           static_cast<uint64_t>(static_cast<uint8_t>(dir)) << 16;
}

// The raw segmentation: a run ends where the direction of the step changes. The steps'
// directions are worked out a block at a time, and only the change points are visited.
// The run in progress is handed on whole, built in registers.
class Segmenter {
  public:
    // The run in progress starts flat at sample from.
    Segmenter(const uint8_t* s, int64_t from)
        : s_(s), wStart_(static_cast<int32_t>(from)), wStartLevel_(s[from]) {}

    // The steps into samples [from, to). Once a run has been handed on at a sample at or
    // after watch.next (the first sample of the next run), watch(i) is asked whether to stop;
    // returns the sample it stopped at, or to. Every so many samples, stop() is asked too.
    template <typename Next, typename Watch, typename Stop>
    int64_t Steps(int64_t from, int64_t to, Next& next, Watch& watch, Stop&& stop) {
        // A block's runs fit in a batch.
        constexpr int64_t kBlock = Next::kInput;
        int8_t dirs[kBlock + 1];
        int64_t stoppedAt = to;
        // The run in progress, as the first word of a Run (its start in the low half) and
        // the second (its start level and direction).
        uint64_t places = static_cast<uint32_t>(wStart_);
        uint64_t levels = RunLevels(wStartLevel_, 0, wDir_);
        int64_t watchAt = watch.next;
        int blocks = 0;
        for (int64_t base = from; base < to; base += kBlock) {
            if (blocks++ % 256 == 0 && stop()) {
                stoppedAt = base;
                break;
            }
            const int64_t len = std::min(kBlock, to - base);
            const uint8_t* cur = s_ + base;
            dirs[0] = static_cast<int8_t>(levels >> 16);
            for (int64_t k = 0; k < len; ++k) {
                dirs[k + 1] = static_cast<int8_t>((cur[k] > cur[k - 1]) - (cur[k] < cur[k - 1]));
            }
            // The runs go on a block at a time; at a watched sample, those so far go first.
            Run* runs = next.Space();
            int64_t m = 0;
            const bool stopped = ForEachChange(dirs, len, [&](int64_t k) {
                const int64_t i = base + k;  // the first sample of the new run
                const uint64_t end = static_cast<uint32_t>(static_cast<int32_t>(i - 1));
                const uint64_t word0 = places | end << 32;
                const uint64_t word1 = levels | RunLevels(0, cur[k - 1], 0);
                std::memcpy(reinterpret_cast<char*>(runs + m), &word0, 8);
                std::memcpy(reinterpret_cast<char*>(runs + m) + 8, &word1, 8);
                ++m;
                places = static_cast<uint32_t>(static_cast<int32_t>(i));
                levels = RunLevels(cur[k], 0, dirs[k + 1]);
                if (i >= watchAt) [[unlikely]] {
                    next.Feed(m);
                    runs = next.Space();
                    m = 0;
                    const bool stop = watch(i);
                    watchAt = watch.next;
                    return stop;
                }
                return false;
            });
            next.Feed(m);
            if (stopped) {
                stoppedAt = -1;  // stopped inside the block, at a change
                break;
            }
        }
        wStart_ = static_cast<int32_t>(places);
        wStartLevel_ = static_cast<uint8_t>(levels);
        wDir_ = static_cast<int8_t>(levels >> 16);
        return stoppedAt < 0 ? wStart_ : stoppedAt;
    }

    // The run in progress, ending at the recording's last sample n - 1.
    template <typename Next>
    void Finish(int64_t n, Next& next) {
        next(Run{wStart_, static_cast<int32_t>(n - 1), wStartLevel_, s_[n - 1], wDir_});
    }

  private:
    const uint8_t* s_;
    int32_t wStart_;
    uint8_t wStartLevel_;
    int8_t wDir_ = 0;
};

// No sample is watched.
struct WatchNothing {
    int64_t next = std::numeric_limits<int64_t>::max();
    bool operator()(int64_t) { return false; }
};

}  // namespace zantor::clean
