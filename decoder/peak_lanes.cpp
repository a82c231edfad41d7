#include "decoder/peak_lanes.h"

#include <algorithm>

#include "decoder/lane_interleave.h"

namespace zantor {

bool PeakLanes::Available() { return LanesAvailable(); }

#if defined(ZANTOR_LANES)

namespace {

constexpr int kLanes = 8;
constexpr int64_t kCheck = PeakLanes::kCheck;
constexpr int64_t kWarmUp = PeakLanes::kWarmUp;
// Positions are kept in 32 bits, counted from the run's first.
constexpr int64_t kMaxSteps = int64_t{1} << 28;

// One lane's search state before a checkpoint's step, and the peaks it had found by then.
struct Mark {
    int32_t envelope, peak, peakAt, lastEvent;
    bool inPeak;
    uint32_t peaks;
};

// Two searches in the same state at position pos find the same peaks from there on: the
// place and height of a peak matter only while one is under way, and any event further
// back than the refractory time is as good as any other.
bool SameState(const Mark& a, const Mark& b, int32_t pos, int32_t refractory) {
    const int32_t longAgo = pos - refractory - 1;
    return a.envelope == b.envelope && a.inPeak == b.inPeak &&
           (!a.inPeak || (a.peak == b.peak && a.peakAt == b.peakAt)) &&
           std::max(a.lastEvent, longAgo) == std::max(b.lastEvent, longAgo);
}

// One polarity's eight searches, positions in samples from the run's first.
struct Search {
    __m256i envelope, peak, peakAt, lastEvent, inPeak;
};

// A lane and what it found: its stretch's first step, its peaks (steps counted from the
// run's first) and a mark at every checkpoint after its first step.
struct Lane {
    int64_t start = 0;
    std::vector<LanePeak> peaks;
    std::vector<Mark> marks;  // marks[b]: before step start + (b + 1) * kCheck
    const Mark& MarkBefore(int64_t step) const {
        return marks[static_cast<size_t>((step - start) / kCheck - 1)];
    }
};

// The peaks that ended in a block, steps with one first: which lanes, and where and how
// high each lane's peak was.
struct BlockPeaks {
    alignas(32) int32_t at[kCheck * kLanes];
    alignas(32) int32_t height[kCheck * kLanes];
    uint8_t lanes[kCheck];
    int32_t step[kCheck];
};

// One step of a polarity's searches: as LeaderScanner's PeakSearch, lane by lane.
__attribute__((target("avx2"))) inline void Step(Search& s, __m256i v, __m256i pos,
                                                 __m256i refractory, int32_t t, BlockPeaks& out,
                                                 int& n) {
    const __m256i minOnset = _mm256_set1_epi32(LeaderScanner::kMinOnset - 1);
    s.envelope = _mm256_max_epi32(_mm256_slli_epi32(v, 8),
                                  _mm256_sub_epi32(s.envelope, _mm256_srai_epi32(s.envelope, 6)));
    const __m256i ends =
        _mm256_and_si256(s.inPeak, _mm256_cmpgt_epi32(s.peak, _mm256_add_epi32(v, v)));
    const __m256i threeEnvelopes = _mm256_add_epi32(_mm256_slli_epi32(s.envelope, 1), s.envelope);
    const __m256i may = _mm256_and_si256(
        _mm256_cmpgt_epi32(v, minOnset),
        _mm256_andnot_si256(_mm256_cmpgt_epi32(threeEnvelopes, _mm256_slli_epi32(v, 10)),
                            _mm256_cmpgt_epi32(_mm256_sub_epi32(pos, s.lastEvent), refractory)));
    const __m256i starts = _mm256_andnot_si256(s.inPeak, may);
    const __m256i take =
        _mm256_or_si256(starts, _mm256_and_si256(s.inPeak, _mm256_cmpgt_epi32(v, s.peak)));
    // Peaks end at random on noise: every step is written, and counted only with one.
    const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(ends));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.at + n * kLanes), s.peakAt);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.height + n * kLanes), s.peak);
    out.lanes[n] = static_cast<uint8_t>(mask);
    out.step[n] = t;
    n += mask != 0;
    s.lastEvent = _mm256_blendv_epi8(s.lastEvent, s.peakAt, ends);
    s.peak = _mm256_blendv_epi8(s.peak, v, take);
    s.peakAt = _mm256_blendv_epi8(s.peakAt, pos, take);
    s.inPeak = _mm256_or_si256(_mm256_andnot_si256(ends, s.inPeak), starts);
}

