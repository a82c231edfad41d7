#pragma once
// Opening a recording for reading without ever waiting in open(): a FIFO with no writer, a
// terminal or a tape device would otherwise hold the caller until someone writes or
// forever. Used by the loader for every file it opens.

#include <string>

#include "core/io_error.h"

namespace zantor {

// What stands at a path that is no regular file: a FIFO, a device, a folder, a socket.
class NotRegularFile : public IoError {
  public:
    NotRegularFile(const std::string& path, const std::string& what);
    // The Hungarian sentence for the user, without the path.
    const std::string& Sentence() const { return sentence_; }

  private:
    std::string sentence_;
};

// Opens path read-only (close-on-exec) without blocking, requires a regular file (links
// followed), then makes reads block again as usual. Returns the descriptor, which the
// caller closes. Throws NotRegularFile or IoError with the system's reason.
int OpenRegularFile(const std::string& path);

}  // namespace zantor
