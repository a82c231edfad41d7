#include "files/conversion_log.h"

#include <cerrno>

#include "files/io_error.h"
#include "files/win1250.h"

namespace zantor {

namespace {

// Small enough that a full disk shows up while the run goes on, not only at the close.
constexpr std::size_t kBufferSize = 8192;

// errno as the failed stdio call left it; EIO when it left none.
int LastError() { return errno != 0 ? errno : EIO; }

}  // namespace

ConversionLog::~ConversionLog() {
    if (file_ != nullptr) std::fclose(file_);
}

std::string ConversionLog::LogFileName(const std::string& wavPath) {
    const std::size_t slash = wavPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = wavPath.find_last_of('.');
    const std::size_t stemEnd = dot != std::string::npos && dot >= nameStart ? dot : wavPath.size();
    return wavPath.substr(0, stemEnd) + "log";
}

void ConversionLog::Open(const std::string& wavPath) {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    path_ = LogFileName(wavPath);
    errno = 0;
    // "e": the descriptor must not leak into programs started while the log is open.
    std::FILE* file = std::fopen(path_.c_str(), "wbe");
    if (file == nullptr) throw IoError(path_, LastError());
    if (std::setvbuf(file, nullptr, _IOFBF, kBufferSize) != 0) {
        const int error = LastError();
        std::fclose(file);
        throw IoError(path_, error);
    }
    file_ = file;
}

void ConversionLog::LogLine(const std::string& text) {
    if (file_ == nullptr) throw IoError(path_, EBADF);
    std::string line = Utf8ToWin1250(text);
    line += "\r\n";
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
        throw IoError(path_, LastError());
    }
}

void ConversionLog::Close() {
    if (file_ == nullptr) return;
    std::FILE* file = file_;
    file_ = nullptr;
    // A write that failed earlier lost its lines (the stream drops them), so the file is
    // incomplete even when the last flush goes through.
    const bool failedBefore = std::ferror(file) != 0;
    errno = 0;
    int error = std::fflush(file) != 0 ? LastError() : (failedBefore ? EIO : 0);
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) error = LastError();
    if (error != 0) throw IoError(path_, error);
}

}  // namespace zantor
