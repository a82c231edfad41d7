/*
 * Prints what a batch reports: statuses, refusals and failures to stderr, summaries to stdout.
 * Status and message sinks are asked for by recording index, but they are one shared Progress and
 * one shared Refusals, re-aimed at that recording on each request. RunFailed, Converted and
 * Cancelled first close a status line left open on a terminal, so that their text starts on a
 * fresh line. Messages use the shown names, while options_.files keeps the real paths for matching
 * text.
 */
#include "cli/terminal_observer.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/convert_options.h"
#include "input/sound_input.h"

namespace zantor {

// The status texts: rewritten in place on a terminal; elsewhere one note per recording, or
// every text on a line of its own when asked for.
class TerminalObserver::Progress final : public StatusSink {
  public:
    Progress(const TerminalOptions& options)
        : quiet_(options.quiet),
          every_(options.progress),
          tty_(isatty(STDERR_FILENO) == 1),
          language_(options.summary.language) {}
    ~Progress() override { EndLine(); }
    // The recording whose texts follow; prefix goes before each when several are converted.
    void Begin(const std::string& file, std::string prefix) {
        prefix_ = std::move(prefix);
        // Asking again for the same recording renews the prefix but does not repeat the note
        // below.
        if (file == file_) return;
        file_ = file;
        if (!quiet_ && !tty_ && !every_) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(),
                         Say(language_, "feldolgozás", "converting"));
            std::fflush(stderr);
        }
    }
    void ReportStatus(const std::string& text) override {
        // Off a terminal and without the progress option, the note from Begin is all that this
        // class prints.
        if (quiet_ || (!tty_ && !every_)) return;
        if (tty_) {
            // The carriage return goes to the first column and ESC[K erases to the line's end, so
            // a short text leaves no tail of a longer one. No newline follows, hence openLine_.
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
        // Only an unfinished line gets a newline, so a second call in a row prints nothing.
        if (openLine_) std::fputc('\n', stderr);
        openLine_ = false;
    }

  private:
    bool quiet_;
    bool every_;
    bool tty_;
    Language language_;
    bool openLine_ = false;
    std::string prefix_;
    std::string file_;
};

class TerminalObserver::Refusals final : public MessageSink {
  public:
    explicit Refusals(Language language) : language_(language) {}
    // Clearing shown ties it to this recording; LoadFailed reads it to tell whether a reason was
    // already printed.
    void SetFile(std::string file, std::string shownAs) {
        file_ = std::move(file);
        shownAs_ = std::move(shownAs);
        shown = false;
    }
    void ShowMessage(const std::string& text) override {
        std::string line = LoadMessageIn(text, language_);
        // A message box's lines, as one line of a terminal; the file named once, first.
        for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at)) {
            line.replace(at, 1, " ");
        }
        // Done after the newlines became spaces, so that a name alone on its line matches too:
        // "a.wav:\nbad" becomes "a.wav: bad", is cut to "bad" and is printed as "a.wav: bad".
        const std::string named = file_ + ": ";
        for (size_t at = line.find(named); at != std::string::npos; at = line.find(named, at)) {
            line.erase(at, named.size());
        }
        std::fprintf(stderr, "%s: %s\n", shownAs_.c_str(), line.c_str());
        shown = true;
    }
    bool shown = false;

  private:
    Language language_;
    std::string file_;
    std::string shownAs_;
};

// Keeps a reference to options, which must outlive the observer, but copies the file names, so
// SetShownName leaves the paths untouched.
TerminalObserver::TerminalObserver(const BatchOptions& options, const TerminalOptions& terminal)
    : options_(options),
      terminal_(terminal),
      shown_(options.files),
      progress_(std::make_unique<Progress>(terminal)),
      refusals_(std::make_unique<Refusals>(terminal.summary.language)) {}

// Defined here, where Progress and Refusals are complete types, as unique_ptr needs in order to
// delete them.
TerminalObserver::~TerminalObserver() = default;

void TerminalObserver::SetShownName(std::size_t index, std::string name) {
    shown_.at(index) = std::move(name);
}

const std::string& TerminalObserver::Shown(std::size_t index) const { return shown_.at(index); }

