/*
 * Collects a run's log lines in memory and passes them on to a temporary file that gets the log's
 * name only at the end. Open settles the name and rejects a bad target early, LogLine converts and
 * buffers, and Close flushes and places the file. The first failed write is kept in error_, which
 * blocks later lines and is thrown again by Close.
 */
#include "output/conversion_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/io_error.h"
#include "core/win1250.h"

namespace zantor {

ConversionLog::~ConversionLog() {
    try {
        Close();
    } catch (...) {
    }
}

std::string ConversionLog::LogFileName(const std::string& wavPath) {
    const std::size_t slash = wavPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = wavPath.find_last_of('.');
    // A dot before the file name is ignored: in takes.v2/side1 the dot is at 5 and the name starts
    // at 9, giving takes.v2/side1log.
    const std::size_t stemEnd = dot != std::string::npos && dot >= nameStart ? dot : wavPath.size();
    return wavPath.substr(0, stemEnd) + "log";
}

void ConversionLog::Open(const std::string& wavPath, const std::filesystem::path& outputFolder) {
    // Reopening drops a log that was not closed. Its fatal-signal registration goes first, because
    // that uses the descriptor of the file about to be destroyed.
    if (file_) KeepOnFatalSignal(nullptr);
    file_.reset();
    pendingLength_ = 0;
    error_.reset();
    const std::filesystem::path beside(LogFileName(wavPath));
    path_ = outputFolder.empty() ? beside.string() : (outputFolder / beside.filename()).string();
    recording_ = IdentityOf(wavPath);

    // What would refuse the log at its close is refused now, before the run starts.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw IoError(path_, EISDIR);
    if (recording_ && NamesFile(path_, *recording_)) {
        throw IoError(path_, "this is the recording being converted; it is not replaced");
    }
    std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    if (folder.empty()) folder = ".";
    file_ = std::make_unique<OutputFile>(folder, std::filesystem::path(path_).filename().string());
    KeepOnFatalSignal(file_.get(), pending_, &pendingLength_);
}

void ConversionLog::Flush() {
    // Zeroed before the write, so a fatal exit in the middle of it does not append the same lines
    // again.
    const std::size_t length = pendingLength_.exchange(0);
    if (length > 0) Write(std::string_view(pending_, length));
}

void ConversionLog::Write(std::string_view bytes) {
    try {
        file_->Write(bytes);
    } catch (const IoError& e) {
        // Whatever part got through stays; nothing is added after it.
        error_ = e;
        throw;
    }
}

void ConversionLog::LogLine(const std::string& text) {
    if (file_ == nullptr) throw IoError(path_, EBADF);
    if (error_) throw *error_;
    const std::string line = Utf8ToWin1250(text) + "\r\n";
    // Small enough that a full disk shows up while the run goes on, not only at the close.
    if (pendingLength_ + line.size() > kBufferSize) Flush();
    // A line larger than the whole buffer has just forced the flush above, so writing it directly
    // keeps the order.
    if (line.size() > kBufferSize) {
        Write(line);
        return;
    }
    const std::size_t length = pendingLength_;
    std::memcpy(pending_ + length, line.data(), line.size());
    pendingLength_ = length + line.size();
}

void ConversionLog::Close() {
    if (file_ == nullptr) return;
    if (!error_) {
        try {
            Flush();
        } catch (const IoError&) {
        }
    }
    // Copied because error_ is reset before the throw; a failure to place the file counts only
    // when nothing failed earlier.
    std::optional<IoError> failure = error_;
    KeepOnFatalSignal(nullptr);
    try {
        file_->PlaceReplacing(recording_);
    } catch (const IoError& e) {
        if (!failure) failure = e;
    }
    file_.reset();
    error_.reset();
    pendingLength_ = 0;
    if (failure) throw *failure;
}

}  // namespace zantor
