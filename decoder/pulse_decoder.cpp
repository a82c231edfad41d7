#include "decoder/pulse_decoder.h"

#include <cmath>

#include "decoder/conversion.h"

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

void Conversion::StartPulseReading() {
    if (!Options.NoiseTolerant || pulseSymbols_.valid()) return;
    // The samples do not change during a run, so they can be read alongside the sweeps.
    pulseSymbols_ = std::async(std::launch::async, [this] {
        return ReadPulses(Samples.data(), Samples.SampleCount, Samples.SampleRate);
    });
}

// Counted like one more sweep: a whole cell is a long interval, a half cell a short one.
void Conversion::NoiseTolerantPass() {
    log_.LogLine("Zajtűrő dekódolás");
    status_.ReportStatus("Zajtűrő dekódolás");
    ResetCurPrg();
    TPrgInfo& p = CurPrg;

    auto countShort = [&p] {
        if (++p.OneCount > 16) p.ZeroCount = 0;
    };
    auto countLong = [&p] {
        ++p.ZeroCount;
        p.OneCount = 0;
    };
    auto feedBit = [&](int bit, int32_t pos) {
        if (!p.HeaderFound && p.ZeroCount > 64 &&
            static_cast<uint8_t>(p.SyncShift * 2 + bit) == 0xA5) {
            p.HeaderPos = pos;
            if (FindFoundPrg()) {
                // A block the sweeps saved: read it to its end without a line, so that
                // nothing inside its data can pass for the start of another block.
                p.SyncShift = 0xA5;
                p.HeaderFound = true;
                p.Duplicate = true;
                p.BitCount = 0;
                DataIndex = 0;
                return;
            }
            p.HeaderPos = 0;
        }
        if (p.Duplicate && p.DataDone && !p.ChecksumDone && p.BitCount == 7 &&
            static_cast<uint8_t>(p.CurByte * 2 + bit) != p.Checksum) {
            // The parser logs a checksum error even for a duplicate; this one stays silent.
            ResetCurPrg();
            return;
        }
        HandleBit(bit, pos);
    };
    auto onSymbol = [&](const PulseSymbol& s) {
        const int32_t pos = s.pos;
        if (s.strayHalf) countShort();
        switch (s.kind) {
            case PulseSymbol::Kind::Zero:
                countLong();
                feedBit(0, pos);
                break;
            case PulseSymbol::Kind::One:
                countShort();
                countShort();
                feedBit(1, pos);
                break;
            case PulseSymbol::Kind::Lost:
                // The end byte is the last thing on a tape: its final interval has no pulse
                // to end it. Let it complete a block whose checksum matched.
                if (s.mayBeZero && p.HeaderFound && p.ChecksumDone && !p.EndDone &&
                    p.BitCount == 7) {
                    countLong();
                    feedBit(0, pos);
                } else {
                    // A block given up on says where and why.
                    if (s.loss != PulseSymbol::Loss::None && p.HeaderFound && !p.Duplicate) {
                        log_.LogLine(std::string("Zajtűrő dekódolás: ") +
                                     (s.loss == PulseSymbol::Loss::Clock ? "a bitórajel elveszett"
                                                                         : "a jel elveszett") +
                                     " @" + LogTime(pos));
                    }
                    ResetCurPrg();
                }
                break;
        }
    };

    StartPulseReading();
    auto savedAt = [this](int32_t pos) {
        const int32_t kept = CurPrg.HeaderPos;
        CurPrg.HeaderPos = pos;
        const bool saved = FindFoundPrg();
        CurPrg.HeaderPos = kept;
        return saved;
    };
    const std::vector<PulseSymbol> symbols = ReadCarefully(pulseSymbols_.get(), savedAt);
    for (const PulseSymbol& s : symbols) onSymbol(s);
}

}  // namespace zantor
