#pragma once

#include <cstdio>
#include <string>

#include "decoder/reporting.h"

namespace zantor {

// The log beside the WAV file: Windows-1250 bytes, each line ended by CR LF.
class ConversionLog : public LogSink {
public:
    ConversionLog() = default;
    ConversionLog(const ConversionLog&) = delete;
    ConversionLog& operator=(const ConversionLog&) = delete;
    ~ConversionLog() override;  // closes quietly if still open

    // side1.wav gives side1log: the extension (from the last dot of the file name on) is
    // replaced by "log"; a dot in a folder does not count.
    static std::string LogFileName(const std::string& wavPath);

    // Creates (or empties) the log for the WAV file. Throws IoError.
    void Open(const std::string& wavPath);
    // Text is UTF-8; written as Windows-1250 with CR LF. Throws IoError.
    void LogLine(const std::string& text) override;
    // Writes what is buffered and closes. Throws IoError; the file is closed either way.
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

}  // namespace zantor