void TerminalObserver::Tell(std::size_t index, const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", Shown(index).c_str(), text.c_str());
}

// The same sink is returned for each index, so texts sent through an earlier reference carry the
// latest recording's prefix.
StatusSink& TerminalObserver::Status(std::size_t index) {
    progress_->Begin(Shown(index), options_.files.size() > 1 ? Shown(index) + ": " : std::string());
    return *progress_;
}

MessageSink& TerminalObserver::Messages(std::size_t index) {
    refusals_->SetFile(options_.files[index], Shown(index));
    return *refusals_;
}

void TerminalObserver::Warning(std::size_t index, const SoundInputInfo& info) {
    const bool en = terminal_.summary.language == Language::English;
    Tell(index, en ? info.warning : "figyelem: " + info.warningText);
}

void TerminalObserver::ChannelNotChosen(std::size_t index) {
    Tell(index, Say(terminal_.summary.language,
                    "figyelem: a felvétel egycsatornás, a --channel nem választhatott; az egyetlen "
                    "csatornáját olvastam",
                    "warning: the recording has one channel, --channel had nothing to choose; "
                    "its only channel was read"));
}

void TerminalObserver::LoadFailed(std::size_t index, const std::string& silentReason) {
    // The classic reader is silent for a data chunk cut short or too large.
    if (!refusals_->shown) {
        const Language l = terminal_.summary.language;
        Tell(index, Say(l, "nem tölthető be: ", "not loaded: ") + LoadMessageIn(silentReason, l));
    }
}

void TerminalObserver::RunFailed(std::size_t index, const std::string& what) {
    progress_->EndLine();
    // The error's text names its file; the recording is named only when that is another.
    if (what.rfind(options_.files[index] + ":", 0) == 0) {
        // The path is cut off but its colon stays: with "/tmp/x" shown as "stdin", "/tmp/x: cannot
        // write" is printed as "stdin: cannot write".
        std::fprintf(stderr, "%s%s\n", Shown(index).c_str(),
                     what.c_str() + options_.files[index].size());
    } else {
        Tell(index, what);
    }
}

void TerminalObserver::Converted(std::size_t index, const ConversionResult& result) {
    progress_->EndLine();
    // A take's programs are the merge's to tell.
    if (terminal_.quiet || options_.merge) return;
    std::string text = SummaryText(result, terminal_.summary);
    // Standard input's copy is named as the user named it, not by its temporary path.
    if (Shown(index) != options_.files[index]) text.replace(0, text.find('\n'), Shown(index));
    std::fputs(text.c_str(), stdout);
    // A piped stdout is buffered in blocks; flushing hands over each summary as its recording is
    // done.
    std::fflush(stdout);
}

void TerminalObserver::Merged(const MergeResult& merge,
                              const std::vector<const ConversionResult*>& takes,
                              const std::vector<std::string>& notes) {
    // Notes are printed even when quiet; only the summary is held back.
    for (const std::string& note : notes) {
        std::fprintf(stderr, "zantor-convert: %s %s\n",
                     Say(terminal_.summary.language, "összefésülés:", "merge:"), note.c_str());
    }
    if (!terminal_.quiet) {
        std::fputs(MergeSummaryText(merge, takes, terminal_.summary.language).c_str(), stdout);
    }
}

void TerminalObserver::Cancelled(std::size_t index) {
    progress_->EndLine();
    Tell(index,
         Say(terminal_.summary.language, "megszakítva; az eddig mentett programok megmaradnak",
             "interrupted; the programs saved so far are kept"));
}

// With kNoTake the failure is the merge's own and what gives the reason; otherwise the line names
// the take and leaves what out.
void TerminalObserver::MergeFailed(std::size_t take, const std::string& what) {
    const Language l = terminal_.summary.language;
    if (take == kNoTake) {
        std::fprintf(stderr, "zantor-convert: %s %s\n", Say(l, "összefésülés:", "merge:"),
                     what.c_str());
    } else {
        Tell(take, Say(l, "nem sikerült átalakítani; az összefésülés semmit sem mentett",
                       "could not be converted; nothing was merged or saved"));
    }
}

}  // namespace zantor
