#pragma once
// The run stage by stage over whole segment arrays, as the stages are documented: the
// reference the fused run (conversion.h) is checked against. Slow and memory-hungry on long
// recordings; built only into tests and fuzz targets (zantor_reference). Its detection is
// the fused run's own code, read record by record.

#include <cstdint>
#include <vector>

#include "core/sample_buffer.h"
#include "core/settings.h"
#include "core/tape_events.h"
#include "decoder/detection.h"
#include "decoder/found_programs.h"
#include "decoder/segment.h"

namespace zantor {

// The stages, each over arrays it is given. n counts the records in; each returns the count
// it leaves (when it changes the count).

// Segmentation: one pass over the samples; stores the records in out unless it is nullptr,
// and returns how many there are (an empty recording has none).
int32_t BuildSegments(const SampleBuffer& samples, Segment* out);
// Reads segBuf, writes segTmp. The last three records are never examined as a start, and
// are not copied: intended.
int32_t MergeMonotoneRuns(const Segment* segBuf, int32_t n, Segment* segTmp);
// In place in segTmp: a flat record between two others is shared out at its midpoint.
void SpreadFlatSegments(Segment* segTmp, int32_t n);
// Reads segTmp, writes segBuf.
int32_t DropFlatSegments(const Segment* segTmp, int32_t n, Segment* segBuf);
// In place.
int32_t MergeSameDirection(Segment* segBuf, int32_t n);
// Sets Len and LevelDiff, in place.
void MeasureSegments(Segment* segBuf, int32_t n);
// One noise pass: through segTmp back into segBuf; n becomes the records left. Returns the
// spikes removed. The run in hand at the end and the records after it are dropped: intended.
int32_t RemoveNoiseSpikes(Segment* segBuf, int32_t& n, Segment* segTmp,
                          const RecognitionSettings& settings);

// The list the stepwise clean-up leaves (after the noise passes). Emits nothing.
std::vector<Segment> StepwiseCleanList(const SampleBuffer& samples,
                                       const RecognitionSettings& settings);

class StepwiseConversion {
  public:
    // samples and events must outlive the conversion.
    StepwiseConversion(const SampleBuffer& samples, const RecognitionSettings& settings,
                       TapeEventSink& events, ConversionOptions options = {});

    // The whole run, with the events of Conversion::ProcessTape. The arrays are released
    // when it ends.
    void ProcessTape();
    // The detection stage alone over a cleaned list (Len set): the 66 sweeps record by
    // record, then the noise-tolerant pass when on.
    void DetectPrograms(const std::vector<Segment>& segments);

    // The programs saved (FoundPrgs).
    const FoundPrograms& Found() const { return detection_.Found(); }
    // Whether segment arrays are held.
    bool HoldsSegments() const { return !SegBuf.empty() || !SegTmp.empty(); }

  private:
    void Segmentation();
    void CleanUp();
    void Sweep(int sweepMode, int tolStep, int polarity);

    const SampleBuffer& Samples;
    RecognitionSettings Settings;
    TapeEventSink& events_;
    Detection detection_;
    std::vector<Segment> SegBuf;
    std::vector<Segment> SegTmp;
    int32_t SegCount = 0;
};

}  // namespace zantor
