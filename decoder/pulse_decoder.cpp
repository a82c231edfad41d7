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
