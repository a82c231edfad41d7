#pragma once
// zantor-convert's command line: the options, their --help and their usage errors.

#include <optional>

#include "job/batch.h"

namespace zantor {

struct ConvertCommand {
    BatchOptions batch;
    bool quiet = false;
};

// Reads argv into command. Returns the exit status when the program is done already: --help
// and --version print and give 0, a usage error is printed to stderr and gives 2.
std::optional<int> ParseConvertCommand(int argc, char** argv, ConvertCommand& command);

}  // namespace zantor
