#pragma once
// The window's command line: `zantor [FILE]`.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/language.h"

namespace zantor::app {

class MainWindow;

struct StartArguments {
    QString file;                 // the recording to load at start; empty for none
    std::optional<int> exitCode;  // set when the program is to end at once (--help, errors)
};

// Reads arguments (the program name first). --help and --version print to stdout and a
// usage error to stderr; each sets exitCode.
StartArguments ParseArguments(const QStringList& arguments);

// The language the window starts in: the one last chosen in a window, else the system's.
Language StartLanguage();
// Puts the texts of the whole application into language (Hungarian, their own, or English
// through its translation); every window hears of it and retranslates.
void InstallLanguage(Language language);

// Loads file into window once the event loop runs, so that the window is already on the
// screen while a large recording is read. Nothing for an empty file.
void LoadAtStart(MainWindow& window, const QString& file);

}  // namespace zantor::app
