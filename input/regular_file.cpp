#include "input/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zantor {

namespace {

const char* KindText(mode_t mode) {
    if (S_ISFIFO(mode)) return "nevesített cső (FIFO)";
    if (S_ISCHR(mode)) return "karakteres eszköz";
    if (S_ISBLK(mode)) return "blokkeszköz";
    if (S_ISDIR(mode)) return "mappa";
    if (S_ISSOCK(mode)) return "socket";
    return "különleges fájl";
}

}  // namespace

NotRegularFile::NotRegularFile(const std::string& path, const std::string& what)
    : IoError(path, "nem hangfájl, hanem " + what),
      sentence_("A felvétel nem hangfájl, hanem " + what + "; csak szabályos fájl tölthető be.") {}

int OpenRegularFile(const std::string& path) {
    // O_NONBLOCK makes open() return at once for a FIFO without a writer and for devices
    // that would wait for a medium or a line; a regular file ignores it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw IoError(path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw IoError(path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw NotRegularFile(path, KindText(st.st_mode));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw IoError(path, error);
    }
    return fd;
}

}  // namespace zantor
