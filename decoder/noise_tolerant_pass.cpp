// The noise-tolerant pass: the pulse decoder's symbols, read alongside the sweeps, become
// bits of one more sweep, so that blocks the slopes could not carry are saved too.

#include "decoder/bit_rules.h"
#include "decoder/conversion.h"

namespace zantor {

void Conversion::StartPulseReading() {
    if (!Options.NoiseTolerant || pulseSymbols_.valid()) return;
    // The samples do not change during a run, so they can be read alongside the sweeps.
    pulseSymbols_ = std::async(std::launch::async, [this] {
        return PulseDecoder::ReadAll(Samples.data(), Samples.SampleCount, Samples.SampleRate);
    });
}

// Counted like one more sweep: a whole cell is a long interval, a half cell a short one.
// Blocks the sweeps saved are read through as duplicates, so that nothing inside their data
// can pass for the start of another block.
void Conversion::NoiseTolerantPass() {
    method_ = ReadMethod{.kind = ReadMethod::Kind::NoiseTolerant};
    EmitStage(Stage::NoiseTolerant);
    ResetCurPrg();
    TPrgInfo& p = CurPrg;

    auto onSymbol = [&](const PulseSymbol& s) {
        if (s.strayHalf) CountShort(p.OneCount, p.ZeroCount);
        switch (s.kind) {
            case PulseSymbol::Kind::Zero:
                CountLong(p.OneCount, p.ZeroCount);
                HandleBit(0, s.pos);
                break;
            case PulseSymbol::Kind::One:
                CountShort(p.OneCount, p.ZeroCount);
                CountShort(p.OneCount, p.ZeroCount);
                HandleBit(1, s.pos);
                break;
            case PulseSymbol::Kind::Lost:
                if (s.mayBeZero && EndOfTapeZero(p)) {
                    CountLong(p.OneCount, p.ZeroCount);
                    HandleBit(0, s.pos);
                } else {
                    lastPos_ = p.HeaderFound ? s.pos : lastPos_;
                    EndBlock(BlockOutcome::SignalLost);
                    ResetCurPrg();
                }
                break;
        }
    };

    StartPulseReading();
    for (const PulseSymbol& s : pulseSymbols_.get()) onSymbol(s);
    FinishSweep();
}

}  // namespace zantor
