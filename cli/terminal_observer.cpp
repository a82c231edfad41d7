#include "cli/terminal_observer.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "report/summary.h"

namespace zantor {

// The status texts: rewritten in place on a terminal, a line each otherwise.
class TerminalObserver::Progress final : public StatusSink {
  public:
    explicit Progress(bool quiet) : quiet_(quiet), tty_(isatty(STDERR_FILENO) == 1) {}
    ~Progress() override { EndLine(); }
    void SetPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    void ReportStatus(const std::string& text) override {
        if (quiet_) return;
        if (tty_) {
            std::fprintf(stderr, "\r\033[K%s%s", prefix_.c_str(), text.c_str());
            openLine_ = true;
        } else {
            std::fprintf(stderr, "%s%s\n", prefix_.c_str(), text.c_str());
        }
        std::fflush(stderr);
    }
    void PumpMessages() override {}
    // Ends the line a terminal was updating in place.
    void EndLine() {
        if (openLine_) std::fputc('\n', stderr);
        openLine_ = false;
    }

  private:
    bool quiet_;
    bool tty_;
    bool openLine_ = false;
    std::string prefix_;
};

class TerminalObserver::Refusals final : public MessageSink {
  public:
    void SetFile(std::string file) {
        file_ = std::move(file);
        shown = false;
    }
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", file_.c_str(), text.c_str());
        shown = true;
    }
    bool shown = false;

  private:
    std::string file_;
};

TerminalObserver::TerminalObserver(const BatchOptions& options, bool quiet)
    : options_(options),
      quiet_(quiet),
      progress_(std::make_unique<Progress>(quiet)),
      refusals_(std::make_unique<Refusals>()) {}

TerminalObserver::~TerminalObserver() = default;

StatusSink& TerminalObserver::Status(std::size_t index) {
    progress_->SetPrefix(options_.files.size() > 1 ? options_.files[index] + ": " : std::string());
    return *progress_;
}

MessageSink& TerminalObserver::Messages(std::size_t index) {
    refusals_->SetFile(options_.files[index]);
    return *refusals_;
}

void TerminalObserver::Warning(std::size_t index, const SoundInputInfo& info) {
    std::fprintf(stderr, "%s: %s\n", options_.files[index].c_str(), info.warning.c_str());
}

void TerminalObserver::LoadFailed(std::size_t index, const std::string& silentReason) {
    // The classic reader is silent for a data chunk cut short or too large.
    if (!refusals_->shown) {
        std::fprintf(stderr, "%s: not loaded: %s\n", options_.files[index].c_str(),
                     silentReason.c_str());
    }
}

void TerminalObserver::RunFailed(std::size_t index, const std::string& what) {
    progress_->EndLine();
    std::fprintf(stderr, "%s: %s\n", options_.files[index].c_str(), what.c_str());
}

void TerminalObserver::Converted(std::size_t, const ConversionResult& result) {
    progress_->EndLine();
    // A take's programs are the merge's to tell.
    if (quiet_ || options_.merge) return;
    std::fputs(SummaryText(result).c_str(), stdout);
    std::fflush(stdout);
}

void TerminalObserver::Merged(const MergeResult& merge,
                              const std::vector<const ConversionResult*>& takes,
                              const std::vector<std::string>& notes) {
    for (const std::string& note : notes) {
        std::fprintf(stderr, "zantor-convert: merge: %s\n", note.c_str());
    }
    if (!quiet_) std::fputs(MergeSummaryText(merge, takes).c_str(), stdout);
}

void TerminalObserver::Cancelled(std::size_t index) {
    progress_->EndLine();
    std::fprintf(stderr, "%s: interrupted; the programs saved so far are kept\n",
                 options_.files[index].c_str());
}

void TerminalObserver::MergeFailed(std::size_t take, const std::string& what) {
    if (take == kNoTake) {
        std::fprintf(stderr, "zantor-convert: merge: %s\n", what.c_str());
    } else {
        std::fprintf(stderr,
                     "zantor-convert: merge: '%s' could not be converted; nothing was merged "
                     "or saved\n",
                     options_.files[take].c_str());
    }
}

}  // namespace zantor
