#include "decoder/edge_lanes.h"

#include <algorithm>

#include "decoder/lane_interleave.h"

namespace zantor {

bool EdgeLanes::Available() { return LanesAvailable(); }

void EdgeLanes::SetRise(State& st, const EdgeTrack& track, const Piece& piece, size_t k,
                        int32_t r) {
    st.riseAt = track.begin + static_cast<int64_t>(piece.from) + r;
    st.riseBefore =
        r == 0 ? piece.aboveBefore[k] : piece.aboves[static_cast<size_t>(r - 1) * kLanes + k];
    st.riseAfter = piece.aboves[static_cast<size_t>(r) * kLanes + k];
}

void EdgeLanes::PassEvents(State* st, EdgeTrack* tracks, const Piece& piece) {
    size_t full = 0;
    for (size_t e = 0; e < piece.events; ++e) full += piece.eventMasks[e] == 0xFF;
    // Where most steps with an event have one in every lane (a square wave has one every
    // other step), lane by lane, the rise values in registers instead of stored and loaded
    // with each event; where they are sparse, looking for each lane's would cost more.
    if (4 * full < 3 * piece.events) {
        for (size_t e = 0; e < piece.events; ++e) {
            for (unsigned m = piece.eventMasks[e]; m != 0; m &= m - 1) {
                const auto k = static_cast<size_t>(__builtin_ctz(m));
                const int32_t r = piece.rises[e * kLanes + k];
                if (r >= 0) SetRise(st[k], tracks[k], piece, k, r);
                st[k].event =
                    EdgeDetector::EventAt(st[k].riseAt, st[k].riseBefore, st[k].riseAfter);
                tracks[k].events.push_back(st[k].event);
            }
        }
        return;
    }
    for (size_t k = 0; k < kLanes; ++k) {
        State& s = st[k];
        std::vector<double>& events = tracks[k].events;
        const int64_t at = tracks[k].begin + static_cast<int64_t>(piece.from);
        int64_t riseAt = s.riseAt;
        int32_t before = s.riseBefore, after = s.riseAfter;
        bool any = false;
        for (size_t e = 0; e < piece.events; ++e) {
            if ((piece.eventMasks[e] >> k & 1) == 0) continue;
            const int32_t r = piece.rises[e * kLanes + k];
            if (r >= 0) {
                riseAt = at + r;
                before = r == 0 ? piece.aboveBefore[k]
                                : piece.aboves[static_cast<size_t>(r - 1) * kLanes + k];
                after = piece.aboves[static_cast<size_t>(r) * kLanes + k];
            }
            events.push_back(EdgeDetector::EventAt(riseAt, before, after));
            any = true;
        }
        if (any) {
            s.riseAt = riseAt;
            s.riseBefore = before;
            s.riseAfter = after;
            s.event = events.back();
        }
    }
}

void EdgeLanes::MarkLanes(State* st, EdgeTrack* tracks, const Piece& piece, const Values& values) {
    using Level = EdgeDetector::Level;
    for (size_t k = 0; k < kLanes; ++k) {
        if (values.rise[k] >= 0) SetRise(st[k], tracks[k], piece, k, values.rise[k]);
        st[k].baseline = values.baseline[k];
        st[k].upper = values.upper[k];
        st[k].lower = values.lower[k];
        st[k].previousAbove = values.previousAbove[k];
        st[k].level = values.isHigh[k]  ? Level::High
                      : values.isLow[k] ? Level::Low
                                        : Level::Unknown;
        EdgeMark mark;
        mark.state.state_ = st[k];
        mark.events = tracks[k].events.size();
        if (piece.steps == EdgeDetector::kPiece) tracks[k].marks.push_back(mark);
        tracks[k].last = mark.state;
    }
}

#if defined(ZANTOR_LANES)

namespace {

constexpr size_t kLanes = EdgeLanes::kLanes;
constexpr size_t kPiece = EdgeDetector::kPiece;

// The eight detectors' state in the lanes of 256-bit registers.
struct LaneRegisters {
    __m256i baseline, upper, lower, previousAbove, isHigh, isLow;
};

// Steps the lanes over n interleaved samples: each step's `above` into aboves; for each step
// with an event, the lanes that have one into eventMasks and every lane's rise then into
// rises. rise: in each lane, the step after the last one at or below the middle, or -1.
// Returns the steps with an event.
__attribute__((target("avx2"))) inline size_t StepPiece(LaneRegisters& lanes, __m256i& riseOut,
                                                        const uint8_t* in, size_t n,
                                                        int32_t* aboves, uint8_t* eventMasks,
                                                        int32_t* rises) {
    // In locals, which the compiler keeps in registers: the stores below may alias the
    // struct.
    __m256i baseline = lanes.baseline, upper = lanes.upper, lower = lanes.lower;
    __m256i previousAbove = lanes.previousAbove, isHigh = lanes.isHigh, isLow = lanes.isLow;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i minSwing = _mm256_set1_epi32(EdgeDetector::kMinSwing);
    __m256i rise = ones;  // -1: no rise in this piece yet
    __m256i index = zero;
    size_t events = 0;
    for (size_t i = 0; i < n; ++i) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i * kLanes));
        const __m256i x =
            _mm256_slli_epi32(_mm256_cvtepu8_epi32(bytes), EdgeDetector::kFractionBits);
        baseline = _mm256_add_epi32(baseline, _mm256_srai_epi32(_mm256_sub_epi32(x, baseline),
                                                                EdgeDetector::kBaselineShift));
        const __m256i v = _mm256_sub_epi32(x, baseline);
        upper = _mm256_max_epi32(
            v, _mm256_sub_epi32(upper, _mm256_srai_epi32(_mm256_sub_epi32(upper, v),
                                                         EdgeDetector::kDecayShift)));
        lower = _mm256_min_epi32(
            v, _mm256_add_epi32(lower, _mm256_srai_epi32(_mm256_sub_epi32(v, lower),
                                                         EdgeDetector::kDecayShift)));
        const __m256i above =
            _mm256_sub_epi32(v, _mm256_srai_epi32(_mm256_add_epi32(upper, lower), 1));
        _mm256_store_si256(reinterpret_cast<__m256i*>(aboves + i * kLanes), above);
        // The sample after the last one at or below the middle.
        rise = _mm256_blendv_epi8(index, rise, _mm256_cmpgt_epi32(previousAbove, zero));
        previousAbove = above;

