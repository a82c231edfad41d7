#pragma once
// zantor-convert's command line: the options, their --help and their usage errors.

#include <optional>
#include <string>

#include "core/language.h"
#include "job/batch.h"

namespace zantor {

struct ConvertCommand {
    BatchOptions batch;
    bool quiet = false;
    bool progress = false;    // progress lines even when stderr is no terminal
    bool allHeaders = false;  // list the headers that are no blocks of the tape too
    Language language = Language::Hungarian;
    // Which of batch.files is "-", the recording read from standard input.
    std::optional<std::size_t> standardInput;
};

// Reads argv into command. Returns the exit status when the program is done already: --help
// and --version print and give 0, a usage error is printed to stderr and gives 2. Usage
// errors are in the language of --lang, or of the system.
std::optional<int> ParseConvertCommand(int argc, char** argv, ConvertCommand& command);

}  // namespace zantor
