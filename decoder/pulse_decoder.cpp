#include "decoder/pulse_decoder.h"

#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZANTOR_EDGE_LANES 1
#endif

namespace zantor {

IntervalClassifier::IntervalClassifier(uint32_t sampleRate)
    : minCell_(kMinCell44k * sampleRate / 44100.0), maxCell_(kMaxCell44k * sampleRate / 44100.0) {}

void IntervalClassifier::Unlock() {
    locked_ = false;
    halfPending_ = false;
    runCount_ = 0;
    runSum_ = 0;
}

void IntervalClassifier::Learn(double start, double t, const PulseSymbolSink& sink) {
    if (t < minCell_ || t > maxCell_) {
        runCount_ = 0;
        runSum_ = 0;
        return;
    }
    if (runCount_ > 0 &&
        std::fabs(t - runSum_ / runCount_) > kLockTolerance * runSum_ / runCount_) {
        runCount_ = 0;
        runSum_ = 0;
    }
    runStarts_[static_cast<size_t>(runCount_++)] = start;
    runSum_ += t;
    if (runCount_ < kLockRun) return;

    locked_ = true;
    cell_ = runSum_ / runCount_;
    halfPending_ = false;
    // The run was leader, or a row of 0 bits: its cells count towards the sync hunt's
    // zeros as every long interval does in the sweeps.
    for (int k = 0; k < runCount_; ++k) {
        PulseSymbol s;
        s.kind = PulseSymbol::Kind::Zero;
        s.pos = static_cast<int32_t>(std::llround(runStarts_[static_cast<size_t>(k)]));
        sink(s);
    }
    runCount_ = 0;
    runSum_ = 0;
}

void IntervalClassifier::Event(double pos, const PulseSymbolSink& sink) {
    if (!haveEvent_) {
        haveEvent_ = true;
        last_ = pos;
        return;
    }
    const double start = last_;
    const double t = pos - start;
    if (!locked_) {
        last_ = pos;
        Learn(start, t, sink);
        return;
    }

    const double ratio = t / cell_;
    if (ratio < kClickRatio) return;  // a click between two pulses: measure on from start
    last_ = pos;

    PulseSymbol s;
    s.pos = static_cast<int32_t>(std::llround(start));
    if (ratio < kHalfRatio) {
        if (!halfPending_) {
            halfPending_ = true;
            halfLen_ = t;
            return;
        }
        s.kind = PulseSymbol::Kind::One;
        cell_ += (halfLen_ + t - cell_) / 16;
        halfPending_ = false;
        sink(s);
        return;
    }
    s.strayHalf = halfPending_;
    if (ratio < kLostRatio) {
        s.kind = PulseSymbol::Kind::Zero;
        cell_ += (t - cell_) / 16;
        halfPending_ = false;
        sink(s);
        return;
    }
    s.kind = PulseSymbol::Kind::Lost;
    s.mayBeZero = true;
    Unlock();
    sink(s);
    Learn(start, t, sink);  // the long interval may open the next piece of leader
}

void IntervalClassifier::Finish(int64_t endPos, const PulseSymbolSink& sink) {
    if (!locked_) return;
    PulseSymbol s;
    s.kind = PulseSymbol::Kind::Lost;
    s.pos = static_cast<int32_t>(std::llround(last_));
    s.strayHalf = halfPending_;
    s.mayBeZero = static_cast<double>(endPos) - last_ >= kHalfRatio * cell_;
    Unlock();
    sink(s);
}

void PulseDecoder::Feed(const uint8_t* samples, size_t count, const PulseSymbolSink& sink) {
    detector_.Run(samples, count, fed_, [&](double event) { classifier_.Event(event, sink); });
    fed_ += static_cast<int64_t>(count);
}

void PulseDecoder::Finish(const PulseSymbolSink& sink) { classifier_.Finish(fed_, sink); }

// ---------------------------------------------------------------------------
// Many detectors at once. One detector's step is some twenty-five dependent operations on
// a handful of values; eight detectors stepped together in the lanes of 256-bit registers
// do the same work in about a fifth of the time. Each lane reads its own stretch of the
// recording, starting a little before it so that its state can settle; where two
// neighbouring stretches overlap, the later lane takes over at the first piece boundary
// where its state is the earlier one's. From there the two find the same events, so the
// events are exactly those of one detector going through. Where a lane never meets its
// neighbour's state (long digital silence can keep them apart), one detector goes on
// alone until it meets the next lane.

// The state of one detector at a piece boundary, with the events it had found by then.
struct EdgeMark {
    EdgeDetector state;
    size_t events = 0;
};

// One lane's stretch: samples [begin, end), its events in order, and a mark after each
// piece (marks[j] at begin + (j + 1) * kPiece).
struct EdgeTrack {
    int64_t begin = 0;
    int64_t end = 0;
    std::vector<double> events;
    std::vector<EdgeMark> marks;
    EdgeDetector last;

