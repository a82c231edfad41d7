// The noise-tolerant pass: the pulse decoder's symbols, read alongside the sweeps, become
// bits of one more sweep, so that blocks the slopes could not carry are saved too.

#include "decoder/bit_rules.h"
#include "decoder/conversion.h"

namespace zantor {

void Conversion::StartPulseReading() {
    if (!Options.NoiseTolerant || pulseSymbols_.valid()) return;
    // The samples do not change during a run, so they can be read alongside the sweeps.
    pulseSymbols_ = std::async(std::launch::async, [this] {
        return ReadPulses(Samples.data(), Samples.SampleCount, Samples.SampleRate, Options.cancel);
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
                    // A block given up on says where and why; a marker where a careful
                    // read takes over, or one after a whole block, ends it silently.
                    if (p.HeaderFound && s.loss != PulseSymbol::Loss::None) {
                        const BlockOutcome outcome = s.loss == PulseSymbol::Loss::Clock
                                                         ? BlockOutcome::ClockLost
                                                         : BlockOutcome::SignalLost;
                        lastPos_ = s.pos;
                        EmitBlock(TapeEventKind::PulsesLost, static_cast<int32_t>(outcome), s.pos);
                        EndBlock(outcome);
                    } else {
                        EndBlock(BlockOutcome::SignalLost);
                    }
                    ResetCurPrg();
                }
                break;
        }
    };

    StartPulseReading();
    const std::vector<PulseSymbol> symbols = ReadCarefully(
        pulseSymbols_.get(), [this](int32_t pos) { return IsSavedPlace(FoundPrgs, pos); });
    CancelCheck cancel(Options.cancel, 1u << 16);
    for (const PulseSymbol& s : symbols) {
        cancel.Tick();
        onSymbol(s);
    }
    FinishSweep();
}

}  // namespace zantor
