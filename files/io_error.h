#pragma once

#include <stdexcept>
#include <string>

namespace zantor {

// A failed file operation of the log or an HTP file. what() names the file and the
// system's reason; it ends the conversion run and reaches the front end.
class IoError : public std::runtime_error {
public:
    IoError(const std::string& path, int errnum);
    IoError(const std::string& path, const std::string& reason);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace zantor