    const EdgeMark* MarkAt(int64_t pos) const {
        const int64_t j = (pos - begin) / static_cast<int64_t>(EdgeDetector::kPiece) - 1;
        if (pos <= begin || (pos - begin) % static_cast<int64_t>(EdgeDetector::kPiece) != 0 ||
            j >= static_cast<int64_t>(marks.size())) {
            return nullptr;
        }
        return &marks[static_cast<size_t>(j)];
    }
};

// Samples a lane reads before its own stretch, and the overlap in which it may meet its
// neighbour.
constexpr size_t kLaneWarmUp = 16 * EdgeDetector::kPiece;

class EdgeLanes {
  public:
    static constexpr size_t kLanes = 8;

    static bool Available() {
#if defined(ZANTOR_EDGE_LANES)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }

    // Steps a fresh detector per track over count samples from its begin.
    static void Run(const uint8_t* samples, EdgeTrack* tracks, size_t count,
                    const CancelToken* cancel);
};

#if defined(ZANTOR_EDGE_LANES)
__attribute__((target("avx2"))) void EdgeLanes::Run(const uint8_t* samples, EdgeTrack* tracks,
                                                    size_t count, const CancelToken* cancel) {
    using Level = EdgeDetector::Level;
    constexpr size_t kPiece = EdgeDetector::kPiece;
    EdgeDetector::State st[kLanes];
    alignas(32) int32_t firstBaseline[kLanes];
    for (size_t k = 0; k < kLanes; ++k) {
        EdgeDetector::Start(st[k], samples[tracks[k].begin]);
        firstBaseline[k] = st[k].baseline;
    }
    __m256i baseline = _mm256_load_si256(reinterpret_cast<const __m256i*>(firstBaseline));
    __m256i upper = _mm256_setzero_si256();
    __m256i lower = _mm256_setzero_si256();
    __m256i previousAbove = _mm256_setzero_si256();
    __m256i isHigh = _mm256_setzero_si256();
    __m256i isLow = _mm256_setzero_si256();
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i minSwing = _mm256_set1_epi32(EdgeDetector::kMinSwing);

    // The piece's samples, lane by lane side by side: 8 bytes a step.
    alignas(32) static thread_local uint8_t in[kPiece * kLanes];
    alignas(32) static thread_local int32_t aboves[kPiece * kLanes];
    alignas(32) int32_t riseOut[kLanes];
    // For each step with an event: which lanes have one, and every lane's rise then.
    static thread_local uint8_t eventMasks[kPiece];
    alignas(32) static thread_local int32_t rises[kPiece * kLanes];
    alignas(32) int32_t aboveBefore[kLanes];

    for (size_t from = 0; from < count; from += kPiece) {
        if (from % (kPiece << 6) == 0) ThrowIfCancelled(cancel);
        const size_t n = std::min(kPiece, count - from);
        const uint8_t* x[kLanes];
        for (size_t k = 0; k < kLanes; ++k) x[k] = samples + tracks[k].begin + from;
        size_t i0 = 0;
        for (; i0 + 16 <= n; i0 += 16) {
            __m128i r[kLanes];
            for (size_t k = 0; k < kLanes; ++k) {
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x[k] + i0));
            }
            __m128i p8[kLanes], p16[kLanes];
            for (size_t k = 0; k < kLanes; k += 2) {
                p8[k] = _mm_unpacklo_epi8(r[k], r[k + 1]);
                p8[k + 1] = _mm_unpackhi_epi8(r[k], r[k + 1]);
            }
            // p8[2j], p8[2j+1]: lanes 2j and 2j+1, samples 0-7 and 8-15.
            for (size_t h = 0; h < 2; ++h) {
                for (size_t g = 0; g < 2; ++g) {
                    const __m128i a = p8[4 * g + h];
                    const __m128i b = p8[4 * g + 2 + h];
                    p16[4 * h + 2 * g] = _mm_unpacklo_epi16(a, b);
                    p16[4 * h + 2 * g + 1] = _mm_unpackhi_epi16(a, b);
                }
            }
            // p16[4h + 2g + q]: lanes 4g..4g+3, samples 8h + 4q .. 8h + 4q + 3.
            for (size_t h = 0; h < 2; ++h) {
                for (size_t q = 0; q < 2; ++q) {
                    const __m128i a = p16[4 * h + q];
                    const __m128i b = p16[4 * h + 2 + q];
                    uint8_t* out = in + (i0 + 8 * h + 4 * q) * kLanes;
                    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(a, b));
                    _mm_store_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi32(a, b));
                }
            }
        }
        for (size_t k = 0; k < kLanes; ++k) {
            for (size_t i = i0; i < n; ++i) in[i * kLanes + k] = x[k][i];
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(aboveBefore), previousAbove);
        __m256i rise = ones;  // -1: no rise in this piece yet
        __m256i index = zero;
        size_t events = 0;
        for (size_t i = 0; i < n; ++i) {
            const __m128i bytes =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i * kLanes));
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
            const __m256i event =
                _mm256_andnot_si256(silent, _mm256_andnot_si256(belowHigh, isLow));
            // Events are rare: the steps that have one are noted without a branch, and read
            // after the piece.
            const int eventLanes = _mm256_movemask_ps(_mm256_castsi256_ps(event));
            eventMasks[events] = static_cast<uint8_t>(eventLanes);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rises + events * kLanes), rise);
            events += eventLanes != 0;
            isHigh = _mm256_xor_si256(
                ones, _mm256_or_si256(silent, _mm256_andnot_si256(
                                                  _mm256_and_si256(isHigh, aboveLow), belowHigh)));
            isLow = _mm256_xor_si256(
                ones, _mm256_or_si256(silent, _mm256_andnot_si256(
                                                  _mm256_and_si256(isLow, belowHigh), aboveLow)));
            index = _mm256_add_epi32(index, one);
        }
        const auto riseValues = [&](size_t k, int32_t r) {
            st[k].riseAt = tracks[k].begin + static_cast<int64_t>(from) + r;
            st[k].riseBefore =
                r == 0 ? aboveBefore[k] : aboves[static_cast<size_t>(r - 1) * kLanes + k];
            st[k].riseAfter = aboves[static_cast<size_t>(r) * kLanes + k];
        };
        for (size_t e = 0; e < events; ++e) {
            for (unsigned m = eventMasks[e]; m != 0; m &= m - 1) {
                const auto k = static_cast<size_t>(__builtin_ctz(m));
                const int32_t r = rises[e * kLanes + k];
                if (r >= 0) riseValues(k, r);
                st[k].event =
                    EdgeDetector::EventAt(st[k].riseAt, st[k].riseBefore, st[k].riseAfter);
                tracks[k].events.push_back(st[k].event);
            }
        }
        // Each lane's state as one detector's, for the marks.
        _mm256_store_si256(reinterpret_cast<__m256i*>(riseOut), rise);
        alignas(32) int32_t b[kLanes], u[kLanes], l[kLanes], pa[kLanes], hi[kLanes], lo[kLanes];
        _mm256_store_si256(reinterpret_cast<__m256i*>(b), baseline);
        _mm256_store_si256(reinterpret_cast<__m256i*>(u), upper);
        _mm256_store_si256(reinterpret_cast<__m256i*>(l), lower);
        _mm256_store_si256(reinterpret_cast<__m256i*>(pa), previousAbove);
        _mm256_store_si256(reinterpret_cast<__m256i*>(hi), isHigh);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lo), isLow);
        for (size_t k = 0; k < kLanes; ++k) {
            if (riseOut[k] >= 0) riseValues(k, riseOut[k]);
            st[k].baseline = b[k];
            st[k].upper = u[k];
            st[k].lower = l[k];
            st[k].previousAbove = pa[k];
            st[k].level = hi[k] ? Level::High : lo[k] ? Level::Low : Level::Unknown;
            EdgeMark mark;
            mark.state.state_ = st[k];
            mark.events = tracks[k].events.size();
            if (n == kPiece) tracks[k].marks.push_back(mark);
            tracks[k].last = mark.state;
        }
    }
    for (size_t k = 0; k < kLanes; ++k)
        tracks[k].end = tracks[k].begin + static_cast<int64_t>(count);
}
#else
void EdgeLanes::Run(const uint8_t*, EdgeTrack*, size_t, const CancelToken*) {}
#endif

