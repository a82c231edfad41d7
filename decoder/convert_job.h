#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "decoder/conversion_result.h"
#include "decoder/reporting.h"
#include "decoder/settings.h"
#include "files/sample_buffer.h"

namespace zantor {

// What the window's Convert and the command line both do with a loaded recording: start
// the log, then read the settings, run ProcessTape, and close the log whatever happens.
// The log and the HTP files go into outputFolder, or beside wavPath when it is empty.
// Returns what was found. Throws IoError; when the run failed, the log holds what was
// written before the failure.
ConversionResult RunConversionJob(const SampleBuffer& samples, const std::string& wavPath,
                                  const std::function<RecognitionSettings()>& readSettings,
                                  const ConversionOptions& options, StatusSink& status,
                                  const std::filesystem::path& outputFolder = {});

}  // namespace zantor
