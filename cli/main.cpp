// zantor-convert: the window's conversion, headless, for batches and scripts.

#include <cstdio>
#include <string>

#include "cli/convert_options.h"
#include "cli/terminal_observer.h"
#include "job/batch.h"

int main(int argc, char** argv) {
    zantor::ConvertCommand command;
    if (const auto done = zantor::ParseConvertCommand(argc, argv, command)) return *done;
    zantor::Batch batch(command.batch);
    if (const std::string refusal = batch.Refusal(); !refusal.empty()) {
        std::fprintf(stderr, "zantor-convert: %s\nTry 'zantor-convert --help'.\n", refusal.c_str());
        return static_cast<int>(zantor::BatchExit::Usage);
    }
    zantor::TerminalObserver observer(batch.Options(), command.quiet);
    return static_cast<int>(batch.Run(observer));
}
