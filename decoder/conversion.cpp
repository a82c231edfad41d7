#include "decoder/conversion.h"

#include <stdexcept>
#include <utility>

namespace zantor {

Conversion::Conversion(const SampleBuffer& samples, const RecognitionSettings& settings,
                       TapeEventSink& events, ConversionOptions options)
    : Samples(samples), Settings(settings), Options(options), events_(events) {}

void Conversion::EmitStage(Stage stage, int32_t value) {
    ThrowIfCancelled(Options.cancel);
    TapeEvent e;
    e.kind = TapeEventKind::StageStarted;
    e.stage = stage;
    e.value = value;
    e.method = method_;
    Emit(e);
}

void Conversion::EmitCount(Stage stage, int32_t count) {
    TapeEvent e;
    e.kind = TapeEventKind::StageCount;
    e.stage = stage;
    e.value = count;
    Emit(e);
}

void Conversion::ProcessTape() {
    StartPulseReading();
    EmitStage(Stage::Start);
    EmitStage(Stage::Segmentation);
    int32_t counts[4];
    BuildCleanList(counts);
    EmitCount(Stage::Segmentation, counts[0]);

    // The stages' work is done; each is still announced, with its count, in order.
    EmitStage(Stage::MergeMonotone);
    EmitProgress();
    EmitCount(Stage::MergeMonotone, counts[1]);
    EmitStage(Stage::SpreadFlat);
    EmitStage(Stage::DropFlat);
    EmitCount(Stage::DropFlat, counts[2]);
    EmitStage(Stage::MergeSameDirection);
    EmitCount(Stage::MergeSameDirection, counts[3]);

    NoisePasses([this] { return RemoveNoiseSpikesClean(); });
    SegCount = clean_.Count();
    DetectProgramsClean();
    EmitStage(Stage::Done);
    clean_ = CleanList();
}

void Conversion::NoisePasses(const std::function<int32_t()>& pass) {
    for (NoisePass = 1;; ++NoisePass) {
        EmitStage(Stage::NoisePass, NoisePass);
        int32_t removed = pass();
        EmitCount(Stage::NoisePass, removed);
        if (removed == 0 || NoisePass == 5) break;
    }
}

void Conversion::DetectionStart() {
    shortPending_ = false;
    EmitStage(Stage::Detection);
    ClearFoundPrgs();
    ResetCurPrg();
}

void Conversion::StartSweep(int sweepMode, int tolStep, int polarity) {
    method_ = ReadMethod{.kind = ReadMethod::Kind::Sweep,
                         .sweepMode = static_cast<int8_t>(sweepMode),
                         .tolStep = static_cast<int8_t>(tolStep),
                         .polarity = static_cast<int8_t>(polarity)};
    EmitStage(Stage::Sweep);
    ResetCurPrg();
}

}  // namespace zantor