__attribute__((target("avx2"))) inline void StoreMarks(const Search& s, Lane* lanes) {
    alignas(32) int32_t v[5][kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(v[0]), s.envelope);
    _mm256_store_si256(reinterpret_cast<__m256i*>(v[1]), s.peak);
    _mm256_store_si256(reinterpret_cast<__m256i*>(v[2]), s.peakAt);
    _mm256_store_si256(reinterpret_cast<__m256i*>(v[3]), s.lastEvent);
    _mm256_store_si256(reinterpret_cast<__m256i*>(v[4]), s.inPeak);
    for (int k = 0; k < kLanes; ++k) {
        lanes[k].marks.push_back(Mark{v[0][k], v[1][k], v[2][k], v[3][k], v[4][k] != 0,
                                      static_cast<uint32_t>(lanes[k].peaks.size())});
    }
}

void TakePeaks(const BlockPeaks& b, int n, int64_t blockStart, Lane* lanes) {
    for (int e = 0; e < n; ++e) {
        for (unsigned m = b.lanes[e]; m != 0; m &= m - 1) {
            const int k = __builtin_ctz(m);
            lanes[k].peaks.push_back(
                LanePeak{b.at[e * kLanes + k], b.height[e * kLanes + k],
                         static_cast<int32_t>(lanes[k].start + blockStart + b.step[e])});
        }
    }
}

__attribute__((target("avx2"))) inline void Load(const Mark* m, Search& s) {
    alignas(32) int32_t v[5][kLanes];
    for (int k = 0; k < kLanes; ++k) {
        v[0][k] = m[k].envelope;
        v[1][k] = m[k].peak;
        v[2][k] = m[k].peakAt;
        v[3][k] = m[k].lastEvent;
        v[4][k] = m[k].inPeak ? -1 : 0;
    }
    s.envelope = _mm256_load_si256(reinterpret_cast<const __m256i*>(v[0]));
    s.peak = _mm256_load_si256(reinterpret_cast<const __m256i*>(v[1]));
    s.peakAt = _mm256_load_si256(reinterpret_cast<const __m256i*>(v[2]));
    s.lastEvent = _mm256_load_si256(reinterpret_cast<const __m256i*>(v[3]));
    s.inPeak = _mm256_load_si256(reinterpret_cast<const __m256i*>(v[4]));
}

// Eight samples, one per lane, widened.
__attribute__((target("avx2"))) inline __m256i Row(const uint8_t* at) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// Steps every lane of both polarities over `length` steps from its start.
__attribute__((target("avx2"))) void StepLanes(const uint8_t* x, int64_t length, int32_t refractory,
                                               const Mark* first, Lane (*lanes)[kLanes]) {
    Search search[2];
    Load(first, search[0]);
    Load(first + kLanes, search[1]);
    const __m256i refr = _mm256_set1_epi32(refractory);
    alignas(32) static thread_local uint8_t in[(2 * kCheck + 4) * kLanes];
    static thread_local BlockPeaks found[2];
    alignas(32) int32_t pos0[kLanes];
    for (int64_t t0 = 0; t0 < length; t0 += kCheck) {
        const uint8_t* from[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            const int64_t step = lanes[0][k].start + t0;
            from[k] = x + 2 * step;  // four samples before the step's position
            pos0[k] = static_cast<int32_t>(2 * step);
        }
        Interleave(from, 2 * kCheck + 3, in);
        __m256i pos = _mm256_load_si256(reinterpret_cast<const __m256i*>(pos0));
        const __m256i two = _mm256_set1_epi32(2);
        int n[2] = {0, 0};
        for (int32_t t = 0; t < kCheck; ++t) {
            // Two samples less the two that stand three before them: rows 4 and 3 less 1 and 0.
            const uint8_t* r = in + 2 * t * kLanes;
            const __m256i onset =
                _mm256_sub_epi32(_mm256_add_epi32(Row(r + 4 * kLanes), Row(r + 3 * kLanes)),
                                 _mm256_add_epi32(Row(r + kLanes), Row(r)));
            Step(search[0], onset, pos, refr, t, found[0], n[0]);
            Step(search[1], _mm256_sub_epi32(_mm256_setzero_si256(), onset), pos, refr, t, found[1],
                 n[1]);
            pos = _mm256_add_epi32(pos, two);
        }
        for (int p = 0; p < 2; ++p) {
            TakePeaks(found[p], n[p], t0, lanes[p]);
            StoreMarks(search[p], lanes[p]);
        }
    }
}

}  // namespace

