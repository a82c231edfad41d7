// zantor-convert: the window's conversion, headless, for batches and scripts.

#include <cstdio>
#include <string>

#include "cli/convert_options.h"
#include "cli/input_files.h"
#include "cli/terminal_observer.h"
#include "core/cancel_token.h"
#include "job/batch.h"
#include "job/stop_signals.h"

// Turns the command line into one batch run and its exit status. Standard input, when asked for,
// is first copied to a file whose path takes its place in the list; then unfit files are dropped,
// the batch is built from the rest and checked for log clashes, and it runs with an observer that
// prints. The batch options are edited in place, so changes to them belong before Batch is
// constructed.
int main(int argc, char** argv) {
    using namespace zantor;
    ConvertCommand command;
    if (const auto done = ParseConvertCommand(argc, argv, command)) return *done;
    const Language l = command.language;
    std::vector<std::string>& files = command.batch.files;
    StandardInputCopy standardInput;
    if (command.standardInput) {
        if (const auto problem = standardInput.Take(l)) {
            std::fprintf(stderr, "zantor-convert: stdin: %s\n", problem->c_str());
            return static_cast<int>(BatchExit::Failed);
        }
        files[*command.standardInput] = standardInput.Path();
        // Its files go where the other recordings' would, or into the current folder.
        if (command.batch.outputDir.empty()) command.batch.outputDir = ".";
    }
    // Files that can be no recordings are told here, plainly; the others are converted. A
    // merge needs all its takes.
    bool refused = false;
    std::vector<std::string> kept;
    for (const std::string& file : files) {
        const auto problem = RecordingFileProblem(file, l);
        if (problem) std::fprintf(stderr, "%s: %s\n", file.c_str(), problem->c_str());
        refused = refused || problem;
        if (!problem) kept.push_back(file);
    }
    if (refused && command.batch.merge) {
        std::fprintf(stderr, "zantor-convert: %s\n",
                     Say(l,
                         "összefésülés: egy felvétel hiányzik; semmit sem fésültem össze és "
                         "nem mentettem",
                         "merge: a take is missing; nothing was merged or saved"));
    }
    // Without a merge, one unfit file of three leaves two to convert and the run goes on.
    if (refused && (command.batch.merge || kept.empty())) {
        return static_cast<int>(BatchExit::Failed);
    }
    // files refers to command.batch.files, so this changes what Batch is given.
    files = kept;
    // Ctrl-C, kill and a closed terminal stop the run cleanly: no temporary file stays.
    CancelToken cancel;
    command.batch.conversion.cancel = &cancel;
    Batch batch(command.batch);
    if (const auto clash = batch.FindLogClash()) {
        std::fprintf(stderr, "zantor-convert: '%s', '%s': %s '%s'\n%s\n", clash->first.c_str(),
                     clash->second.c_str(),
                     Say(l, "ugyanabba a naplóba írna:", "would both write the log"),
                     clash->log.c_str(),
                     Say(l, "Súgó: zantor-convert --help", "Try 'zantor-convert --help'."));
        return static_cast<int>(BatchExit::Usage);
    }
    // The observer keeps a reference to the options passed here, so batch has to outlive it.
    TerminalObserver observer(batch.Options(),
                              {.quiet = command.quiet,
                               .progress = command.progress,
                               .summary = {.language = l, .allHeaders = command.allHeaders}});
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Found by path, not by *command.standardInput: a refused file before it moves the entry
        // from, say, index 1 to 0.
        if (command.standardInput && files[i] == standardInput.Path()) {
            observer.SetShownName(i, "stdin");
        }
    }
    const StopOnSignals stop(cancel);
    const BatchExit exit = batch.Run(observer);
    if (exit == BatchExit::Cancelled) return stop.ExitStatus();
    // A cancelled run has already returned with its own status. Otherwise a file refused earlier
    // makes the exit Failed even when Run succeeded.
    return refused ? static_cast<int>(BatchExit::Failed) : static_cast<int>(exit);
}
