#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/io_error.h"
#include "core/reporting.h"
#include "output/output_file.h"

namespace zantor {

// The log of a run: Windows-1250 bytes, each line ended by CR LF. It is written into a
// temporary file and takes its name at Close, replacing an older log of that name (but
// never a folder, and never the recording itself, whatever links lead there); a link or FIFO
// in its place is replaced, not written through.
class ConversionLog : public LogSink {
  public:
    ConversionLog() = default;
    ConversionLog(const ConversionLog&) = delete;
    ConversionLog& operator=(const ConversionLog&) = delete;
    ~ConversionLog() override;  // closes quietly if still open

    // side1.wav gives side1log: the extension (from the last dot of the file name on) is
    // replaced by "log"; a dot in a folder does not count.
    static std::string LogFileName(const std::string& wavPath);

    // Starts the log of the WAV file: beside it, or in outputFolder when one is given.
    // Throws IoError when it cannot be written there (a missing folder, a folder in its
    // place, the recording in its place).
    void Open(const std::string& wavPath, const std::filesystem::path& outputFolder = {});
    // Text is UTF-8; written as Windows-1250 with CR LF. Throws IoError; after a failure
    // every later line throws too, so the log never holds a gap.
    void LogLine(const std::string& text) override;
    // Writes what is buffered and gives the log its name, also after a failed line: the
    // lines written before the failure are then what the log holds. Throws IoError (the
    // first failure of the log, when there was one); the log is closed either way.
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

  private:
    void Flush();
    void Write(std::string_view bytes);

    std::unique_ptr<OutputFile> file_;
    std::string path_;
    std::optional<FileId> recording_;
    // Lines not written yet, where a fatal exit finds them (core/fatal_signal.h): a fixed
    // array, never moved, whose length is published only once the bytes are in it.
    static constexpr std::size_t kBufferSize = 8192;
    char pending_[kBufferSize];
    std::atomic<std::size_t> pendingLength_{0};
    std::optional<IoError> error_;  // the first failure
};

}  // namespace zantor
