#pragma once
// The recordings named on zantor-convert's command line, before the batch reads them: "-"
// copied from standard input, and files that cannot be recordings told plainly, in the
// language asked for.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/language.h"

namespace zantor {

// Why the file at path can be no recording ("no such file", "the file is empty", ...), or
// nullopt when it may be one (the loader then looks inside, and refuses what is no regular
// file).
std::optional<std::string> RecordingFileProblem(const std::string& path, Language language);

// Standard input copied into a temporary folder as "stdin"; removed with the object.
class StandardInputCopy {
  public:
    StandardInputCopy() = default;
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;
    ~StandardInputCopy();
    // Copies all of standard input; the reason in language when it cannot.
    std::optional<std::string> Take(Language language);
    const std::string& Path() const { return path_; }

  private:
    std::filesystem::path folder_;
    std::string path_;
};

}  // namespace zantor
