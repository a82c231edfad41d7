#include "output/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fatal_signal.h"
#include "core/io_error.h"

namespace zantor {

namespace {

// More numbered names than any folder of takes needs; past it something is wrong.
constexpr int kMaxNumber = 9999;

// Any error of the rename calls that says "this file system cannot do that", as opposed to
// a reason about the names.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

std::string RandomTag() {
    // Should the system give no random bytes, a counter still makes every retry differ;
    // O_EXCL keeps even a guessed name safe.
    static std::atomic<uint64_t> counter{0};
    uint64_t value = (static_cast<uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1);
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) == sizeof random) value ^= random;
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(value));
    return tag;
}

FileId IdOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

void KeepOnFatalSignal(const OutputFile* file, const char* pending,
                       const std::atomic<std::size_t>* pendingLength) {
    if (file == nullptr) {
        KeepOnFatalSignal(std::string(), std::string(), -1, nullptr, nullptr);
    } else {
        KeepOnFatalSignal(file->temp_, file->Path(), file->fd_, pending, pendingLength);
    }
}

std::optional<FileId> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdOf(st);
}

bool NamesFile(const std::string& path, const FileId& file) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return false;
    if (IdOf(entry) == file) return true;
    return S_ISLNK(entry.st_mode) && IdentityOf(path) == file;
}

std::string NumberedName(const std::string& name, int number) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t stemEnd = dot == std::string::npos ? name.size() : dot;
    return name.substr(0, stemEnd) + "_" + std::to_string(number) + name.substr(stemEnd);
}

OutputFile::OutputFile(std::filesystem::path folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {
    // O_EXCL: a new file or nothing; it neither follows a link nor opens a FIFO. The name is
    // short and unpredictable, so it fits wherever the output's own name does and nobody
    // can plant something under it beforehand.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = (folder_ / (".zantor-" + RandomTag() + ".tmp")).string();
        fd_ = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_ = temp;
            fatalSlot_ = RegisterTemporary(temp_);
            return;
        }
        if (errno != EEXIST) break;
    }
    throw IoError(Path(), errno);
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    UnregisterTemporary(fatalSlot_);
    fatalSlot_ = -1;
}

void OutputFile::Placed() {
    // Unregistered before the name is forgotten, so a fatal exit never removes a placed file.
    UnregisterTemporary(fatalSlot_);
    fatalSlot_ = -1;
    temp_.clear();
    Discard();
}

void OutputFile::Write(std::string_view bytes) {
    if (fd_ < 0) throw IoError(Path(), EBADF);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // The descriptor's own offset moves along: a fatal exit appends the log's pending
        // lines through it.
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw IoError(Path(), n < 0 ? errno : ENOSPC);
        p += n;
        left -= static_cast<std::size_t>(n);
        position_ += static_cast<uint64_t>(n);
        size_ = std::max(size_, position_);
    }
}

void OutputFile::WriteZeros(uint64_t count) {
    if (fd_ < 0) throw IoError(Path(), EBADF);
    // Only past the end is a hole certain to read as zeros; inside, the bytes are written.
    if (position_ < size_) {
        static const char kZeros[65536] = {};
        while (count > 0 && position_ < size_) {
            const uint64_t n = std::min<uint64_t>({count, sizeof kZeros, size_ - position_});
            Write(std::string_view(kZeros, static_cast<std::size_t>(n)));
            count -= n;
        }
    }
    Seek(position_ + count);
    size_ = std::max(size_, position_);
}

void OutputFile::Seek(uint64_t offset) {
    if (fd_ < 0) throw IoError(Path(), EBADF);
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw IoError(Path(), errno);
    position_ = offset;
}

std::size_t OutputFile::Read(void* buffer, std::size_t count) {
    if (fd_ < 0) throw IoError(Path(), EBADF);
    if (position_ >= size_) return 0;
    count = static_cast<std::size_t>(std::min<uint64_t>(count, size_ - position_));
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd_, out + done, count - done, static_cast<off_t>(position_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw IoError(Path(), errno);
        if (n == 0) {  // a hole at the end, not yet given its length
            std::memset(out + done, 0, count - done);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    Seek(position_ + count);
    return count;
}

void OutputFile::Finish() {
    if (temp_.empty()) throw IoError(Path(), EBADF);
    if (synced_) return;
    // A hole at the end has no length of its own until the file is given it.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || (static_cast<uint64_t>(st.st_size) < size_ &&
                                   ::ftruncate(fd_, static_cast<off_t>(size_)) != 0)) {
        const int error = errno;
        Discard();
        throw IoError(Path(), error);
    }
    // On disk before it has a name: after a crash the name holds the whole file or nothing.
    if (::fsync(fd_) != 0) {
        const int error = errno;
        Discard();
        throw IoError(Path(), error);
    }
    synced_ = true;
}

