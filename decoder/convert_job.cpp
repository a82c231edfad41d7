#include "decoder/convert_job.h"

#include <filesystem>

#include "decoder/conversion.h"
#include "files/conversion_log.h"
#include "files/time_text.h"

namespace zantor {

void RunConversionJob(const SampleBuffer& samples, const std::string& wavPath,
                      const std::function<RecognitionSettings()>& readSettings,
                      const ConversionOptions& options, StatusSink& status) {
    ConversionLog log;
    log.Open(wavPath);
    std::filesystem::path folder = std::filesystem::path(wavPath).parent_path();
    if (folder.empty()) folder = ".";
    try {
        Conversion conversion(samples, readSettings(), log, status, folder, options,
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
}

}  // namespace zantor
