#pragma once
// The job both front ends run on a loaded recording: the conversion, its outputs (log,
// status texts, HTP files) and the result they return.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "assemble/run_assembly.h"
#include "core/conversion_result.h"
#include "core/reporting.h"
#include "core/sample_buffer.h"
#include "core/settings.h"
#include "core/tape_events.h"
#include "output/htp_writer.h"
#include "report/log_writer.h"

namespace zantor {

// The outputs of one run: its events go to the log, the status texts and the assembly
// (assemble/run_assembly.h), which decides votes, chains and which program is saved under
// which suffix; the HTP files and log lines it decides on are written here.
class RunOutputs final : public TapeEventSink, private AssemblyOutput {
  public:
    RunOutputs(LogSink& log, StatusSink& status, std::filesystem::path outputFolder,
               uint32_t sampleRate, std::string timeSeparator, ConversionOptions options);
    void OnEvent(const TapeEvent& e) override;
    // See RunAssembly.
    void CollectPlaces(ConversionResult& result) { assembly_.CollectPlaces(result); }
    void VoteWithOtherChannel(ConversionResult& result, const ConversionResult& other,
                              OtherChannelRead& read) {
        assembly_.VoteWithOtherChannel(result, other, read);
    }
    // Then, with KeepDamaged, writes what is left of each failed block (SaveDamaged).
    void Finish(ConversionResult& result);
    // After Finish: a line for every saved program whose BASIC structure is broken though
    // its checksum is right.
    void LogBasicProblems(const ConversionResult& result);
    // The log's line on reading another channel for the failed blocks.
    void LogOtherChannel(int channel, int channels, size_t failedBlocks, bool loaded,
                         bool tooWeak) {
        log_.OtherChannelLine(channel, channels, failedBlocks, loaded, tooWeak);
    }
    // Off: no HTP file is written (a take of a merge, whose files the merge writes); the
    // programs are found all the same, with an empty file.
    void SetSaveFiles(bool on) { saveFiles_ = on; }
    // The log's time text of a sample position.
    std::string LogTime(int64_t samples) const { return log_.Time(samples); }

  private:
    SavedFile SaveProgram(const std::vector<const BlockRead*>& blocks,
                          std::string_view suffix) override;
    std::string NameText(const std::string& tapeName) override;
    void RepairedBlock(const Place& place) override;
    void DataNotSaved(const Place& place) override;
    void OtherChannelBlock(const Place& place, const OtherChannelRead& read, bool whole) override;
    void RepairRefused(const Place& place) override;
    void ProgramChainFound(const ProgramChain& chain,
                           const std::vector<const BlockRead*>& blocks) override;

    LogSink& logSink_;
    LogWriter log_;
    StatusWriter status_;
    std::filesystem::path folder_;
    uint32_t sampleRate_;
    bool saveFiles_ = true;
    bool keepDamaged_ = false;
    RunAssembly assembly_;
};

// What the window's Convert and the command line both do with a loaded recording: start
// the log, then read the settings, run the conversion, and close the log whatever happens.
// The log and the HTP files go into outputFolder, or beside wavPath when it is empty.
// Returns what was found. Throws IoError; when the run failed, the log holds what was
// written before the failure.
// Under the noise-tolerant rules, when blocks failed and samples came from a file of several
// channels whose channel was chosen automatically (samples.Source), the other of its first
// two channels is loaded from wavPath and converted too (no files, no log of its own), and
// the failed blocks are voted over the reads of both (result.otherChannels); a recording
// whose blocks all read costs nothing more.
// Once options.cancel is set the run stops within a fraction of a second: Cancelled is
// thrown after the log (when it was started) got a last line saying so and its name; no
// temporary file stays, and the programs saved before stay as they are. Every log line
// goes to logCopy too, when given (the window's log pane).
ConversionResult RunConversionJob(const SampleBuffer& samples, const std::string& wavPath,
                                  const std::function<RecognitionSettings()>& readSettings,
                                  const ConversionOptions& options, StatusSink& status,
                                  const std::filesystem::path& outputFolder = {},
                                  bool saveFiles = true, LogSink* logCopy = nullptr);

}  // namespace zantor