        const __m256i swing = _mm256_sub_epi32(upper, lower);
        const __m256i hysteresis = _mm256_srai_epi32(swing, EdgeDetector::kHysteresisShift);
        const __m256i silent = _mm256_cmpgt_epi32(minSwing, swing);
        const __m256i belowHigh = _mm256_cmpgt_epi32(hysteresis, above);
        const __m256i aboveLow = _mm256_cmpgt_epi32(above, _mm256_sub_epi32(zero, hysteresis));
        const __m256i event = _mm256_andnot_si256(silent, _mm256_andnot_si256(belowHigh, isLow));
        // Events are rare: the steps that have one are noted without a branch, and read
        // after the piece.
        const int eventLanes = _mm256_movemask_ps(_mm256_castsi256_ps(event));
        eventMasks[events] = static_cast<uint8_t>(eventLanes);
        _mm256_store_si256(reinterpret_cast<__m256i*>(rises + events * kLanes), rise);
        events += eventLanes != 0;
        isHigh = _mm256_xor_si256(
            ones, _mm256_or_si256(
                      silent, _mm256_andnot_si256(_mm256_and_si256(isHigh, aboveLow), belowHigh)));
        isLow = _mm256_xor_si256(
            ones, _mm256_or_si256(
                      silent, _mm256_andnot_si256(_mm256_and_si256(isLow, belowHigh), aboveLow)));
        index = _mm256_add_epi32(index, one);
    }
    lanes = {baseline, upper, lower, previousAbove, isHigh, isLow};
    riseOut = rise;
    return events;
}

}  // namespace

__attribute__((target("avx2"))) void EdgeLanes::Run(const uint8_t* samples, EdgeTrack* tracks,
                                                    size_t count, const CancelToken* cancel) {
    State st[kLanes];
    alignas(32) int32_t firstBaseline[kLanes];
    for (size_t k = 0; k < kLanes; ++k) {
        EdgeDetector::Start(st[k], samples[tracks[k].begin]);
        firstBaseline[k] = st[k].baseline;
    }
    LaneRegisters lanes;
    lanes.baseline = _mm256_load_si256(reinterpret_cast<const __m256i*>(firstBaseline));
    lanes.upper = lanes.lower = lanes.previousAbove = _mm256_setzero_si256();
    lanes.isHigh = lanes.isLow = _mm256_setzero_si256();

    // The piece's samples, lane by lane side by side: 8 bytes a step.
    alignas(32) static thread_local uint8_t in[kPiece * kLanes];
    alignas(32) static thread_local int32_t aboves[kPiece * kLanes];
    // For each step with an event: which lanes have one, and every lane's rise then.
    static thread_local uint8_t eventMasks[kPiece];
    alignas(32) static thread_local int32_t rises[kPiece * kLanes];
    alignas(32) int32_t aboveBefore[kLanes];
    Values values;

    for (size_t from = 0; from < count; from += kPiece) {
        if (from % (kPiece << 6) == 0) ThrowIfCancelled(cancel);
        const size_t n = std::min(kPiece, count - from);
        const uint8_t* x[kLanes];
        for (size_t k = 0; k < kLanes; ++k) x[k] = samples + tracks[k].begin + from;
        Interleave(x, n, in);
        _mm256_store_si256(reinterpret_cast<__m256i*>(aboveBefore), lanes.previousAbove);
        __m256i rise;
        const size_t events = StepPiece(lanes, rise, in, n, aboves, eventMasks, rises);
        const Piece piece{from, n, events, aboves, eventMasks, rises, aboveBefore};
        PassEvents(st, tracks, piece);
        _mm256_store_si256(reinterpret_cast<__m256i*>(values.rise), rise);
        _mm256_store_si256(reinterpret_cast<__m256i*>(values.baseline), lanes.baseline);
        _mm256_store_si256(reinterpret_cast<__m256i*>(values.upper), lanes.upper);
        _mm256_store_si256(reinterpret_cast<__m256i*>(values.lower), lanes.lower);
        _mm256_store_si256(reinterpret_cast<__m256i*>(values.previousAbove), lanes.previousAbove);
        _mm256_store_si256(reinterpret_cast<__m256i*>(values.isHigh), lanes.isHigh);
        _mm256_store_si256(reinterpret_cast<__m256i*>(values.isLow), lanes.isLow);
        MarkLanes(st, tracks, piece, values);
    }
    for (size_t k = 0; k < kLanes; ++k)
        tracks[k].end = tracks[k].begin + static_cast<int64_t>(count);
}

#else

void EdgeLanes::Run(const uint8_t*, EdgeTrack*, size_t, const CancelToken*) {}

#endif

}  // namespace zantor
