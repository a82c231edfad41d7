/*
 * Starts a program with posix_spawn, lets a callback act on it while it runs, then collects its
 * exit state and output. RunCli and RunRender are thin callers of RunProgram that supply the
 * executable. SignalWhenWriting makes a callback that polls a folder through Listing and signals
 * the process.
 */
#include "support/run_cli.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/wav_builder.h"

extern char** environ;

namespace zantor::test {

CliResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& workDir, const std::function<void(pid_t)>& whileRunning) {
    // Output goes to files, not pipes, so a program that prints a lot can't block while nobody
    // reads. The folder goes away on return, after both files are read.
    TempDir capture;
    const std::string outPath = (capture / "out").string();
    const std::string errPath = (capture / "err").string();

    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers lead into the strings of argv, which must stay unchanged until the spawn.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The program is started after this change of folder, so a relative exe is looked up from
    // workDir.
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid;
    int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + exe);
    if (whileRunning) whileRunning(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    CliResult r;
    // SIGTERM, 15, gives 143. A program may also exit with 143 by itself; killedBy tells the two
    // apart.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = ReadFileBytes(outPath);
    r.err = ReadFileBytes(errPath);
    return r;
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir) {
    return RunProgram(ZANTOR_CONVERT_EXE, args, workDir);
}

CliResult RunRender(const std::vector<std::string>& args, const std::string& workDir,
                    const std::function<void(pid_t)>& whileRunning) {
    // Its tests read its English texts; a --lang among args comes later and wins.
    std::vector<std::string> english = {"--lang=en"};
    english.insert(english.end(), args.begin(), args.end());
    return RunProgram(ZANTOR_RENDER_EXE, english, workDir, whileRunning);
}

std::set<std::string> Listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename());
    }
    return names;
}

std::function<void(pid_t)> SignalWhenWriting(const std::filesystem::path& dir, int signal,
                                             bool& sent) {
    // The caller's sent is held by reference and must outlive the callback. RunProgram waits for
    // the child only after the callback returns, so the process id can't pass to another process
    // meanwhile.
    return [dir, signal, &sent](pid_t pid) {
        for (int i = 0; i < 10000 && !sent; ++i) {
            for (const std::string& name : Listing(dir)) {
                if (name.starts_with(".zantor-")) sent = ::kill(pid, signal) == 0;
            }
            if (!sent) ::usleep(1000);
        }
    };
}

}  // namespace zantor::test
