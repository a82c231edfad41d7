#pragma once
// One conversion run over a loaded recording. All decoder state lives here, so
// conversions can run side by side. The run reports what it observes as TapeEvents and
// formats no text; writers turn the events into the log, the status texts and the result.
//
// The stages live in files named after them: clean_list.cpp (segmentation and clean-up in
// one pass), sweeps.cpp, block_parser.cpp, found_programs.cpp, noise_tolerant_pass.cpp.
// stepwise_run.cpp holds the stage-by-stage reference run, built only into tests and fuzz
// targets.

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/sample_buffer.h"
#include "core/settings.h"
#include "core/tape_events.h"
#include "decoder/clean_list.h"
#include "decoder/prg_info.h"
#include "decoder/pulse_decoder.h"
#include "decoder/pulse_reader.h"
#include "decoder/segment.h"

namespace zantor {

class Conversion {
  public:
    // samples and events must outlive the conversion.
    Conversion(const SampleBuffer& samples, const RecognitionSettings& settings,
               TapeEventSink& events, ConversionOptions options = {});

    // The whole run: segmentation, clean-up, detection, done. Lets a writer's IoError (and
    // std::bad_alloc) out of the stage that failed. Fuses the segmentation and the first
    // clean-up stages into one pass and keeps the list compact; its events are those of
    // ProcessTapeStepwise.
    void ProcessTape();
    // The same run stage by stage over whole segment arrays, as the stages are documented.
    // Slow and memory-hungry on long recordings; the reference ProcessTape is checked
    // against. Only in the reference library (tests and fuzz targets).
    void ProcessTapeStepwise();

    // The list the clean-up leaves (after the noise passes), by the fused pass or by the
    // stepwise stages (reference library), so one can be checked against the other. Emits
    // nothing. The fused list is empty when it could not be held compactly.
    std::vector<Segment> FusedCleanList();
    std::vector<Segment> StepwiseCleanList();

    // Stepwise stages (reference library). Segmentation: one pass over the samples; fills
    // SegBuf unless CountOnly.
    void BuildSegments(bool CountOnly);
    // Sizes SegBuf and SegTmp to SegCount records each.
    void AllocateSegments();
    void MergeMonotoneRuns();
    void SpreadFlatSegments();
    void DropFlatSegments();
    void MergeSameDirection();
    void MeasureSegments();
    int32_t RemoveNoiseSpikes();  // one pass; returns SpikesRemoved
    // The 66 sweeps over SegBuf, then the noise-tolerant pass when enabled.
    void DetectPrograms();

    // Block parser: one complete byte of the open block in CurPrg.
    void ParseBlockByte(uint8_t b);

    // Program record and found-program list.
    void ResetCurPrg();
    void ClearFoundPrgs();
    void AddFoundPrg();
    bool FindFoundPrg() const;

    // --- state, named as the decoder's documentation names it ---
    const SampleBuffer& Samples;
    RecognitionSettings Settings;
    ConversionOptions Options;

    std::vector<Segment> SegBuf;
    std::vector<Segment> SegTmp;
    int32_t SegCount = 0;
    Segment WorkSeg{};
    int32_t SpikesRemoved = 0;
    int32_t NoisePass = 0;

    TPrgInfo CurPrg;
    int32_t DataIndex = 0;
    std::vector<TPrgInfo> FoundPrgs;

  private:
    void Emit(const TapeEvent& event) { events_.OnEvent(event); }
    void EmitStage(Stage stage, int32_t value = 0);
    void EmitCount(Stage stage, int32_t count);
    void EmitProgress() {
        TapeEvent e;
        e.kind = TapeEventKind::Progress;
        Emit(e);
    }
    // A block event for the open block.
    void EmitBlock(TapeEventKind kind, int32_t value = 0, int32_t pos = 0);
    // Ends the open block, if any, with outcome, then resets the program record.
    void EndBlock(BlockOutcome outcome);
    // The open block as read so far.
    BlockRead CurrentRead(BlockOutcome outcome) const;
    void StartSweep(int sweepMode, int tolStep, int polarity);
    // A sweep or pass is over: a block still open ran into the end of the recording.
    void FinishSweep() { EndBlock(BlockOutcome::RecordingEnded); }

    // From the counting pass of the segmentation to done, stage by stage (reference).
    void StepwiseStages();
    void Sweep(int sweepMode, int tolStep, int32_t shortLimit, int polarity);
    // The noise passes with their events: until one removes nothing, five at most.
    void NoisePasses(const std::function<int32_t()>& pass);
    void DetectionStart();
    // Record i of list as a selected interval of a sweep: classification (isShort is the
    // sweep mode's short test), its events, pairing and the bit.
    void Interval(const SegmentView& list, int32_t i, bool isShort, int tolStep);
    TapeEvent NonDoubleEvent(const SegmentView& list, int32_t i) const;

    // Fused segmentation and clean-up into clean_.
    void BuildCleanList(int32_t counts[4]);
    int32_t RemoveNoiseSpikesClean();
    void DetectProgramsClean();
    template <typename T>
    void FastSweep(const T* lens, const T* sums, int32_t count, int32_t first, int sweepMode,
                   int tolStep, int32_t shortLimit);
    // Reads an open block from selected interval j on; returns where it closed (or count).
    template <typename T>
    int32_t OpenBlock(const T* lens, const T* sums, int32_t count, int32_t first, int32_t j,
                      int sweepMode, int tolStep, int32_t shortLimit);
    // Where a sweep's sync byte completed, and the hunt's state just before its last bit.
    struct SyncSpan {
        int32_t j;
        uint8_t shift;
        int32_t zeros;
        int32_t ones;
        bool pending;
        int bit;
        // The block came to a good end and would be saved: its bytes are needed.
        bool saves = false;
        // Set once the header is read; from then on the events the block emits, as it
        // emits them when it is no duplicate, are kept (with the block read they carry).
        bool open = false;
        std::vector<std::pair<TapeEvent, std::optional<BlockRead>>> events = {};
    };
    template <typename T>
    void ReplaySweep(std::vector<SyncSpan>& spans, const T* lens, const T* sums, int32_t count,
                     int32_t first, int sweepMode, int tolStep, int32_t shortLimit);

    // One bit of the sync hunt or of the open block; pos is the tape position of the
    // interval that gave it (the block's position when it completes the sync byte).
    void HandleBit(int bit, int32_t pos);
    // Reads the samples once more with PulseDecoder and hands its bits to HandleBit, to
    // save the blocks the sweeps missed. Blocks the sweeps saved are read as duplicates.
    void NoiseTolerantPass();
    // Starts reading the pulse symbols for NoiseTolerantPass on a thread of its own.
    void StartPulseReading();

    TapeEventSink& events_;
    bool shortPending_ = false;  // ShortPending: lives for the whole detection stage
    ReadMethod method_;          // the sweep or pass under way
    int32_t lastPos_ = 0;        // the last interval read of the open block
    CleanList clean_;
    // The list the fast sweeps read: clean_, or another conversion's for a dry worker.
    const CleanList* list_ = &clean_;
    // A dry conversion neither looks up nor saves programs; its sweeps record here where
    // each block opened, what it emitted and whether it would be saved.
    bool dry_ = false;
    std::vector<SyncSpan>* spans_ = nullptr;
    std::future<PulseReading> pulseSymbols_;
};

}  // namespace zantor
