#include "decoder/conversion.h"

#include <utility>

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

    // The first pass was made as the list was built.
    bool first = true;
    RunNoisePasses(events_, [&] {
        if (!std::exchange(first, false)) return RemoveNoiseSpikes(list, Settings);
        return counts.firstSpikes;
    });
    detection_.Begin();
    detection_.SweepCleanList(list);
    EmitStage(events_, Stage::Done);
}

}  // namespace zantor
