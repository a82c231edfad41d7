#include "job/convert_job.h"

#include <utility>

#include "decoder/conversion.h"
#include "files/conversion_log.h"
#include "files/htp_writer.h"
#include "files/time_text.h"
#include "files/win1250.h"

namespace zantor {

RunWriters::RunWriters(LogSink& log, StatusSink& status, std::filesystem::path outputFolder,
                       uint32_t sampleRate, std::string timeSeparator, ConversionOptions options)
    : logSink_(log),
      log_(log, sampleRate, std::move(timeSeparator)),
      status_(status),
      folder_(std::move(outputFolder)),
      sampleRate_(sampleRate),
      options_(options) {}

void RunWriters::OnEvent(const TapeEvent& e) {
    log_.OnEvent(e);
    status_.OnEvent(e);
    collector_.OnEvent(e);
    if (e.kind == TapeEventKind::BlockEnded && e.read->outcome == BlockOutcome::Saved) {
        if (options_.NoiseTolerant && e.read->name.empty()) {
            waiting_.emplace(e.read->position, *e.read);
        } else {
            Save(*e.read);
        }
    }
}

void RunWriters::Save(const BlockRead& read) {
    saved_[read.position] = SaveHtp({&read}, folder_, sampleRate_, logSink_);
}

void RunWriters::Finish(ConversionResult& result) {
    for (const auto& [position, read] : waiting_) Save(read);
    waiting_.clear();
    result.places = collector_.TakePlaces();
    for (size_t i = 0; i < result.places.size(); ++i) {
        Place& place = result.places[i];
        place.nameText = Win1250ToUtf8(ConvertPrgName(place.best.name));
        if (place.outcome != BlockOutcome::Saved) continue;
        const auto file = saved_.find(place.best.position);
        if (file == saved_.end()) continue;
        SavedProgram program;
        program.file = file->second.path;
        program.nameText = place.nameText;
        program.position = place.position;
        program.places = {i};
        place.program = result.programs.size();
        result.programs.push_back(std::move(program));
    }
}

ConversionResult RunConversionJob(const SampleBuffer& samples, const std::string& wavPath,
                                  const std::function<RecognitionSettings()>& readSettings,
                                  const ConversionOptions& options, StatusSink& status) {
    ConversionResult result;
    result.recording.file = wavPath;
    result.recording.sampleRate = samples.SampleRate;
    result.recording.samples = samples.SampleCount;
    result.options = options;
    ConversionLog log;
    log.Open(wavPath);
    result.logFile = log.Path();
    std::filesystem::path folder = std::filesystem::path(wavPath).parent_path();
    if (folder.empty()) folder = ".";
    try {
        result.settings = readSettings();
        RunWriters writers(log, status, folder, samples.SampleRate, LocaleTimeSeparator(),
                           options);
        Conversion conversion(samples, result.settings, writers, options);
        conversion.ProcessTape();
        writers.Finish(result);
    } catch (...) {
        // The run's own error is the one to report; the log keeps what was written.
        try {
            log.Close();
        } catch (...) {
        }
        throw;
    }
    log.Close();
    return result;
}

}  // namespace zantor
