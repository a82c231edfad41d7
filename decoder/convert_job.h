#pragma once

#include <functional>
#include <string>

#include "decoder/conversion_result.h"
#include "decoder/reporting.h"
#include "decoder/settings.h"
#include "files/sample_buffer.h"

namespace zantor {

// What the window's Convert and the command line both do with a loaded recording: create
// the log beside wavPath, then read the settings, run ProcessTape with the HTP files going
// into wavPath's folder, and close the log whatever happens. Returns what was found.
// Throws IoError; when the run failed, the log holds what was written before the failure.
ConversionResult RunConversionJob(const SampleBuffer& samples, const std::string& wavPath,
                                  const std::function<RecognitionSettings()>& readSettings,
                                  const ConversionOptions& options, StatusSink& status);

}  // namespace zantor
