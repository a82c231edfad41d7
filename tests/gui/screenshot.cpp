// Shows the window after a conversion and saves a picture of it:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/tests/gui/gui_screenshot OUT.png [OPTIONS]
// Options: --min (the window at its minimum size), --max (filling the screen), --size WxH,
// --empty (nothing loaded), --lang en|hu (the window's language), --failed (selects the
// first failed row: the map on where it failed), --advanced (the expert settings unfolded),
// --wav FILE
// (a copy of FILE instead of the built-in recording: one saved program and one block with a
// bad checksum), --row N (selects the table's row N, which zooms the map to its block),
// --merge (three takes of one tape, each silenced somewhere, merged: one program voted
// across the takes, one from the take that read it whole), --running MS (the picture is
// taken MS milliseconds into the conversion, progress bar and log pane as they are then).

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <cstdio>

#include "app/results_model.h"
#include "app/startup.h"
#include "gui_support.h"
#include "support/wav_builder.h"
#include "ui/about_box.h"

using gui_test::ClickAndWait;
using gui_test::MainWindow;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: gui_screenshot OUT.png [--min|--max] [--wav FILE] [--row N] "
                     "[--merge]\n");
        return 2;
    }
    const QString out = args[1];
    const int wavAt = args.indexOf("--wav");
    const int rowAt = args.indexOf("--row");

    zantor::test::TempDir dir;
    const bool merge = args.contains("--merge");
    QStringList takes;
    if (merge) {
        const std::vector<std::vector<std::pair<size_t, size_t>>> silences = {
            {{0, 200}}, {{0, 700}, {1, 800}}, {{0, 1200}, {1, 800}}};
        for (size_t t = 0; t < silences.size(); ++t) {
            const std::string name = "kazetta_" + std::to_string(t + 1) + ".wav";
            gui_test::WriteWav(dir / name, gui_test::Take(silences[t]));
            takes << gui_test::Q(dir / name);
        }
    } else if (wavAt > 0 && wavAt + 1 < args.size()) {
        zantor::test::WriteFileBytes(dir / "side1.wav",
                                     zantor::test::ReadFileBytes(args[wavAt + 1].toStdString()));
    } else {
        gui_test::WriteWav(dir / "side1.wav", gui_test::SavedAndFailedRecording());
    }
    const int langAt = args.indexOf("--lang");
    zantor::app::InstallLanguage(langAt > 0 && args.value(langAt + 1) == "en"
                                     ? zantor::Language::English
                                     : zantor::Language::Hungarian);
    FakeDialogs dialogs;
    MainWindow form(dialogs);
    AboutBox about(&form);
    form.SetAboutBox(&about);
    form.show();
    if (args.contains("--advanced")) form.settingsAction->trigger();
    if (args.contains("--min")) form.resize(form.minimumSizeHint());
    if (args.contains("--max")) form.setGeometry(form.screen()->availableGeometry());
    const int sizeAt = args.indexOf("--size");
    if (sizeAt > 0) {
        const QStringList wh = args.value(sizeAt + 1).split('x');
        form.resize(wh.value(0).toInt(), wh.value(1).toInt());
    }
    const auto save = [&] {
        std::printf("%dx%d (minimum %dx%d)\n", form.width(), form.height(),
                    form.minimumSizeHint().width(), form.minimumSizeHint().height());
        return form.grab().save(out) ? 0 : 1;
    };
    if (args.contains("--empty")) {
        int status = 1;
        QTimer::singleShot(500, &form, [&] {
            status = save();
            app.quit();
        });
        app.exec();
        return status;
    }
    if (merge) {
        form.settingsPanel->mergeCheck->setChecked(true);
        dialogs.openManyAnswers.push_back(takes);
        ClickAndWait(form, form.loadButton);
    } else {
        gui_test::Load(form, dialogs, gui_test::Q(dir / "side1.wav"));
    }
    const int runningAt = args.indexOf("--running");
    if (runningAt > 0 && runningAt + 1 < args.size()) {
        int status = 1;
        form.convertButton->click();
        QTimer::singleShot(args[runningAt + 1].toInt(), &form, [&] {
            status = form.IsRunning() && form.grab().save(out) ? 0 : 1;
            form.Cancel();
        });
        gui_test::WaitIdle(form);
        if (status != 0) std::fprintf(stderr, "the run was over before the picture\n");
        return status;
    }
    ClickAndWait(form, form.convertButton);
    if (!dialogs.errors.isEmpty()) {
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(dialogs.errors.first()));
        return 1;
    }
    if (rowAt > 0 && rowAt + 1 < args.size())
        form.resultsView->table->selectRow(args[rowAt + 1].toInt());
    if (args.contains("--failed")) {
        const auto* table = form.resultsView->table;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QColor colour = table->model()
                                      ->index(row, zantor::app::ResultsModel::Outcome)
                                      .data(Qt::ForegroundRole)
                                      .value<QColor>();
            if (colour == zantor::app::KindColor(zantor::app::PlaceKind::Failed).darker(130)) {
                form.resultsView->table->selectRow(row);
                break;
            }
        }
    }

    int status = 1;
    QTimer::singleShot(500, &form, [&] {
        status = save();
        app.quit();
    });
    app.exec();
    return status;
}
