/*
 * Starts the program along one of two routes. Requests for text alone run under QCoreApplication
 * and end with the parser's exit code. Otherwise the window is built and shown, the file named at
 * the start is handed to it, and the event loop runs.
 */
#include <QApplication>
#include <QIcon>
#include <cstring>

#include "app/dialog_provider.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "ui/about_box.h"

namespace {

// Whether the arguments ask only for text (help, version): answered without a display.
bool OnlyText(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "-?", "--help", "--help-all", "--version"}) {
            if (std::strcmp(argv[i], option) == 0) return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (OnlyText(argc, argv)) {
        QCoreApplication core(argc, argv);
        zantor::app::InstallLanguage(zantor::app::StartLanguage());
        return zantor::app::ParseArguments(QCoreApplication::arguments()).exitCode.value_or(0);
    }
    QApplication app(argc, argv);
    zantor::app::InstallLanguage(zantor::app::StartLanguage());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zantor.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("zantor"));
    // Parsing follows QApplication's constructor, which takes Qt's own options out of the argument
    // list.
    const auto start = zantor::app::ParseArguments(QApplication::arguments());
    if (start.exitCode) return *start.exitCode;

    QtDialogProvider dialogs;
    zantor::app::MainWindow window(dialogs);
    // Declared after the window, so it is destroyed first; a stack object must not outlive its Qt
    // parent, which would delete it.
    AboutBox about(&window);  // hidden until About is clicked
    window.SetAboutBox(&about);
    window.show();
    zantor::app::LoadAtStart(window, start.file);
    return app.exec();
}
