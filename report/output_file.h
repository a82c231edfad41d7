#pragma once
// Where the report files of a recording go, and how they are written.

#include <string>
#include <string_view>

namespace zantor {

// Beside the recording, by the log's stem rule (the extension, from the last dot of the file
// name on, is replaced; a dot in a folder does not count): side1.wav gives side1.json and
// side1.labels.txt.
std::string JsonReportPath(const std::string& wavPath);
std::string LabelsPath(const std::string& wavPath);

// Creates or replaces the file with the whole content in one go. Throws IoError with the
// path and the system's reason. The one place a report file is written, so that a safer way
// (a temporary file renamed into place) can take over here.
void WriteOutputFile(const std::string& path, std::string_view content);

}  // namespace zantor
