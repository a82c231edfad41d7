#include <QApplication>

#include "app/dialog_provider.h"
#include "app/form1.h"
#include "ui/form2.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QtDialogProvider dialogs;
    TForm1 Form1(dialogs);
    TForm2 Form2;  // hidden until About is clicked
    Form1.SetAboutBox(&Form2);
    Form1.show();
    return app.exec();
}
