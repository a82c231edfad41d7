#include "support/small_disk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace zantor::test {

SmallDisk::SmallDisk(std::size_t bytes, std::size_t files) {
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (files > 0) options += ",nr_inodes=" + std::to_string(files);
    if (::mount("zantor-test", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        reason_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
    }
}

SmallDisk::~SmallDisk() {
    // Lazily: a test that failed half-way may still hold a file open in there.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

}  // namespace zantor::test
