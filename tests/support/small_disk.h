#pragma once
// A small file system of its own for a test: a tmpfs mounted on a fresh folder, so that a
// disk that fills up (or runs out of files) can be met for real. Mounting needs root (or
// CAP_SYS_ADMIN); where it is refused, Reason() says why and the test skips.

#include <cstddef>
#include <filesystem>
#include <string>

#include "support/wav_builder.h"

namespace zantor::test {

class SmallDisk {
  public:
    // bytes: the size (tmpfs rounds it up to whole pages); files: the number of inodes,
    // the mount's root folder included (0: tmpfs's default).
    explicit SmallDisk(std::size_t bytes, std::size_t files = 0);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it could not be mounted.
    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

  private:
    TempDir dir_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace zantor::test
