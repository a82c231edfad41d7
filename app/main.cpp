#include <QApplication>
#include <QIcon>
#include <cstring>

#include "app/dialog_provider.h"
#include "app/form1.h"
#include "app/startup.h"
#include "ui/form2.h"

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
        return zantor::app::ParseArguments(QCoreApplication::arguments()).exitCode.value_or(0);
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zantor.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("zantor"));
    const auto start = zantor::app::ParseArguments(QApplication::arguments());
    if (start.exitCode) return *start.exitCode;

    QtDialogProvider dialogs;
    TForm1 Form1(dialogs);
    TForm2 Form2(&Form1);  // hidden until About is clicked
    Form1.SetAboutBox(&Form2);
    Form1.show();
    zantor::app::LoadAtStart(Form1, start.file);
    return app.exec();
}
