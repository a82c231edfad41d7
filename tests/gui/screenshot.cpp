// Shows the window after a conversion and saves a picture of it:
//   xvfb-run -a build/tests/gui/gui_screenshot docs/screenshot.png

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "gui_support.h"
#include "support/wav_builder.h"
#include "ui/form2.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_screenshot OUT.png\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);

    zantor::test::TempDir dir;
    gui_test::WriteWav(dir / "side1.wav", gui_test::TapeRecording());
    FakeDialogs dialogs;
    TForm1 form(dialogs);
    TForm2 about;
    form.SetAboutBox(&about);
    form.show();
    gui_test::Load(form, dialogs, gui_test::Q(dir / "side1.wav"));
    form.Button1->click();
    if (!dialogs.errors.isEmpty()) {
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(dialogs.errors.first()));
        return 1;
    }

    int status = 1;
    QTimer::singleShot(500, &form, [&] {
        status = form.grab().save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
