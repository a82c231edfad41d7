// The segmentation and the first four clean-up stages fused into one pass over the samples,
// the list kept compact, then the noise passes in place. Every count is the stepwise
// stages'.

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "decoder/conversion.h"

namespace zantor {

std::vector<Segment> Conversion::FusedCleanList() {
    std::vector<Segment> out;
    int32_t counts[4];
    BuildCleanList(counts);
    for (int pass = 1; pass <= 5 && RemoveNoiseSpikesClean() > 0; ++pass) {
    }
    for (int32_t i = 0; i < clean_.Count(); ++i) {
        Segment s{};
        s.StartPos = clean_.StartPos(i);
        s.EndPos = clean_.EndPos(i);
        s.StartLevel = clean_.StartLevels[i];
        s.EndLevel = clean_.EndLevels[i];
        s.Len = clean_.Len(i);
        s.LevelDiff = clean_.LevelDiff(i);
        s.Direction = clean_.Direction(i);
        out.push_back(s);
    }
    clean_ = CleanList();
    return out;
}

namespace {

// Calls f(k) for every k in [0, len) where dirs[k + 1] differs from dirs[k], in order.
template <typename F>
inline void ForEachChange(const int8_t* dirs, int64_t len, F&& f) {
    int64_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= len; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dirs + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dirs + k + 1));
        unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFF;
        while (mask) {
            f(k + __builtin_ctz(mask));
            mask &= mask - 1;
        }
    }
#endif
    for (; k < len; ++k) {
        if (dirs[k + 1] != dirs[k]) f(k);
    }
}

// One run on its way through the fused stages: a Segment without the fields they do not
// read, aligned so that it moves as one 16-byte word.
struct alignas(16) Run {
    int32_t start;
    int32_t end;
    uint8_t startLevel;
    uint8_t endLevel;
    int8_t dir;
};

}  // namespace

