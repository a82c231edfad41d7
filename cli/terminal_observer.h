#pragma once
// How zantor-convert shows a batch: progress on stderr (in place on a terminal), the summary
// on stdout (UTF-8), refusals and failures on stderr, each naming its recording.

#include <memory>
#include <vector>

#include "job/batch.h"

namespace zantor {

class TerminalObserver final : public BatchObserver {
  public:
    TerminalObserver(const BatchOptions& options, bool quiet);
    ~TerminalObserver() override;

    StatusSink& Status(std::size_t index) override;
    MessageSink& Messages(std::size_t index) override;
    void Warning(std::size_t index, const SoundInputInfo& info) override;
    void LoadFailed(std::size_t index, const std::string& silentReason) override;
    void RunFailed(std::size_t index, const std::string& what) override;
    void Converted(std::size_t index, const ConversionResult& result) override;
    void Merged(const MergeResult& merge, const std::vector<const ConversionResult*>& takes,
                const std::vector<std::string>& notes) override;
    void Cancelled(std::size_t index) override;
    void MergeFailed(std::size_t take, const std::string& what) override;

  private:
    class Progress;
    class Refusals;
    const BatchOptions& options_;
    bool quiet_;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<Refusals> refusals_;
};

}  // namespace zantor
