#pragma once
// Runs zantor-convert as a user would.

#include <string>
#include <vector>

namespace zantor::test {

struct CliResult {
    int exitCode = -1;
    std::string out;  // stdout
    std::string err;  // stderr
};

// Runs the built zantor-convert with the arguments (no shell involved), in workDir when
// given, and waits for it.
CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir = "");

}  // namespace zantor::test
