#pragma once
// One conversion run over a loaded recording. All decoder state lives here, so
// conversions can run side by side.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "decoder/clean_list.h"
#include "decoder/prg_info.h"
#include "decoder/pulse_decoder.h"
#include "decoder/pulse_reader.h"
#include "decoder/reporting.h"
#include "decoder/segment.h"
#include "decoder/settings.h"
#include "files/sample_buffer.h"

namespace zantor {

class Conversion {
  public:
    // samples, log and status must outlive the conversion. HTP files go into outputFolder.
    Conversion(const SampleBuffer& samples, const RecognitionSettings& settings, LogSink& log,
               StatusSink& status, std::filesystem::path outputFolder,
               ConversionOptions options = {}, std::string timeSeparator = ":");

    // The whole run: segmentation, clean-up, detection, "Kész!". Throws IoError (and
    // std::bad_alloc) out of the stage that failed. Fuses the segmentation and the first
    // clean-up stages into one pass and keeps the list compact; its log, status texts and
    // files are those of ProcessTapeStepwise.
    void ProcessTape();
    // The same run stage by stage over whole segment arrays, as the stages are documented.
    // Slow and memory-hungry on long recordings; the reference ProcessTape is checked against.
    void ProcessTapeStepwise();

    // The list the clean-up leaves (after the noise passes), by the stepwise stages or by
    // the fused pass, so one can be checked against the other. Logs and shows nothing.
    std::vector<Segment> CleanedList(bool fused);

    // Segmentation: one pass over the samples; fills SegBuf unless CountOnly.
    void BuildSegments(bool CountOnly);
    // Sizes SegBuf and SegTmp to SegCount records each.
    void AllocateSegments();

    // Clean-up stages, in the order the run calls them.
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

    // Time text of a sample count for log lines.
    std::string LogTime(int32_t samples) const;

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
    // Set by ProcessTape when the list could not be held compactly and the stepwise
    // stages ran instead.
    bool FellBackToStepwise = false;
    std::vector<TPrgInfo> FoundPrgs;

  private:
    void LogCount(int32_t count, const char* text);
    // From the counting pass of the segmentation to "Kész!", stage by stage.
    void StepwiseStages();
    // The noise passes with their lines: until one removes nothing, five at most.
    void NoisePasses(const std::function<int32_t()>& pass);
    void DetectionStart();
    void Sweep(int sweepMode, int tolStep, int32_t shortLimit, int polarity);
    void SweepStatus(int sweepMode, int tolStep, int polarity);
    // Record i of list as a selected interval of a sweep: classification (isShort is the
    // sweep mode's short test), its log lines, pairing and the bit.
    void Interval(const SegmentView& list, int32_t i, bool isShort, int tolStep);

    // Fast run: fused segmentation and clean-up into clean_; false when the list could not
    // be held compactly (then nothing was logged and the stepwise stages must run).
    bool BuildCleanList(int32_t counts[4]);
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
        // Set once the header is read; from then on the lines the block writes, as it writes
        // them when it is no duplicate, are kept.
        bool open = false;
        std::vector<std::string> lines = {};
    };
    template <typename T>
    void ReplaySweep(const std::vector<SyncSpan>& spans, const T* lens, const T* sums,
                     int32_t count, int32_t first, int sweepMode, int tolStep, int32_t shortLimit);

    // One bit of the sync hunt or of the open block; pos is the tape position of the
    // interval that gave it (the block's position when it completes the sync byte).
    void HandleBit(int bit, int32_t pos);
    // Reads the samples once more with PulseDecoder and hands its bits to HandleBit, to
    // save the blocks the sweeps missed. Blocks the sweeps saved pass without a line.
    void NoiseTolerantPass();
    // Starts reading the pulse symbols for NoiseTolerantPass on a thread of its own.
    void StartPulseReading();
    std::string NonDoubleLine(const SegmentView& list, int32_t i) const;

    LogSink& log_;
    StatusSink& status_;
    std::filesystem::path outputFolder_;
    std::string timeSeparator_;
    bool shortPending_ = false;  // ShortPending: lives for the whole detection stage
    CleanList clean_;
    // The list the fast sweeps read: clean_, or another conversion's for a dry worker.
    const CleanList* list_ = &clean_;
    // A dry conversion neither looks up nor saves programs; its sweeps record here where
    // each block opened, what it wrote and whether it would be saved.
    bool dry_ = false;
    std::vector<SyncSpan>* spans_ = nullptr;
    static constexpr const char* kChecksumErrorLine = "Abort! Checksum hiba!";
    std::future<PulseReading> pulseSymbols_;
};

}  // namespace zantor
