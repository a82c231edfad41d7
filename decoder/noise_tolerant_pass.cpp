#include "decoder/noise_tolerant_pass.h"

#include <vector>

#include "decoder/bit_rules.h"
#include "decoder/stage_events.h"

namespace zantor {

NoiseTolerantPass::NoiseTolerantPass(const SampleBuffer& samples, TapeEventSink& events,
                                     int32_t maxPrgSize, FoundPrograms& found,
                                     const CancelToken* cancel)
    : samples_(samples),
      events_(events),
      found_(found),
      cancel_(cancel),
      parser_(events, maxPrgSize, &found) {}

void NoiseTolerantPass::StartReading() {
    if (symbols_.valid()) return;
    // The samples do not change during a run, so they can be read alongside the sweeps.
    symbols_ = std::async(std::launch::async, [this] {
        return ReadPulses(samples_.data(), samples_.SampleCount, samples_.SampleRate, cancel_);
    });
}

// Counted like one more sweep: a whole cell is a long interval, a half cell a short one.
// Blocks the sweeps saved are read through as duplicates, so that nothing inside their data
// can pass for the start of another block.
void NoiseTolerantPass::Run() {
    const ReadMethod method{.kind = ReadMethod::Kind::NoiseTolerant};
    EmitStage(events_, Stage::NoiseTolerant, 0, method);
    parser_.Start(method);
    StartReading();
    const std::vector<PulseSymbol> symbols =
        ReadCarefully(symbols_.get(), [this](int32_t pos) { return found_.Has(pos); });
    CancelCheck cancel(cancel_, 1u << 16);
    for (const PulseSymbol& s : symbols) {
        cancel.Tick();
        Symbol(s);
    }
    parser_.Finish();
}

void NoiseTolerantPass::Symbol(const PulseSymbol& s) {
    if (s.strayHalf) parser_.CountShort();
    if (s.weak) parser_.MarkUnsure(s.doubt / 65536.0);
    switch (s.kind) {
        case PulseSymbol::Kind::Zero:
            parser_.CountLong();
            parser_.HandleBit(0, s.pos);
            break;
        case PulseSymbol::Kind::One:
            parser_.CountShort();
            parser_.CountShort();
            parser_.HandleBit(1, s.pos);
            break;
        case PulseSymbol::Kind::Lost:
            if (s.mayBeZero && EndOfTapeZero(parser_.Current())) {
                parser_.CountLong();
                parser_.HandleBit(0, s.pos);
            } else {
                Lost(s);
            }
            break;
    }
}

// A block given up on says where and why; a marker where a careful read takes over, or one
// after a whole block, ends it silently.
void NoiseTolerantPass::Lost(const PulseSymbol& s) {
    if (parser_.Current().HeaderFound && s.loss != PulseSymbol::Loss::None) {
        const BlockOutcome outcome =
            s.loss == PulseSymbol::Loss::Clock ? BlockOutcome::ClockLost : BlockOutcome::SignalLost;
        parser_.MarkInterval(s.pos);
        parser_.EmitBlock(TapeEventKind::PulsesLost, static_cast<int32_t>(outcome), s.pos);
        parser_.EndBlock(outcome);
    } else {
        parser_.EndBlock(BlockOutcome::SignalLost);
    }
    parser_.ResetCurPrg();
}

}  // namespace zantor
