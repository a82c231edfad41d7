/*
 * Examines a recording's path before it is loaded, and copies standard input into a file so that
 * it too can be reached by a path. Both give the reason as text when they fail and nullopt when
 * all is well. The copy lives only as long as its StandardInputCopy, so that object has to be kept
 * until the file has been read.
 */
#include "cli/input_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/convert_options.h"

namespace zantor {

std::optional<std::string> RecordingFileProblem(const std::string& path, Language language) {
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone is told as "no such file".
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return Say(language, "nincs ilyen fájl", "no such file");
        return Say(language, "nem érhető el: ", "cannot be reached: ") +
               std::string(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return Say(language, "ez egy mappa, nem felvétel", "a folder, not a recording");
    }
    // Pipes and devices are the loader's to refuse, in its words.
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    if (access(path.c_str(), R_OK) != 0) {
        return Say(language, "nem olvasható: ", "cannot be read: ") +
               std::string(std::strerror(errno));
    }
    if (st.st_size == 0) return Say(language, "a fájl üres", "the file is empty");
    return std::nullopt;
}

// An empty folder_ means that Take made none. The error code keeps a failed removal from throwing
// out of the destructor.
StandardInputCopy::~StandardInputCopy() {
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

std::optional<std::string> StandardInputCopy::Take(Language language) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "zantor-XXXXXX").string();
    // mkdtemp writes the folder's real name over the six X's, so pattern has to be a writable
    // string of its own.
    if (mkdtemp(pattern.data()) == nullptr) {
        return Say(language,
                   "nem hozható létre ideiglenes mappa: ", "no temporary folder could be made: ") +
               std::string(std::strerror(errno));
    }
    // Set before the copying starts, so that a copy that fails halfway is removed too.
    folder_ = pattern;
    path_ = (folder_ / "stdin").string();
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    if (!out) return std::string(std::strerror(errno));
    char buffer[1 << 16];
    size_t n = 0;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        if (std::fwrite(buffer, 1, n, out) != n) ok = false;
    }
    const int readError = std::ferror(stdin);
    // Closing writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(out) != 0) ok = false;
    if (!ok || readError) {
        return Say(language,
                   "a szabványos bemenet nem másolható: ", "standard input could not be copied: ") +
               std::string(std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace zantor
