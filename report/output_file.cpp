/*
 * Names the files written beside a recording and writes a text to a path in full, or throws
 * IoError with the system's error code.
 */
#include "report/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/conversion_log.h"
#include "files/io_error.h"

namespace zantor {

namespace {

// The log's name is the stem plus "log": one rule for every file beside the recording.
std::string StemOf(const std::string& wavPath) {
    std::string stem = ConversionLog::LogFileName(wavPath);
    stem.resize(stem.size() - 3);
    return stem;
}

}  // namespace

std::string JsonReportPath(const std::string& wavPath) { return StemOf(wavPath) + ".json"; }

std::string LabelsPath(const std::string& wavPath) { return StemOf(wavPath) + ".labels.txt"; }

void WriteOutputFile(const std::string& path, std::string_view content) {
    // An existing file is emptied at once, so a later failure leaves it cut short.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw IoError(path, errno);
    while (!content.empty()) {
        // write may take only part of the content; the loop sends the rest.
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before close can change errno; a write of 0 bytes sets none, hence EIO.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw IoError(path, error);
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0) throw IoError(path, errno);
}

}  // namespace zantor
