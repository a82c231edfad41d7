// Several recordings loaded at once: takes of one tape merged as `zantor-convert --merge`
// merges them, or separate tapes converted one after the other.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <set>

#include "app/merge_model.h"
#include "app/results_model.h"
#include "app/tape_map.h"
#include "app/tape_strip.h"
#include "gui_support.h"
#include "support/small_disk.h"
#include "support/wav_builder.h"

using namespace gui_test;
namespace fs = std::filesystem;
using zantor::app::MergeModel;
using zantor::test::TempDir;

namespace {

// Take a loses ELSO, take b MASODIK: only the merge has both.
void WriteTwoTakes(const fs::path& dir) {
    WriteWav(dir / "a.wav", Take({{0, 800}}));
    WriteWav(dir / "b.wav", Take({{1, 800}}));
}

struct CliRun {
    int exitCode = -1;
    QString out;
};

CliRun RunCli(QStringList args) {
    QProcess cli;
    cli.start(ZANTOR_CONVERT_EXE, args);
    CliRun run;
    if (!cli.waitForFinished(300000)) return run;
    run.exitCode = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    return run;
}

// Names and bytes of two folders are the same.
void CompareFolders(const fs::path& window, const fs::path& cli) {
    const auto windowFiles = FolderFiles(window);
    const auto cliFiles = FolderFiles(cli);
    QStringList names;
    for (const auto& [name, bytes] : windowFiles) names << QString::fromStdString(name);
    QVERIFY2(windowFiles.size() == cliFiles.size(), qPrintable(names.join(", ")));
    for (const auto& [name, bytes] : windowFiles) {
        QVERIFY2(cliFiles.count(name), name.c_str());
        QVERIFY2(cliFiles.at(name) == bytes, name.c_str());
    }
}

std::set<std::string> HtpContents(const fs::path& dir) {
    std::set<std::string> contents;
    for (const auto& [name, bytes] : FolderFiles(dir)) {
        if (name.ends_with(".Htp")) contents.insert(bytes);
    }
    return contents;
}

QMimeData* Urls(const QList<fs::path>& files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const fs::path& f : files) urls << QUrl::fromLocalFile(Q(f));
    mime->setUrls(urls);
    return mime;
}

void Drop(MainWindow& f, QMimeData* mime) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &drop);
    WaitIdle(f);
    delete mime;
}

}  // namespace

class MergeTest : public QObject {
    Q_OBJECT

