#pragma once
// Runs the command-line programs as a user would.

#include <string>
#include <vector>

namespace zantor::test {

struct CliResult {
    int exitCode = -1;
    std::string out;  // stdout
    std::string err;  // stderr
};

// Runs the program with the arguments (no shell involved), in workDir when given, and
// waits for it.
CliResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& workDir = "");

// The built zantor-convert and zantor-render.
CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir = "");
CliResult RunRender(const std::vector<std::string>& args, const std::string& workDir = "");

}  // namespace zantor::test