namespace {

// Reads [0, count) in lanes and passes their events on in order, joining each lane to the
// next where their states meet. Returns where the detector left in `detector` stands: the
// rest of the recording is its to read.
template <typename Classify>
int64_t ReadInLanes(const uint8_t* samples, size_t stride, Classify& classify,
                    EdgeDetector& detector, const CancelToken* cancel) {
    constexpr size_t kPiece = EdgeDetector::kPiece;
    constexpr size_t kLanes = EdgeLanes::kLanes;
    constexpr size_t kWarmUp = kLaneWarmUp;
    // Lane k reads [k * stride - kWarmUp, (k + 1) * stride + kWarmUp); lane 0 from 0.
    std::vector<EdgeTrack> tracks(kLanes);
    const size_t length = stride + 2 * kWarmUp;
    for (size_t k = 0; k < kLanes; ++k) {
        tracks[k].begin = k == 0 ? 0 : static_cast<int64_t>(k * stride - kWarmUp);
        tracks[k].events.reserve(length / 16);
        tracks[k].marks.reserve(length / kPiece);
    }
    EdgeLanes::Run(samples, tracks.data(), length, cancel);
    const auto pass = [&](const EdgeTrack& t, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (i % (size_t{1} << 16) == 0) ThrowIfCancelled(cancel);
            classify(t.events[i]);
        }
    };
    const EdgeTrack* active = &tracks[0];
    size_t fromEvent = 0;
    for (size_t next = 1; next < kLanes;) {
        const EdgeTrack& lane = tracks[next];
        const EdgeMark* meetA = nullptr;
        const EdgeMark* meetB = nullptr;
        for (int64_t p = static_cast<int64_t>(next * stride); p <= active->end && !meetA;
             p += static_cast<int64_t>(kPiece)) {
            const EdgeMark* a = active->MarkAt(p);
            const EdgeMark* b = lane.MarkAt(p);
            if (a && b && a->state.SameState(b->state)) {
                meetA = a;
                meetB = b;
            }
        }
        if (meetA) {
            pass(*active, fromEvent, meetA->events);
            fromEvent = meetB->events;
            active = &lane;
            ++next;
            continue;
        }
        // No meeting: one detector goes on from the active lane's end until it meets a
        // later lane.
        pass(*active, fromEvent, active->events.size());
        detector = active->last;
        int64_t done = active->end;
        active = nullptr;
        for (; next < kLanes && !active; ++next) {
            const EdgeTrack& later = tracks[next];
            while (done < later.end) {
                const EdgeMark* m =
                    done >= static_cast<int64_t>(next * stride) ? later.MarkAt(done) : nullptr;
                if (m && detector.SameState(m->state)) {
                    active = &later;
                    fromEvent = m->events;
                    break;
                }
                if (done % static_cast<int64_t>(kPiece << 8) == 0) ThrowIfCancelled(cancel);
                detector.Run(samples + done, kPiece, done, classify);
                done += static_cast<int64_t>(kPiece);
            }
        }
        if (!active) return done;
    }
    pass(*active, fromEvent, active->events.size());
    detector = active->last;
    return active->end;
}

}  // namespace

