#pragma once
// The job both front ends run on a loaded recording: the conversion, its writers (log,
// status texts, HTP files) and the result they return.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "assemble/result_collector.h"
#include "core/conversion_result.h"
#include "core/reporting.h"
#include "core/sample_buffer.h"
#include "core/settings.h"
#include "core/tape_events.h"
#include "output/htp_writer.h"
#include "report/log_writer.h"

namespace zantor {

// Where a run's events go: the log, the status texts, the places of the result, and the
// HTP files. Under the classic rules (options.NoiseTolerant off) every program is saved
// the moment it is read; otherwise a block with an empty name, which may continue a
// program of several blocks, is saved once the whole tape has been read (Finish).
class RunWriters final : public TapeEventSink {
  public:
    RunWriters(LogSink& log, StatusSink& status, std::filesystem::path outputFolder,
               uint32_t sampleRate, std::string timeSeparator, ConversionOptions options);
    void OnEvent(const TapeEvent& e) override;
    // After the run: fills the places of result, each failed one voted over its own reads.
    // Finish does it when it was not done.
    void CollectPlaces(ConversionResult& result);
    // After CollectPlaces: votes each place whose vote was refused again, over its reads and
    // those of the same block in other, the conversion of another channel of the recording
    // (files not saved); takes the block from other where other read it whole. Counts in
    // read and writes to the log what it helped to.
    void VoteWithOtherChannel(ConversionResult& result, const ConversionResult& other,
                              OtherChannelRead& read);
    // The log's line on reading another channel for the failed blocks.
    void LogOtherChannel(int channel, int channels, size_t failedBlocks, bool loaded,
                         bool tooWeak) {
        log_.OtherChannelLine(channel, channels, failedBlocks, loaded, tooWeak);
    }
    // After the run: saves what waits, and fills places and programs of result.
    void Finish(ConversionResult& result);
    // Off: no HTP file is written (a take of a merge, whose files the merge writes); the
    // programs are found all the same, with an empty file.
    void SetSaveFiles(bool on) { saveFiles_ = on; }
    // The log's time text of a sample position.
    std::string LogTime(int64_t samples) const { return log_.Time(samples); }

  private:
    void Save(const BlockRead& read);
    // The places changed: which lie inside other blocks.
    static void MarkInside(std::vector<Place>& places);
    PlacedFile Write(const std::vector<const BlockRead*>& blocks, std::string_view suffix = {});
    LogSink& logSink_;
    LogWriter log_;
    StatusWriter status_;
    ResultCollector collector_;
    std::filesystem::path folder_;
    uint32_t sampleRate_;
    ConversionOptions options_;
    bool saveFiles_ = true;
    bool collected_ = false;
    std::map<int64_t, PlacedFile> saved_;   // by block position
    std::map<int64_t, BlockRead> waiting_;  // saved blocks whose files wait for Finish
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
ConversionResult RunConversionJob(const SampleBuffer& samples, const std::string& wavPath,
                                  const std::function<RecognitionSettings()>& readSettings,
                                  const ConversionOptions& options, StatusSink& status,
                                  const std::filesystem::path& outputFolder = {},
                                  bool saveFiles = true);

}  // namespace zantor
