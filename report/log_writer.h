#pragma once

#include <cstdint>
#include <string>

#include "core/conversion_result.h"
#include "core/reporting.h"
#include "core/tape_events.h"
#include "tape/basic_check.h"

namespace zantor {

// The conversion log's lines, written from a run's events. Blocks met again at the place
// of a saved one report only their header and a checksum error in the sweeps, and nothing
// in the noise-tolerant pass.
class LogWriter final : public TapeEventSink {
  public:
    LogWriter(LogSink& log, uint32_t sampleRate, std::string timeSeparator);
    void OnEvent(const TapeEvent& e) override;
    // Time text of a sample count for log lines.
    std::string Time(int64_t samples) const;
    // After the detection: a program of several blocks, named by its first block, with
    // what is missing of it.
    void ProgramChainLines(const std::string& tapeName, size_t blocks, bool firstMissing,
                           int64_t firstBlock, bool continuationMissing, int64_t lastBlock);

    // After the detection: a block no read got whole, read by agreement of its reads.
    void RepairedBlockLine(const std::string& tapeName, size_t votedBytes, int64_t position);
    // After the detection: a block read whole that was not saved, being another block's data.
    void DataNotSavedLine(const std::string& tapeName, int64_t position);
    // After the detection: a block whose reads were voted and gave none, and why.
    void RepairRefusedLine(const std::string& tapeName, const VoteRecord& vote, uint16_t length,
                           int64_t position);
    // Another channel of the recording read for the failed blocks (loaded false: it could
    // not be read again), and a block it helped to: read whole there (votedBytes 0, whole),
    // or voted from the reads of both.
    // tooWeak: not read, its signal being far below the used channel's.
    void OtherChannelLine(int channel, int channels, size_t failedBlocks, bool loaded,
                          bool tooWeak);
    void OtherChannelBlockLine(const std::string& tapeName, int channel, int channels, bool whole,
                               size_t votedBytes, int64_t position);

    // After the programs are saved: one whose BASIC structure is broken though its
    // checksum is right.
    void BasicStructureLine(const std::string& nameText, const std::vector<BasicProblem>& problems,
                            int64_t position);

  private:
    void Line(const std::string& text) { log_.LogLine(text); }
    LogSink& log_;
    uint32_t sampleRate_;
    std::string timeSeparator_;
    bool noiseTolerant_ = false;
};

// The share of a run done when the stage e starts (StageStarted), weighed by what the
// stages take on a long recording.
double ShareDone(const TapeEvent& e);

// The log's last line of a run stopped on request.
inline constexpr const char* kRunCancelledLine = "Feldolgozás megszakítva.";

// Status texts and the share done from the same events.
class StatusWriter final : public TapeEventSink {
  public:
    explicit StatusWriter(StatusSink& status, Language language = Language::Hungarian)
        : status_(status), language_(language) {}
    void OnEvent(const TapeEvent& e) override;

  private:
    StatusSink& status_;
    Language language_;
};

}  // namespace zantor