  private slots:
    // Chosen together in the open dialog and merged: the same files as the command line's
    // --merge, the table names the take of each program, the log pane holds the summary.
    void mergeMatchesCommandLine() {
        TempDir windowDir, cliDir;
        WriteTwoTakes(windowDir.path());
        WriteTwoTakes(cliDir.path());

        FakeDialogs dialogs;
        MainWindow f(dialogs);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.settingsPanel->mergeCheck->setChecked(true);
        dialogs.openManyAnswers.push_back({Q(windowDir / "a.wav"), Q(windowDir / "b.wav")});
        ClickAndWait(f, f.loadButton);
        QVERIFY(dialogs.openRequests.back().multiple);
        QCOMPARE(f.statusLabel->text(),
                 QString("2 felvétel betöltve: a.wav, b.wav. Indulhat a konvertálás (F5)."));
        QCOMPARE(f.LoadedFiles(), QStringList({Q(windowDir / "a.wav"), Q(windowDir / "b.wav")}));
        QVERIFY(f.convertButton->isEnabled());
        ClickAndWait(f, f.convertButton);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join(" | ")));
        QCOMPARE(f.statusLabel->text(), DoneText(f));

        const CliRun cli = RunCli({"--merge", Q(cliDir / "a.wav"), Q(cliDir / "b.wav")});
        QCOMPARE(cli.exitCode, 0);
        CompareFolders(windowDir.path(), cliDir.path());
        if (QTest::currentTestFailed()) return;
        const auto blocks = TakeBlocks();
        QVERIFY(HtpContents(windowDir.path()) ==
                std::set<std::string>(
                    {zantor::test::HtpBytes(blocks[0]), zantor::test::HtpBytes(blocks[1])}));
        QVERIFY(fs::exists(windowDir / "alog") && fs::exists(windowDir / "blog"));

        // The log pane: the command line's summary, of the window's own files.
        QString summary = cli.out;
        summary.replace(Q(cliDir.path()), Q(windowDir.path()));
        QCOMPARE(f.resultsView->logPane->toPlainText() + "\n", summary);
        QCOMPARE(f.resultsView->summaryLabel->text(), QString("2 program mentve 2 felvételből."));

        // A row per program, with the take it came from.
        QCOMPARE(f.resultsView->table->model(),
                 static_cast<QAbstractItemModel*>(f.resultsView->merged));
        QCOMPARE(f.resultsView->merged->rowCount(), 2);
        const auto cell = [&](int row, int column) {
            return f.resultsView->merged->data(f.resultsView->merged->index(row, column))
                .toString();
        };
        QCOMPARE(cell(0, MergeModel::Name), QString("ELSO"));
        QCOMPARE(cell(0, MergeModel::Take), QString("b.wav"));
        QCOMPARE(cell(1, MergeModel::Name), QString("MASODIK"));
        QCOMPARE(cell(1, MergeModel::Take), QString("a.wav"));
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(cell(row, MergeModel::Outcome), QString("Mentve"));
            const QString file = f.resultsView->merged->FileOfRow(row);
            QVERIFY(fs::exists(file.toStdString()));
            QCOMPARE(cell(row, MergeModel::File), QFileInfo(file).fileName());
        }

        // Choosing a row shows its block on the map of its own take, where it was read whole.
        for (int row : {0, 1, 0}) {
            f.resultsView->table->selectRow(row);
            const int64_t viewStart = int64_t(f.resultsView->tapeMap->ViewStart());
            const auto& bands = f.resultsView->tapeMap->Bands();
            const auto band = std::find_if(bands.begin(), bands.end(), [&](const auto& b) {
                return !b.inner && b.from <= viewStart + 2000 && viewStart <= b.to;
            });
            QVERIFY(band != bands.end());
            QCOMPARE(band->kind, zantor::app::PlaceKind::Saved);
            // The strip holds a row per take, on the shown take's samples: each block of
            // the other take stands where the same block stands in this one.
            const auto& rows = f.resultsView->tapeStrip->Rows();
            QCOMPARE(rows.size(), size_t{2});
            for (const auto& row : rows) {
                QCOMPARE(row.bands.size(), size_t{2});
                for (size_t i = 0; i < 2; ++i) {
                    QCOMPARE(row.bands[i].tip.section('\n', 0, 0),
                             bands[i].tip.section('\n', 0, 0));
                    QCOMPARE(row.bands[i].from, bands[i].from);
                }
            }
            QCOMPARE(rows[0].label, QString("1."));
        }

        // Each take's own result: its table, map and log.
        QVERIFY(f.resultsView->viewCombo->isVisible());
        QCOMPARE(f.resultsView->viewCombo->count(), 3);
        QCOMPARE(f.resultsView->viewCombo->itemText(0), QString("Összefésülés"));
        f.resultsView->viewCombo->setCurrentIndex(2);
        QCOMPARE(f.resultsView->table->model(),
                 static_cast<QAbstractItemModel*>(f.resultsView->results));
        QVERIFY(QString::fromStdString(f.resultsView->results->Result().recording.file)
                    .endsWith("b.wav"));
        QCOMPARE(f.resultsView->summaryLabel->text(),
                 zantor::app::SummaryText(f.resultsView->results->Result()));
        QVERIFY(f.resultsView->logPane->toPlainText().startsWith("Feldolgozás indul."));
        f.resultsView->viewCombo->setCurrentIndex(0);
        QCOMPARE(f.resultsView->merged->rowCount(), 2);
        QCOMPARE(f.resultsView->logPane->toPlainText() + "\n", summary);

        // One recording chosen, even with the box on, brings the window back to one result.
        dialogs.openManyAnswers.push_back({Q(windowDir / "a.wav")});
        ClickAndWait(f, f.loadButton);
        QVERIFY(!f.resultsView->viewCombo->isVisible());
        QCOMPARE(f.resultsView->table->model(),
                 static_cast<QAbstractItemModel*>(f.resultsView->results));
        QCOMPARE(f.statusLabel->text(), LoadedText(Q(windowDir / "a.wav")));
    }

    // Dropped together with the box off: separate tapes, each converted as it would be
    // alone, as the command line converts several files.
    void separateTapes() {
        TempDir windowDir, cliDir;
        WriteTwoTakes(windowDir.path());
        WriteTwoTakes(cliDir.path());
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        QVERIFY(!f.settingsPanel->mergeCheck->isChecked());
        Drop(f, Urls({windowDir / "a.wav", windowDir / "b.wav"}));
        QCOMPARE(f.statusLabel->text(),
                 QString("2 felvétel betöltve: a.wav, b.wav. Indulhat a konvertálás (F5)."));
        ClickAndWait(f, f.convertButton);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join(" | ")));
        QCOMPARE(f.statusLabel->text(), DoneText(f));

        const CliRun cli = RunCli({"--quiet", Q(cliDir / "a.wav"), Q(cliDir / "b.wav")});
        QCOMPARE(cli.exitCode, 4);  // each take alone saves programs and fails a block
        CompareFolders(windowDir.path(), cliDir.path());
        QCOMPARE(int(HtpContents(windowDir.path()).size()), 2);

        QCOMPARE(f.resultsView->viewCombo->count(), 2);
        QCOMPARE(f.resultsView->viewCombo->itemText(1), QString("2. felvétel: b.wav"));
        for (int i : {0, 1}) {
            f.resultsView->viewCombo->setCurrentIndex(i);
            QCOMPARE(f.resultsView->table->model(),
                     static_cast<QAbstractItemModel*>(f.resultsView->results));
            QVERIFY(QString::fromStdString(f.resultsView->results->Result().recording.file)
                        .endsWith(i ? "b.wav" : "a.wav"));
            QCOMPARE(f.resultsView->summaryLabel->text(),
                     zantor::app::SummaryText(f.resultsView->results->Result()));
            QVERIFY(f.resultsView->summaryLabel->text().startsWith("1 program mentve"));
        }
    }

    // Separate tapes whose logs would be one file (one folder spelt two ways): refused before
    // anything is converted, as the command line refuses them.
    void logClash() {
        TempDir dir;
        WriteWav(dir / "t.wav", Take({}));
        fs::copy_file(dir / "t.wav", dir / "t.flac");
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        Drop(f, Urls({dir / "t.wav", dir / "." / "t.flac"}));
        ClickAndWait(f, f.convertButton);
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors[0].contains("ugyanazt a naplót"), qPrintable(dialogs.errors[0]));
        QCOMPARE(FolderFiles(dir.path()).size(), size_t{2});
        QCOMPARE(f.statusLabel->text(), QString("A konvertálás elmaradt."));
        QVERIFY(f.convertButton->isEnabled());
    }

    // A take that cannot be loaded stops the load: its name in the box, nothing loaded.
    void takeThatCannotBeLoaded_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << false;
        QTest::newRow("not sound") << true;
    }
    void takeThatCannotBeLoaded() {
        QFETCH(bool, exists);
        TempDir dir;
        WriteWav(dir / "a.wav", Take({}));
        if (exists) zantor::test::WriteFileBytes(dir / "b.wav", "Nem hangfelvétel.\n");
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        f.settingsPanel->mergeCheck->setChecked(true);
        dialogs.openManyAnswers.push_back({Q(dir / "a.wav"), Q(dir / "b.wav")});
        ClickAndWait(f, f.loadButton);
        const QStringList shown = dialogs.messages + dialogs.errors;
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith("b.wav: "), qPrintable(shown[0]));
        QVERIFY(f.LoadedFiles().isEmpty());
        QCOMPARE(f.Samples().SampleCount, 0u);
        QVERIFY(!f.convertButton->isEnabled());
        QCOMPARE(f.statusLabel->text(), kNothingLoaded);
    }

    // A recording whose conversion fails: as a take, no merge, so no program is saved from
    // the others; as a separate tape, the others are converted all the same.
    void failedRecording_data() {
        QTest::addColumn<bool>("merge");
        QTest::addColumn<QString>("errorHas");
        QTest::addColumn<int>("htpFiles");  // left after the failure
        QTest::newRow("takes of one tape") << true << "Az összefésülés elmaradt" << 0;
        QTest::newRow("separate tapes") << false << "b.wav: " << 1;
    }
    void failedRecording() {
        QFETCH(bool, merge);
        QFETCH(QString, errorHas);
        QFETCH(int, htpFiles);
        TempDir dir;
        WriteTwoTakes(dir.path());
        fs::create_directory(dir / "blog");  // b's log cannot be written
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        f.settingsPanel->mergeCheck->setChecked(merge);
        Drop(f, Urls({dir / "a.wav", dir / "b.wav"}));
        ClickAndWait(f, f.convertButton);
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors[0].contains("blog") && dialogs.errors[0].contains(errorHas),
                 qPrintable(dialogs.errors[0]));
        QCOMPARE(int(HtpContents(dir.path()).size()), htpFiles);
        QVERIFY(fs::is_regular_file(dir / "alog"));
        // Each recording that ran can still be looked at; there is no merge to show.
        QCOMPARE(f.resultsView->viewCombo->count(), 2);
        QCOMPARE(f.resultsView->viewCombo->currentIndex(), 0);
        QCOMPARE(f.resultsView->table->model(),
                 static_cast<QAbstractItemModel*>(f.resultsView->results));
        f.resultsView->viewCombo->setCurrentIndex(1);
        QVERIFY(
            f.resultsView->summaryLabel->text().startsWith("A konvertálás hibával megszakadt: "));
        // Convert stays usable and gives both programs once the cause is gone.
        fs::remove(dir / "blog");
        ClickAndWait(f, f.convertButton);
        QCOMPARE(dialogs.errors.size(), 1);
        QCOMPARE(int(HtpContents(dir.path()).size()), 2);
    }

    // The merge cannot save all it chose: the first take's folder runs out of files.
    void failedSave_data() {
        QTest::addColumn<int>("room");  // for so many programs
        QTest::newRow("none") << 0;
        QTest::newRow("one of two") << 1;
    }
    void failedSave() {
        QFETCH(int, room);
        TempDir other;
        WriteWav(other / "b.wav", Take({{1, 800}}));
        // The folder's own entry, the first take and its log, and room programs.
        zantor::test::SmallDisk disk(64 << 20, size_t(3 + room));
        if (!disk.Mounted()) QSKIP(disk.Reason().c_str());
        WriteWav(disk / "a.wav", Take({{0, 800}}));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        f.settingsPanel->mergeCheck->setChecked(true);
        Drop(f, Urls({disk / "a.wav", other / "b.wav"}));
        ClickAndWait(f, f.convertButton);
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors[0].startsWith("Az összefésülés mentése hibával megszakadt: "),
                 qPrintable(dialogs.errors[0]));
        QVERIFY(dialogs.errors[0].size() > 45);  // with the reason
        QCOMPARE(f.resultsView->summaryLabel->text(), dialogs.errors[0]);
        // What was saved before the failure is taken back.
        QVERIFY(HtpContents(disk.path()).empty());
        QVERIFY(fs::is_regular_file(disk / "alog"));
        QVERIFY(f.convertButton->isEnabled());
    }
};

QTEST_MAIN(MergeTest)
#include "merge_test.moc"