bool OutputFile::SameContent(const std::string& path, const struct stat& st) const {
    if (static_cast<uint64_t>(st.st_size) != size_) return false;
    // O_NONBLOCK and O_NOFOLLOW: should the entry have become a FIFO or a link since it was
    // looked at, it is not waited for or followed; fstat then tells it is not that file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;  // unreadable: it cannot be shown to be the same
    struct stat opened {};
    bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && IdOf(opened) == IdOf(st) &&
                static_cast<uint64_t>(opened.st_size) == size_;
    std::vector<char> theirs(65536), ours(65536);
    for (uint64_t offset = 0; same && offset < size_;) {
        const ssize_t n = ::pread(fd, theirs.data(), theirs.size(), static_cast<off_t>(offset));
        if (n <= 0) {
            same = false;
            break;
        }
        const ssize_t m =
            ::pread(fd_, ours.data(), static_cast<size_t>(n), static_cast<off_t>(offset));
        same = m == n && std::memcmp(theirs.data(), ours.data(), static_cast<size_t>(n)) == 0;
        offset += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return same;
}

int OutputFile::TakeName(const std::string& path) {
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        Placed();
        return 0;
    }
    int error = errno;
    if (Unsupported(error)) {
        // A file system without that rename: a hard link fails the same way.
        if (::link(temp_.c_str(), path.c_str()) == 0) {
            Discard();
            return 0;
        }
        error = errno;
        if (error == EPERM || Unsupported(error)) {
            // Neither (FAT, some network shares): look first, then rename. Another run
            // could still slip in between; nothing better is offered there.
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
                if (::rename(temp_.c_str(), path.c_str()) == 0) {
                    Placed();
                    return 0;
                }
                error = errno;
            } else {
                error = EEXIST;
            }
        }
    }
    return error;
}

PlacedFile OutputFile::PlaceNew() {
    Finish();
    for (int number = 1; number <= kMaxNumber;) {
        const std::string name = number == 1 ? name_ : NumberedName(name_, number);
        const std::string path = (folder_ / name).string();
        const PlacedFile placed{path, number > 1, false};

        // The name is taken in one step that fails when anything holds it, so two runs
        // placing the same name at once never replace each other's file.
        int error = TakeName(path);
        if (error == 0) return placed;
        if (error != EEXIST) throw IoError(path, error);

        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;  // gone meanwhile: try the same name again
            error = errno;
            throw IoError(path, error);
        }
        if (S_ISREG(st.st_mode)) {
            if (SameContent(path, st)) {
                Discard();
                return {path, number > 1, true};
            }
            ++number;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ++number;
            continue;
        }
        // A link, FIFO, socket or device node: only its entry goes. Exchanged rather than
        // renamed over, so that a file another run placed there meanwhile is seen and put
        // back instead of replaced.
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat old {};
            if (::lstat(temp_.c_str(), &old) == 0 &&
                (S_ISREG(old.st_mode) || S_ISDIR(old.st_mode))) {
                ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
                continue;
            }
            ::unlink(temp_.c_str());  // the entry that stood there
            Placed();
            return placed;
        }
        error = errno;
        if (Unsupported(error) && ::rename(temp_.c_str(), path.c_str()) == 0) {
            Placed();
            return placed;
        }
        if (Unsupported(error)) error = errno;
        throw IoError(path, error);
    }
    throw IoError(Path(), EEXIST);
}

std::string OutputFile::PlaceReplacing(const std::optional<FileId>& keep) {
    std::vector<FileId> files;
    if (keep) files.push_back(*keep);
    return PlaceReplacing(files, "this is the recording being converted; it is not replaced");
}

std::string OutputFile::PlaceReplacing(const std::vector<FileId>& keep,
                                       const std::string& keepReason) {
    Finish();
    const std::string path = Path();
    for (const FileId& file : keep) {
        if (NamesFile(path, file)) {
            Discard();
            throw IoError(path, keepReason);
        }
    }
    if (::rename(temp_.c_str(), path.c_str()) != 0) {
        const int error = errno;
        Discard();
        throw IoError(path, error);
    }
    Placed();
    return path;
}

std::string OutputFile::PlaceIfFree() {
    Finish();
    const std::string path = Path();
    const int error = TakeName(path);
    if (error != 0) throw IoError(path, error);
    return path;
}

PlacedFile WriteNewFile(const std::filesystem::path& folder, const std::string& name,
                        std::string_view bytes) {
    OutputFile out(folder, name);
    out.Write(bytes);
    return out.PlaceNew();
}

}  // namespace zantor
