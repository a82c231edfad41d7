/*
 * Names a recording's JSON report and labels file after its log, and writes such a file whole
 * through an OutputFile that replaces an older one.
 */
#include "output/report_files.h"

#include "output/conversion_log.h"
#include "output/output_file.h"

namespace zantor {

namespace {

// The log's name is the stem plus "log": one rule for every file of a recording.
std::string StemOf(const std::string& wavPath, const std::filesystem::path& outputFolder) {
    std::string stem = ConversionLog::LogFileName(wavPath);
    stem.resize(stem.size() - 3);
    if (outputFolder.empty()) return stem;
    return (outputFolder / std::filesystem::path(stem).filename()).string();
}

}  // namespace

std::string JsonReportPath(const std::string& wavPath, const std::filesystem::path& outputFolder) {
    return StemOf(wavPath, outputFolder) + ".json";
}

std::string LabelsPath(const std::string& wavPath, const std::filesystem::path& outputFolder) {
    return StemOf(wavPath, outputFolder) + ".labels.txt";
}

void WriteOutputFile(const std::string& path, std::string_view content,
                     const std::string& recording) {
    const std::filesystem::path p(path);
    std::filesystem::path folder = p.parent_path();
    // A bare file name has an empty parent path; the temporary file then goes into the current
    // folder.
    if (folder.empty()) folder = ".";
    OutputFile out(folder, p.filename().string());
    out.Write(content);
    // Without a recording nothing is protected; otherwise a path that leads to it through a link
    // is refused too.
    out.PlaceReplacing(recording.empty() ? std::nullopt : IdentityOf(recording));
}

}  // namespace zantor