void Conversion::BuildCleanList(int32_t counts[4]) {
    clean_ = CleanList();
    const int64_t n = Samples.SampleCount;
    if (n == 0) {
        counts[0] = counts[1] = counts[2] = counts[3] = 0;
        return;
    }
    const uint8_t* s = Samples.data();
    CleanList& out = clean_;
    // Upper bound; pages never written are never resident.
    out.Starts.Allocate(static_cast<size_t>(n) + 2);
    out.StartLevels.Allocate(static_cast<size_t>(n) + 1);
    out.EndLevels.Allocate(static_cast<size_t>(n) + 1);
    int32_t* starts = out.Starts.data();
    uint8_t* startLevels = out.StartLevels.data();
    uint8_t* endLevels = out.EndLevels.data();

    int64_t rawCount = 0, mergedCount = 0, nonFlatCount = 0, joinedCount = 0;
    bool contiguous = true;
    int32_t lastEnd = 0;

    // Stage 4, joining neighbours that run the same way, then storage.
    Run joined{};
    bool haveJoined = false;
    auto store = [&](const Run& r) {
        if (joinedCount == 0) {
            out.FirstDirection = r.dir;
        } else if (r.start != lastEnd + 1) {
            contiguous = false;
        }
        starts[joinedCount] = r.start;
        startLevels[joinedCount] = r.startLevel;
        endLevels[joinedCount] = r.endLevel;
        lastEnd = r.end;
        ++joinedCount;
    };
    auto join = [&](const Run& r) {
        ++nonFlatCount;
        if (haveJoined && r.dir == joined.dir) {
            joined.end = r.end;
            joined.endLevel = r.endLevel;
            return;
        }
        if (haveJoined) store(joined);
        joined = r;
        haveJoined = true;
    };

    // Stages 2 and 3: a flat record between two others is shared out at its midpoint,
    // then flat records are dropped. a and b wait for the record after b.
    Run a{}, b{};
    int64_t bIndex = -1;  // index of b in the merged list; a is bIndex - 1
    auto spread = [&](Run c) {
        if (bIndex >= 1 && b.dir == 0) {
            int64_t m = (static_cast<int64_t>(b.start) + b.end) / 2;
            a.end = static_cast<int32_t>(m);
            c.start = static_cast<int32_t>(m + 1);
        }
        if (bIndex >= 1 && a.dir != 0) join(a);
        a = b;
        b = c;
        ++bIndex;
        ++mergedCount;
    };

    // Stage 1: a rise or fall interrupted by one flat record becomes one run. A record
    // is examined once three more follow it; the last three never are.
    // A ring of four runs, so that no run is copied while it waits.
    Run q[4];
    unsigned head = 0, qn = 0;
    auto merge = [&](const Run& r) {
        q[(head + qn++) & 3] = r;
        if (qn < 4) return;
        const Run& x0 = q[head];
        const Run& x1 = q[(head + 1) & 3];
        const Run& x2 = q[(head + 2) & 3];
        if (x0.dir != 0 && x1.dir == 0 && x2.dir == x0.dir) {
            Run m = x0;
            m.end = x2.end;
            m.endLevel = x2.endLevel;
            spread(m);
            head = (head + 3) & 3;
            qn = 1;
        } else {
            spread(x0);
            head = (head + 1) & 3;
            qn = 3;
        }
    };

    // The raw segmentation: a run ends where the direction of the step changes. The
    // steps' directions are worked out a block at a time, and only the change points
    // are visited.
    // The run in progress is kept in scalars and handed on whole, built in registers.
    int32_t wStart = 0;
    uint8_t wStartLevel = s[0];
    int8_t wDir = 0;
    ++rawCount;
    merge(Run{0, 0, s[0], s[0], 0});  // the zero-length flat record at sample 0
    constexpr int64_t kBlock = 4096;
    int8_t dirs[kBlock + 1];
    for (int64_t base = 1; base < n; base += kBlock) {
        if ((base - 1) % (kBlock << 6) == 0) ThrowIfCancelled(Options.cancel);
        const int64_t len = std::min(kBlock, n - base);
        const uint8_t* cur = s + base;
        dirs[0] = wDir;
        for (int64_t k = 0; k < len; ++k) {
            dirs[k + 1] = static_cast<int8_t>((cur[k] > cur[k - 1]) - (cur[k] < cur[k - 1]));
        }
        ForEachChange(dirs, len, [&](int64_t k) {
            const int64_t i = base + k;  // the first sample of the new run
            ++rawCount;
            merge(Run{wStart, static_cast<int32_t>(i - 1), wStartLevel, s[i - 1], wDir});
            wDir = dirs[k + 1];
            wStart = static_cast<int32_t>(i);
            wStartLevel = s[i];
        });
    }
    ++rawCount;
    merge(Run{wStart, static_cast<int32_t>(n - 1), wStartLevel, s[n - 1], wDir});

    // Flush: the merged list's last record is never spread.
    if (bIndex >= 1 && a.dir != 0) join(a);
    if (bIndex >= 0 && b.dir != 0) join(b);
    if (haveJoined) store(joined);
    if (joinedCount > 0) starts[joinedCount] = lastEnd + 1;
    out.Records = static_cast<int32_t>(joinedCount);

    if (rawCount > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    // A flat record is shared out between its neighbours or, first or last, dropped with
    // nothing after or before it, and runs are only ever joined whole: the records always
    // touch. Should that ever fail, stop rather than read a wrong list.
    if (!contiguous) throw std::logic_error("internal error: the cleaned slope list has a gap");
    counts[0] = static_cast<int32_t>(rawCount);
    counts[1] = static_cast<int32_t>(mergedCount);
    counts[2] = static_cast<int32_t>(nonFlatCount);
    counts[3] = static_cast<int32_t>(joinedCount);
}

int32_t Conversion::RemoveNoiseSpikesClean() {
    SpikesRemoved = 0;
    CleanList& L = clean_;
    const int32_t n = L.Count();
    if (n <= 0) return 0;
    int32_t start = L.Starts[0], end = L.EndPos(0);
    uint8_t startLevel = L.StartLevels[0], endLevel = L.EndLevels[0];
    int8_t dir = L.Direction(0);
    int32_t o = 0;
    int32_t i = 1;
    int32_t lastEnd = 0;
    CancelCheck cancel(Options.cancel, 1u << 20);
    // In place: the output index stays behind the records still to be read.
    while (i < n - 3) {
        cancel.Tick();
        if (L.Len(i) < Settings.NoiseMaxLen && std::abs(L.LevelDiff(i)) < Settings.NoiseMaxDiff) {
            end = L.EndPos(i + 1);
            endLevel = dir == -1 ? std::min(endLevel, L.EndLevels[i + 1])
                                 : std::max(endLevel, L.EndLevels[i + 1]);
            ++SpikesRemoved;
            i += 2;
        } else {
            L.Starts[o] = start;
            L.StartLevels[o] = startLevel;
            L.EndLevels[o] = endLevel;
            lastEnd = end;
            ++o;
            start = L.Starts[i];
            end = L.EndPos(i);
            startLevel = L.StartLevels[i];
            endLevel = L.EndLevels[i];
            dir = L.Direction(i);
            ++i;
        }
    }
    if (o > 0) L.Starts[o] = lastEnd + 1;
    L.Records = o;
    return SpikesRemoved;
}

}  // namespace zantor
