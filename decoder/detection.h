#pragma once
// The detection stage of one conversion: the 66 sweeps with one block parser and, when on,
// the noise-tolerant pass with another, over the conversion's found programs (FoundPrgs).

#include "core/sample_buffer.h"
#include "core/settings.h"
#include "core/tape_events.h"
#include "decoder/block_parser.h"
#include "decoder/clean_list.h"
#include "decoder/found_programs.h"
#include "decoder/noise_tolerant_pass.h"
#include "decoder/slope_sweeps.h"
#include "decoder/turbo_stretches.h"

namespace zantor {

class Detection {
  public:
    // samples and events must outlive the detection.
    Detection(const SampleBuffer& samples, const RecognitionSettings& settings,
              ConversionOptions options, TapeEventSink& events);

    // Under the noise-tolerant rules, the pulses are read alongside from now on.
    void StartPulseReading();
    // Announces the stage and starts with no program found.
    void Begin();
    // The 66 sweeps over a compact list, mode 1's on a second core; the list's level arrays
    // serve as room for the lengths and are spoilt. Then the noise-tolerant pass when on.
    void SweepCleanList(CleanList& list);

    // One sweep read record by record (the reference run): BeginSweep, the sweeps' Interval
    // for each selected record, EndSweep.
    SlopeSweeps& BeginSweep(int sweepMode, int tolStep, int polarity);
    void EndSweep() { sweepParser_.Finish(); }
    // After the sweeps: the noise-tolerant pass when on.
    void NoiseTolerant();
    // Under the noise-tolerant rules, the turbo stretches of list, which the sweeps then read
    // at their own cell; none otherwise.
    template <typename View>
    void FindTurbo(const View& list) {
        turbo_.clear();
        if (options_.NoiseTolerant) turbo_ = FindTurboStretches(list);
    }
    const std::vector<TurboStretch>& Turbo() const { return turbo_; }
    const BlockParser& Parser() const { return sweepParser_; }

    const FoundPrograms& Found() const { return FoundPrgs; }

  private:
    RecognitionSettings settings_;
    ConversionOptions options_;
    TapeEventSink& events_;
    FoundPrograms FoundPrgs;
    BlockParser sweepParser_;
    SlopeSweeps sweeps_;
    NoiseTolerantPass pass_;
    std::vector<TurboStretch> turbo_;
};

}  // namespace zantor
