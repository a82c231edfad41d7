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
    // The system's error number; 0 when the reason is a text of our own.
    int Errno() const { return errno_; }

  private:
    std::string path_;
    int errno_ = 0;
};

}  // namespace zantor
