#pragma once
// One conversion run over a loaded recording. Its state lives in it and in its stages, so
// conversions can run side by side. The run reports what it observes as TapeEvents and
// formats no text; writers turn the events into the log, the status texts and the result.
//
// The stages: clean_list.h (segmentation and clean-up in one pass, then the noise passes),
// detection.h (the sweeps of slope_sweeps.h and the noise-tolerant pass, each bit source
// with a block parser of its own, block_parser.h). stepwise_run.h holds the stage-by-stage
// reference run, built only into tests and fuzz targets.

#include "core/cancel_token.h"
#include "core/sample_buffer.h"
#include "core/settings.h"
#include "core/tape_events.h"
#include "decoder/detection.h"
#include "decoder/found_programs.h"

namespace zantor {

class Conversion {
  public:
    // samples and events must outlive the conversion.
    Conversion(const SampleBuffer& samples, const RecognitionSettings& settings,
               TapeEventSink& events, ConversionOptions options = {});

    // The whole run: segmentation, clean-up, detection, done. Lets a writer's IoError (and
    // std::bad_alloc) out of the stage that failed. Fuses the segmentation and the first
    // clean-up stages into one pass and keeps the list compact; its events are those of
    // the stepwise reference run. The list is released when the run ends.
    void ProcessTape();

    // The programs saved (FoundPrgs), once the run is over.
    const FoundPrograms& Found() const { return detection_.Found(); }

  private:
    // Passes every event on; a stage about to start looks at the cancel token first, so that
    // a cancelled run stops at the next stage or sweep.
    class StageGate final : public TapeEventSink {
      public:
        StageGate(TapeEventSink& next, const CancelToken* cancel) : next_(next), cancel_(cancel) {}
        void OnEvent(const TapeEvent& e) override {
            if (e.kind == TapeEventKind::StageStarted) ThrowIfCancelled(cancel_);
            next_.OnEvent(e);
        }

      private:
        TapeEventSink& next_;
        const CancelToken* cancel_;
    };

    const SampleBuffer& Samples;
    RecognitionSettings Settings;
    const CancelToken* cancel_;
    StageGate gate_;
    TapeEventSink& events_;
    Detection detection_;
};

}  // namespace zantor
