#pragma once
// The one run engine under both front ends: the loop over recordings, the failure policy,
// the merge of takes, the reports and the exit status. The command line runs it whole
// (Run); the window, which loads before it converts, calls its steps on its worker thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assemble/take_merge.h"
#include "core/conversion_result.h"
#include "core/reporting.h"
#include "core/sample_buffer.h"
#include "core/settings.h"
#include "input/sound_input.h"

namespace zantor {

struct BatchOptions {
    std::vector<std::string> files;
    RecognitionSettings settings;
    ConversionOptions conversion;
    SoundInputOptions input;
    std::filesystem::path outputDir;  // empty: beside each recording
    bool merge = false;               // the files are takes of one tape
    bool report = false;              // a JSON report beside each recording
    bool labels = false;              // an Audacity label track beside each recording
};

// Exit status of a batch; scripts read it.
inline constexpr std::size_t kNoTake = static_cast<std::size_t>(-1);

enum class BatchExit : int {
    Ok = 0,            // every recording converted, each gave a program, no block failed
    Failed = 1,        // a recording was refused or its run failed
    Usage = 2,         // the command line could not be read
    NoProgram = 3,     // every recording converted, but one gave no program
    BlocksFailed = 4,  // every recording gave programs, but a block of the tape failed
    Cancelled = 130,   // stopped on request (the command line adds the signal: 130, 143, 129)
};

// What a front end is told while a batch runs.
class BatchObserver {
  public:
    virtual ~BatchObserver() = default;
    // The status texts of recording index's load and run.
    virtual StatusSink& Status(std::size_t index) = 0;
    // Refusals of recording index while it loads (one message each).
    virtual MessageSink& Messages(std::size_t index) = 0;
    // Where a copy of recording index's log lines goes as they are written (the window's log
    // pane); none by default.
    virtual LogSink* LogCopy(std::size_t /*index*/) { return nullptr; }
    // Recording index was loaded with a warning (a cut-off file), in English and Hungarian.
    virtual void Warning(std::size_t index, const SoundInputInfo& info) = 0;
    // Recording index has one channel: the channel asked for (left or right) was not there
    // to choose, and its only channel was read.
    virtual void ChannelNotChosen(std::size_t /*index*/) {}
    // Recording index could not be loaded. Its refusal went through Messages, except where
    // the classic reader refuses without one: then silentReason says why (English).
    virtual void LoadFailed(std::size_t index, const std::string& silentReason) = 0;
    // Loading or converting recording index failed on a file (IoError's text, naming it).
    virtual void RunFailed(std::size_t index, const std::string& what) = 0;
    // Recording index was converted (as a take of a merge too).
    virtual void Converted(std::size_t index, const ConversionResult& result) = 0;
    // The takes were merged and saved; notes are the merge's own log lines (a fallback or
    // numbered file name), for there is no log of a merge.
    virtual void Merged(const MergeResult& merge, const std::vector<const ConversionResult*>& takes,
                        const std::vector<std::string>& notes) = 0;
    // Recording index's load or run was stopped on request; its log, if it had started, says
    // so, and nothing after it is loaded, converted or merged.
    virtual void Cancelled(std::size_t index) = 0;
    // The merge saved nothing: take failed (what it told is already told), or saving failed
    // (take is npos; what is IoError's text).
    virtual void MergeFailed(std::size_t take, const std::string& what) = 0;
};

class Batch {
  public:
    explicit Batch(BatchOptions options);

    const BatchOptions& Options() const { return options_; }

    // Two recordings that would write one log (found by the file the names lead to, not by
    // spelling: "t.wav" and "./t.flac" clash): checked before any work, they keep the batch
    // from starting.
    struct LogClash {
        std::string first, second, log;
    };
    std::optional<LogClash> FindLogClash() const;

    // Loads recording index into samples; false when it was refused or failed (told to the
    // observer).
    bool Load(std::size_t index, SampleBuffer& samples, BatchObserver& observer);
    // Converts loaded recording index with the settings readSettings gives at the start of
    // the run: its log and, unless merging, its programs. False when the run failed (told to
    // the observer).
    bool Convert(std::size_t index, const SampleBuffer& samples,
                 const std::function<RecognitionSettings()>& readSettings, BatchObserver& observer);
    // After the recordings: the merge (nothing is saved when a take failed) and the exit
    // status.
    BatchExit Finish(BatchObserver& observer);

    // Load, Convert and Finish for every recording; a merge stops at its first failed take,
    // every batch at a cancel (options.conversion.cancel, which the loader shares).
    BatchExit Run(BatchObserver& observer);

    // The results, in the order of the files (a failed recording has none).
    const std::vector<std::optional<ConversionResult>>& Results() const { return results_; }
    // Moves recording index's result out (after Finish; the merge points into the results).
    std::optional<ConversionResult> TakeResult(std::size_t index) {
        return std::move(results_.at(index));
    }
    // The merge, once Finish made one.
    const std::optional<MergeResult>& Merge() const { return merge_; }

  private:
    void WriteReports(const ConversionResult& result) const;
    // Remembers a failure; the first failed take stops a merge.
    void Fail(std::size_t index);
    // Runs work for recording index; a cancel or a failure is told to the observer and
    // remembered, and gives false.
    template <typename Work>
    bool Step(std::size_t index, BatchObserver& observer, Work&& work);

    BatchOptions options_;
    std::vector<std::optional<ConversionResult>> results_;
    std::optional<MergeResult> merge_;
    std::optional<std::size_t> failedTake_;
    bool failed_ = false;
    bool cancelled_ = false;
};

}  // namespace zantor
