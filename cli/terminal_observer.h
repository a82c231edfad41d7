#pragma once
// How zantor-convert shows a batch: progress on stderr (in place on a terminal; a line per
// recording otherwise, unless asked for), the summary on stdout (UTF-8), refusals and
// failures on stderr, each naming its recording once.

#include <memory>
#include <vector>

#include "core/language.h"
#include "job/batch.h"
#include "report/summary.h"

namespace zantor {

struct TerminalOptions {
    bool quiet = false;
    bool progress = false;  // progress lines even when stderr is no terminal
    SummaryOptions summary;
};

class TerminalObserver final : public BatchObserver {
  public:
    TerminalObserver(const BatchOptions& options, const TerminalOptions& terminal);
    ~TerminalObserver() override;

    StatusSink& Status(std::size_t index) override;
    MessageSink& Messages(std::size_t index) override;
    void Warning(std::size_t index, const SoundInputInfo& info) override;
    void ChannelNotChosen(std::size_t index) override;
    void LoadFailed(std::size_t index, const std::string& silentReason) override;
    void RunFailed(std::size_t index, const std::string& what) override;
    void Converted(std::size_t index, const ConversionResult& result) override;
    void Merged(const MergeResult& merge, const std::vector<const ConversionResult*>& takes,
                const std::vector<std::string>& notes) override;
    void Cancelled(std::size_t index) override;
    void MergeFailed(std::size_t take, const std::string& what) override;

    // A recording's file as messages name it ("-" read from standard input is "stdin").
    void SetShownName(std::size_t index, std::string name);

  private:
    class Progress;
    class Refusals;
    const std::string& Shown(std::size_t index) const;
    // One line on stderr about recording index: "FILE: text".
    void Tell(std::size_t index, const std::string& text) const;

    const BatchOptions& options_;
    TerminalOptions terminal_;
    std::vector<std::string> shown_;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<Refusals> refusals_;
};

}  // namespace zantor
