#include "decoder/convert_job.h"

#include <filesystem>

#include "decoder/conversion.h"
#include "files/conversion_log.h"
#include "files/time_text.h"

namespace zantor {

ConversionResult RunConversionJob(const SampleBuffer& samples, const std::string& wavPath,
                                  const std::function<RecognitionSettings()>& readSettings,
                                  const ConversionOptions& options, StatusSink& status) {
    ConversionResult result;
    result.recording.file = wavPath;
    result.recording.sampleRate = samples.SampleRate;
    result.recording.samples = samples.SampleCount;
    result.recording.sourceFormat = samples.Source.format;
    result.recording.conversion = samples.Source.conversion;
    result.recording.truncated = samples.Source.truncated;
    result.options = options;
    ConversionLog log;
    log.Open(wavPath);
    result.logFile = log.Path();
    std::filesystem::path folder = std::filesystem::path(wavPath).parent_path();
    if (folder.empty()) folder = ".";
    try {
        // What loading converted or found cut short comes first; nothing for a recording
        // taken as it stood.
        for (const std::string& line : samples.Source.logLines) log.LogLine(line);
        result.settings = readSettings();
        Conversion conversion(samples, result.settings, log, status, folder, options,
                              LocaleTimeSeparator());
        conversion.ProcessTape();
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
