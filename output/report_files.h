#pragma once
// Where the report files of a recording go, and how they are written.

#include <filesystem>
#include <string>
#include <string_view>

namespace zantor {

// Named by the log's stem rule (the extension, from the last dot of the file name on, is
// replaced; a dot in a folder does not count): side1.wav gives side1.json and
// side1.labels.txt, beside the recording or in outputFolder when one is given.
std::string JsonReportPath(const std::string& wavPath,
                           const std::filesystem::path& outputFolder = {});
std::string LabelsPath(const std::string& wavPath, const std::filesystem::path& outputFolder = {});

// Writes the whole content through a temporary file renamed over the older file of its name,
// as the log is; never over the recording. Throws IoError with the path and the reason.
void WriteOutputFile(const std::string& path, std::string_view content,
                     const std::string& recording = {});

}  // namespace zantor
