#pragma once
// The window's command line: `zantor [FILE]`.

#include <QString>
#include <QStringList>
#include <optional>

namespace zantor::app {

class MainWindow;

struct StartArguments {
    QString file;                 // the recording to load at start; empty for none
    std::optional<int> exitCode;  // set when the program is to end at once (--help, errors)
};

// Reads arguments (the program name first). --help and --version print to stdout and a
// usage error to stderr; each sets exitCode.
StartArguments ParseArguments(const QStringList& arguments);

// Loads file into window once the event loop runs, so that the window is already on the
// screen while a large recording is read. Nothing for an empty file.
void LoadAtStart(MainWindow& window, const QString& file);

}  // namespace zantor::app
