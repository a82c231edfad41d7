#include <QApplication>
#include <QIcon>

#include "app/dialog_provider.h"
#include "app/form1.h"
#include "app/startup.h"
#include "ui/form2.h"

int main(int argc, char* argv[]) {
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
