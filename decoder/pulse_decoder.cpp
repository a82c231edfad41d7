#include "decoder/pulse_decoder.h"

#include <cmath>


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

std::vector<PulseSymbol> PulseDecoder::ReadAll(const uint8_t* samples, size_t count,
                                               uint32_t sampleRate) {
    std::vector<PulseSymbol> symbols;
    // A tape gives a symbol per 30 to 70 samples. Room for more costs only address space,
    // while growing a vector of a whole cassette's symbols copies and faults it in again.
    symbols.reserve(count / 16 + 64);
    auto collect = [&symbols](const PulseSymbol& s) { symbols.push_back(s); };
    PulseDecoder decoder(sampleRate);
    decoder.Feed(samples, count, collect);
    decoder.Finish(collect);
    return symbols;
}

}  // namespace zantor
