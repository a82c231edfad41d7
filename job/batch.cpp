#include "job/batch.h"

#include <exception>
#include <map>
#include <tuple>
#include <utility>

#include "core/cancel_token.h"
#include "input/wav_reader.h"
#include "job/convert_job.h"
#include "job/merge_takes.h"
#include "output/conversion_log.h"
#include "output/output_file.h"
#include "output/report_files.h"
#include "report/json_report.h"
#include "report/labels.h"

namespace zantor {
namespace {

// Where a recording's log goes.
std::filesystem::path LogPathOf(const std::string& file, const std::filesystem::path& outputDir) {
    std::filesystem::path log = ConversionLog::LogFileName(file);
    if (!outputDir.empty()) log = outputDir / log.filename();
    return log;
}

// Two log paths name one file when their folders are one folder and their names are equal:
// "t.wav" and "./t.flac" both log to "tlog" there.
using LogKey = std::tuple<uint64_t, uint64_t, std::string>;
LogKey KeyOf(const std::filesystem::path& log) {
    const std::filesystem::path folder = log.has_parent_path() ? log.parent_path() : ".";
    if (const auto id = IdentityOf(folder.string())) {
        return {id->device, id->inode, log.filename().string()};
    }
    // A folder that cannot be found fails at the log's start, with its reason; until then
    // the spelling is all there is to compare.
    return {0, 0, std::filesystem::absolute(log).lexically_normal().string()};
}

// The merge's own log lines, handed to the front end.
class NoteLines final : public LogSink {
  public:
    void LogLine(const std::string& text) override {
        if (!text.empty()) lines.push_back(text);
    }
    std::vector<std::string> lines;
};

}  // namespace

Batch::Batch(BatchOptions options)
    : options_(std::move(options)), results_(options_.files.size()) {}

std::optional<Batch::LogClash> Batch::FindLogClash() const {
    std::map<LogKey, const std::string*> logs;
    for (const std::string& file : options_.files) {
        const std::filesystem::path log = LogPathOf(file, options_.outputDir);
        const auto [at, added] = logs.emplace(KeyOf(log), &file);
        if (!added && *at->second != file) return LogClash{*at->second, file, log.string()};
    }
    return std::nullopt;
}

template <typename Work>
bool Batch::Step(std::size_t index, BatchObserver& observer, Work&& work) {
    try {
        work();
        return true;
    } catch (const zantor::Cancelled&) {
        cancelled_ = true;
        observer.Cancelled(index);
    } catch (const std::exception& e) {
        observer.RunFailed(index, e.what());
        Fail(index);
    }
    return false;
}

bool Batch::Load(std::size_t index, SampleBuffer& samples, BatchObserver& observer) {
    const std::string& file = options_.files.at(index);
    if (options_.input.access == SampleAccess::Map) {
        ExitOnMappedReadFault(file +
                              ": the recording shrank or could not be read during the "
                              "conversion; its log is incomplete");
    }
    SoundInputInfo info;
    bool loaded = false;
    SoundInputOptions input = options_.input;
    if (!input.cancel) input.cancel = options_.conversion.cancel;
    if (!Step(index, observer,
              [&] { loaded = LoadSound(file, samples, observer.Messages(index), input, &info); })) {
        return false;
    }
    if (!loaded) {
        observer.LoadFailed(index, info.silentFailure);
        Fail(index);
        return false;
    }
    if (!info.warning.empty()) observer.Warning(index, info);
    const ChannelChoice channel = options_.input.channel;
    if ((channel == ChannelChoice::Left || channel == ChannelChoice::Right) &&
        info.sourceChannels <= 1) {
        observer.ChannelNotChosen(index);
    }
    return true;
}

bool Batch::Convert(std::size_t index, const SampleBuffer& samples,
                    const std::function<RecognitionSettings()>& readSettings,
                    BatchObserver& observer) {
    const std::string& file = options_.files.at(index);
    const bool converted = Step(index, observer, [&] {
        results_[index] = RunConversionJob(samples, file, readSettings, options_.conversion,
                                           observer.Status(index), options_.outputDir,
                                           !options_.merge, observer.LogCopy(index));
    });
    if (!converted) return false;
    observer.Converted(index, *results_[index]);
    return Step(index, observer, [&] { WriteReports(*results_[index]); });
}

void Batch::Fail(std::size_t index) {
    failed_ = true;
    if (options_.merge && !failedTake_) failedTake_ = index;
}

void Batch::WriteReports(const ConversionResult& result) const {
    const std::string& file = result.recording.file;
    if (options_.report) {
        WriteOutputFile(JsonReportPath(file, options_.outputDir), JsonReportText(result), file);
    }
    if (options_.labels) {
        WriteOutputFile(LabelsPath(file, options_.outputDir), LabelsText(result), file);
    }
}

BatchExit Batch::Finish(BatchObserver& observer) {
    // What was saved before the stop stays; a merge that did not see all its takes saves
    // nothing.
    if (cancelled_) return BatchExit::Cancelled;
    bool someGaveNothing = false;
    bool someBlockFailed = false;
    if (options_.merge) {
        if (failedTake_) {
            // A merge without one of its takes would save what that take may have read whole
            // under another name, or miss it: nothing is saved.
            observer.MergeFailed(*failedTake_, {});
        } else {
            std::vector<const ConversionResult*> takes;
            for (const auto& result : results_) takes.push_back(&*result);
            NoteLines notes;
            try {
                merge_ = MergeAndSave(
                    takes, MergeFolder(options_.files.front(), options_.outputDir), notes);
                observer.Merged(*merge_, takes, notes.lines);
                if (merge_->programs.empty()) someGaveNothing = true;
                if (!merge_->failed.empty()) someBlockFailed = true;
            } catch (const std::exception& e) {
                failed_ = true;
                observer.MergeFailed(kNoTake, e.what());
            }
        }
    } else {
        for (const auto& result : results_) {
            if (!result) continue;
            if (result->ProgramsSaved() == 0) someGaveNothing = true;
            if (result->PlacesFailed() > 0) someBlockFailed = true;
        }
    }
    // A failure says more than an empty tape, an empty tape more than a failed block:
    // scripts see the 1 first, then the 3.
    if (failed_) return BatchExit::Failed;
    if (someGaveNothing) return BatchExit::NoProgram;
    return someBlockFailed ? BatchExit::BlocksFailed : BatchExit::Ok;
}

BatchExit Batch::Run(BatchObserver& observer) {
    SampleBuffer samples;
    for (std::size_t i = 0; i < options_.files.size(); ++i) {
        const RecognitionSettings settings = options_.settings;
        if (Load(i, samples, observer)) {
            Convert(
                i, samples, [&] { return settings; }, observer);
        }
        if (cancelled_ || (options_.merge && failedTake_)) break;
    }
    return Finish(observer);
}

}  // namespace zantor
