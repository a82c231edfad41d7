/*
 * Takes a recording through clean-up and detection. The early stages run fused in BuildCleanList,
 * so their events are sent afterwards from the counts it filled in; detection then sweeps the
 * finished list. Events go through gate_, which throws at a stage start once the run is cancelled.
 */
#include "decoder/conversion.h"

#include "decoder/clean_list.h"
#include "decoder/stage_events.h"

namespace zantor {

Conversion::Conversion(const SampleBuffer& samples, const RecognitionSettings& settings,
                       TapeEventSink& events, ConversionOptions options)
    : Samples(samples),
      Settings(settings),
      cancel_(options.cancel),
      gate_(events, options.cancel),
      events_(gate_),
      detection_(samples, Settings, options, gate_) {}

void Conversion::ProcessTape() {
    detection_.StartPulseReading();
    EmitStage(events_, Stage::Start);
    EmitStage(events_, Stage::Segmentation);
    CleanCounts counts;
    // No stage is announced while the list is built, so the gate cannot stop a cancelled run here;
    // the token goes in directly.
    CleanList list = BuildCleanList(Samples, Settings, counts, cancel_);
    EmitCount(events_, Stage::Segmentation, counts.segmented);

    // The stages' work is done; each is still announced, with its count, in order.
    EmitStage(events_, Stage::MergeMonotone);
    EmitProgress(events_);
    EmitCount(events_, Stage::MergeMonotone, counts.merged);
    EmitStage(events_, Stage::SpreadFlat);
    EmitStage(events_, Stage::DropFlat);
    EmitCount(events_, Stage::DropFlat, counts.nonFlat);
    EmitStage(events_, Stage::MergeSameDirection);
    EmitCount(events_, Stage::MergeSameDirection, counts.joined);

    // The first two passes were made as the list was built.
    int pass = 0;
    // Calls are told apart by pass alone, so each noise pass must make exactly one call, in order.
    RunNoisePasses(events_, [&] {
        switch (++pass) {
            case 1:
                return counts.firstSpikes;
            case 2:
                return counts.secondSpikes;
            default:
                return RemoveNoiseSpikes(list, Settings);
        }
    });
    detection_.Begin();
    detection_.SweepCleanList(list);
    EmitStage(events_, Stage::Done);
}

}  // namespace zantor