int64_t PeakLanes::Run(const uint8_t* x, int64_t p0, int64_t steps, int32_t refractory,
                       LeaderScanner::Track* tracks, std::vector<LanePeak>* peaks) {
    steps = std::min(steps, kMaxSteps);
    // Lane k searches [kL - kWarmUp, (k + 1)L + kWarmUp); the first from 0.
    const int64_t stride = (steps - kWarmUp) / kLanes / kCheck * kCheck;
    if (!Available() || steps < kMinSteps || stride < 2 * kWarmUp) return 0;
    const int64_t length = stride + 2 * kWarmUp;

    // Kept from run to run, so that their pages are not faulted in again for each.
    static thread_local Lane lanes[2][kLanes];
    Mark first[2][kLanes];
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < kLanes; ++k) {
            Lane& lane = lanes[p][k];
            lane.start = k == 0 ? 0 : k * stride - kWarmUp;
            lane.marks.clear();
            lane.peaks.clear();
            lane.marks.reserve(static_cast<size_t>(length / kCheck));
            lane.peaks.reserve(static_cast<size_t>(length / 16));
            // A fresh search: its last event long before its start.
            const auto start = static_cast<int32_t>(2 * lane.start);
            first[p][k] = Mark{0, 0, 0, start - refractory - 1, false, 0};
        }
        // The first lane goes on from where the scanner stands.
        const LeaderScanner::Track& t = tracks[p];
        first[p][0] =
            Mark{t.envelope,
                 t.peak,
                 t.inPeak ? static_cast<int32_t>(t.peakAt - p0) : 0,
                 static_cast<int32_t>(std::max<int64_t>(t.lastEvent - p0, -refractory - 1)),
                 t.inPeak,
                 0};
    }
    StepLanes(x, length, refractory, &first[0][0], lanes);

    // Each lane takes over from the one before where both polarities' searches met it.
    int64_t cut[2][kLanes] = {};
    int good = 1;
    for (; good < kLanes; ++good) {
        bool met[2] = {false, false};
        for (int p = 0; p < 2; ++p) {
            const Lane& before = lanes[p][good - 1];
            const Lane& lane = lanes[p][good];
            for (int64_t g = lane.start + kCheck; g <= good * stride + kWarmUp && !met[p];
                 g += kCheck) {
                const Mark& a = before.MarkBefore(g);
                const Mark& b = lane.MarkBefore(g);
                if (SameState(a, b, static_cast<int32_t>(2 * g), refractory)) {
                    met[p] = true;
                    cut[p][good] = g;
                }
            }
        }
        if (!met[0] || !met[1]) break;
    }
    // From the first lane to the last that met, each up to where the next took over.
    const int64_t done = lanes[0][good - 1].start + length;
    for (int p = 0; p < 2; ++p) {
        std::vector<LanePeak>& out = peaks[p];
        out.clear();
        for (int k = 0; k < good; ++k) {
            const Lane& lane = lanes[p][k];
            const size_t from = k == 0 ? 0 : lane.MarkBefore(cut[p][k]).peaks;
            const size_t to =
                k + 1 < good ? lane.MarkBefore(cut[p][k + 1]).peaks : lane.peaks.size();
            for (size_t e = from; e < to; ++e) {
                LanePeak peak = lane.peaks[e];
                peak.at += p0;
                out.push_back(peak);
            }
        }
        const Mark& end = lanes[p][good - 1].marks.back();
        LeaderScanner::Track& t = tracks[p];
        t.envelope = end.envelope;
        t.peak = end.peak;
        t.inPeak = end.inPeak;
        t.peakAt = p0 + end.peakAt;
        t.lastEvent = p0 + end.lastEvent;
    }
    return done;
}

#else

int64_t PeakLanes::Run(const uint8_t*, int64_t, int64_t, int32_t, LeaderScanner::Track*,
                       std::vector<LanePeak>*) {
    return 0;
}

#endif

}  // namespace zantor
