#pragma once
// Runs the command-line programs as a user would.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zantor::test {

struct CliResult {
    int exitCode = -1;  // 128 + the signal when one ended it
    int killedBy = 0;   // the signal that ended it, 0 when it exited
    std::string out;    // stdout
    std::string err;    // stderr
};

// Runs the program with the arguments (no shell involved), in workDir when given, and
// waits for it; meanwhile, when given, calls whileRunning with its process id.
CliResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& workDir = "",
                     const std::function<void(pid_t)>& whileRunning = {});

// The names in a folder (not its subfolders' contents).
std::set<std::string> Listing(const std::filesystem::path& dir);

// For RunProgram's whileRunning: sends signal to the program once one of its temporary
// output files (.zantor-*) stands in dir, that is once it is writing; sent says whether it
// went. Gives up after about ten seconds.
std::function<void(pid_t)> SignalWhenWriting(const std::filesystem::path& dir, int signal,
                                             bool& sent);

// The built zantor-convert and zantor-render.
CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir = "");
CliResult RunRender(const std::vector<std::string>& args, const std::string& workDir = "",
                    const std::function<void(pid_t)>& whileRunning = {});

}  // namespace zantor::test