std::vector<PulseSymbol> PulseDecoder::ReadAll(const uint8_t* samples, size_t count,
                                               uint32_t sampleRate, const CancelToken* cancel) {
    std::vector<PulseSymbol> symbols;
    // A tape gives a symbol per 30 to 70 samples. Room for more costs only address space,
    // while growing a vector of a whole cassette's symbols copies and faults it in again.
    symbols.reserve(count / 16 + 64);
    const PulseSymbolSink collect = [&symbols](const PulseSymbol& s) { symbols.push_back(s); };
    IntervalClassifier classifier(sampleRate);
    const auto classify = [&](double event) { classifier.Event(event, collect); };

    constexpr size_t kPiece = EdgeDetector::kPiece;
    const size_t stride =
        count > kLaneWarmUp ? (count - kLaneWarmUp) / EdgeLanes::kLanes / kPiece * kPiece : 0;
    EdgeDetector detector;
    int64_t done = 0;  // where the detector that goes on stands
    if (EdgeLanes::Available() && stride >= 4 * kLaneWarmUp) {
        done = ReadInLanes(samples, stride, classify, detector, cancel);
    }
    // In pieces, so that a cancel is seen soon; the detector goes on where it stood.
    constexpr int64_t kRunPiece = int64_t{1} << 22;
    for (int64_t at = done; at < static_cast<int64_t>(count); at += kRunPiece) {
        ThrowIfCancelled(cancel);
        const auto n =
            static_cast<size_t>(std::min<int64_t>(kRunPiece, static_cast<int64_t>(count) - at));
        detector.Run(samples + at, n, at, classify);
    }
    classifier.Finish(static_cast<int64_t>(count), collect);
    return symbols;
}

}  // namespace zantor
