#include "decoder/pulse_decoder.h"

#include <cmath>
#include <vector>

#include "decoder/edge_lanes.h"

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

namespace {

// Reads the window of 8 * stride samples from base in lanes and passes their events on in
// order, joining each lane to the next where their states meet. The detector in `detector`
// stands at done (ignored for the first window, whose lane 0 starts the reading); it meets
// the window's lanes as it meets a lane that went apart. Returns where the detector left in
// `detector` stands: the rest of the recording is its to read.
template <typename Classify>
int64_t ReadWindow(const uint8_t* samples, int64_t base, size_t stride, EdgeTrack* tracks,
                   Classify& classify, EdgeDetector& detector, int64_t done,
                   const CancelToken* cancel) {
    constexpr size_t kPiece = EdgeDetector::kPiece;
    constexpr size_t kLanes = EdgeLanes::kLanes;
    constexpr size_t kWarmUp = kLaneWarmUp;
    const auto laneAt = [&](size_t k) { return base + static_cast<int64_t>(k * stride); };
    // Lane k reads [laneAt(k) - kWarmUp, laneAt(k + 1) + kWarmUp); the first lane from 0.
    const size_t length = stride + 2 * kWarmUp;
    for (size_t k = 0; k < kLanes; ++k) {
        tracks[k].begin = base == 0 && k == 0 ? 0 : laneAt(k) - static_cast<int64_t>(kWarmUp);
        tracks[k].events.clear();
        tracks[k].marks.clear();
    }
    EdgeLanes::Run(samples, tracks, length, cancel);
    const auto pass = [&](const EdgeTrack& t, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (i % (size_t{1} << 16) == 0) ThrowIfCancelled(cancel);
            classify(t.events[i]);
        }
    };
    const EdgeTrack* active = base == 0 ? &tracks[0] : nullptr;
    size_t fromEvent = 0;
    size_t next = base == 0 ? 1 : 0;
    while (next < kLanes) {
        if (active) {
            const EdgeTrack& lane = tracks[next];
            const EdgeMark* meetA = nullptr;
            const EdgeMark* meetB = nullptr;
            for (int64_t p = laneAt(next); p <= active->end && !meetA;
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
            pass(*active, fromEvent, active->events.size());
            detector = active->last;
            done = active->end;
            active = nullptr;
        }
        // No meeting: one detector goes on from where it stands until it meets a later lane.
        for (; next < kLanes && !active; ++next) {
            const EdgeTrack& later = tracks[next];
            while (done < later.end) {
                const EdgeMark* m = done >= laneAt(next) ? later.MarkAt(done) : nullptr;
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
                                               uint32_t sampleRate, const CancelToken* cancel,
                                               size_t laneStride) {
    std::vector<PulseSymbol> symbols;
    // A tape gives a symbol per 30 to 70 samples. Room for more costs only address space,
    // while growing a vector of a whole cassette's symbols copies and faults it in again.
    symbols.reserve(count / 16 + 64);
    const PulseSymbolSink collect = [&symbols](const PulseSymbol& s) { symbols.push_back(s); };
    IntervalClassifier classifier(sampleRate);
    const auto classify = [&](double event) { classifier.Event(event, collect); };

    constexpr size_t kPiece = EdgeDetector::kPiece;
    constexpr size_t kLanes = EdgeLanes::kLanes;
    // A lane's stride in a window: the lanes' events wait for the lanes before them to be
    // read, so the windows bound what they hold (a square wave has an event every other
    // sample), while their overlaps cost an eighth more steps.
    if (laneStride == 0) laneStride = kLaneStride;
    EdgeDetector detector;
    int64_t done = 0;  // where the detector that goes on stands
    // Windows of equal length, so that the detector alone reads no more than a piece or so
    // per lane at the end.
    const size_t lanesRead = count > kLaneWarmUp ? count - kLaneWarmUp : 0;
    const size_t windows =
        std::max<size_t>(1, (lanesRead + kLanes * laneStride - 1) / (kLanes * laneStride));
    const size_t stride = lanesRead / kLanes / windows / kPiece * kPiece;
    if (EdgeLanes::Available() && stride >= 4 * kLaneWarmUp) {
        std::vector<EdgeTrack> tracks(kLanes);
        for (EdgeTrack& t : tracks) {
            t.events.reserve((stride + 2 * kLaneWarmUp) / 16);
            t.marks.reserve((stride + 2 * kLaneWarmUp) / kPiece);
        }
        for (size_t w = 0; w < windows; ++w) {
            done = ReadWindow(samples, static_cast<int64_t>(w * kLanes * stride), stride,
                              tracks.data(), classify, detector, done, cancel);
        }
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
