/*
 * Builds what() as "path: reason", with an error number first turned into the system's text for
 * it.
 */
#include "core/io_error.h"

#include <cstring>

namespace zantor {

IoError::IoError(const std::string& path, int errnum)
    : IoError(path, std::string(std::strerror(errnum))) {
    errno_ = errnum;
}

IoError::IoError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), path_(path) {}

}  // namespace zantor
