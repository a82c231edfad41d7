/*
 * Sets up the sweeps and the optional noise-tolerant pass, which share one program list. Begin
 * empties that list, so it must come before both. BeginSweep announces a reading method and starts
 * the parser on it before handing back the sweeps.
 */
#include "decoder/detection.h"

#include "decoder/stage_events.h"

namespace zantor {

Detection::Detection(const SampleBuffer& samples, const RecognitionSettings& settings,
                     ConversionOptions options, TapeEventSink& events)
    : settings_(settings),
      options_(options),
      events_(events),
      sweepParser_(events, settings.MaxPrgSize, &FoundPrgs),
      sweeps_(sweepParser_, settings_),
      pass_(samples, events, settings.MaxPrgSize, FoundPrgs, options.cancel) {}

void Detection::StartPulseReading() {
    if (options_.NoiseTolerant) pass_.StartReading();
}

void Detection::Begin() {
    sweeps_.Begin();
    EmitStage(events_, Stage::Detection);
    FoundPrgs.Clear();
    sweepParser_.ResetCurPrg();
}

SlopeSweeps& Detection::BeginSweep(int sweepMode, int tolStep, int polarity) {
    // Each number is narrowed to int8_t, so it must lie within -128 to 127.
    const ReadMethod method{.kind = ReadMethod::Kind::Sweep,
                            .sweepMode = static_cast<int8_t>(sweepMode),
                            .tolStep = static_cast<int8_t>(tolStep),
                            .polarity = static_cast<int8_t>(polarity)};
    // A cancelled run throws here, before the parser is started.
    EmitStage(events_, Stage::Sweep, 0, method);
    sweepParser_.Start(method);
    return sweeps_;
}

void Detection::NoiseTolerant() {
    if (options_.NoiseTolerant) pass_.Run();
}

}  // namespace zantor
