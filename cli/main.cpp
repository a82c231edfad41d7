// zantor-convert: the window's conversion, headless, for batches and scripts.

#include <cstdio>
#include <string>

#include "cli/convert_options.h"
#include "cli/terminal_observer.h"
#include "core/cancel_token.h"
#include "job/batch.h"
#include "job/stop_signals.h"

int main(int argc, char** argv) {
    zantor::ConvertCommand command;
    if (const auto done = zantor::ParseConvertCommand(argc, argv, command)) return *done;
    // Ctrl-C, kill and a closed terminal stop the run cleanly: no temporary file stays.
    zantor::CancelToken cancel;
    command.batch.conversion.cancel = &cancel;
    zantor::Batch batch(command.batch);
    if (const auto clash = batch.FindLogClash()) {
        std::fprintf(stderr,
                     "zantor-convert: '%s' and '%s' would both write the log '%s'\n"
                     "Try 'zantor-convert --help'.\n",
                     clash->first.c_str(), clash->second.c_str(), clash->log.c_str());
        return static_cast<int>(zantor::BatchExit::Usage);
    }
    zantor::TerminalObserver observer(batch.Options(), command.quiet);
    const zantor::StopOnSignals stop(cancel);
    const zantor::BatchExit exit = batch.Run(observer);
    return exit == zantor::BatchExit::Cancelled ? stop.ExitStatus() : static_cast<int>(exit);
}
