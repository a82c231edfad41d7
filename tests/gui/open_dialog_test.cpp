// The real open dialog as the window sets it up.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/dialog_provider.h"
#include "support/wav_builder.h"

using zantor::test::TempDir;

namespace {

QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

OpenFileRequest WavRequest(const QString& fileName) {
    return {fileName, "WAV", {"Wav files (*.WAV *.wav)", "All Files (*)"}};
}

}  // namespace

class OpenDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void configuration() {
        TempDir dir;
        zantor::test::WriteFileBytes(dir / "old.wav", "x");
        QFileDialog dialog;
        QtDialogProvider::ConfigureOpenDialog(dialog, WavRequest(Q(dir / "old.wav")));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
        QCOMPARE(dialog.defaultSuffix(), QString("WAV"));
        QCOMPARE(dialog.nameFilters(), QStringList({"Wav files (*.WAV *.wav)", "All Files (*)"}));
        QCOMPARE(dialog.selectedNameFilter(), QString("Wav files (*.WAV *.wav)"));
        // The remembered name is filled in, in its folder.
        QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(Q(dir.path())).canonicalPath());
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString("old.wav"));
    }

    void typedNames_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("returned");
        QTest::newRow("no extension gets WAV") << "tape"
                                               << "tape.WAV";
        QTest::newRow("extension kept") << "tape.wav"
                                        << "tape.wav";
        QTest::newRow("other extension kept") << "tape.raw"
                                              << "tape.raw";
        QTest::newRow("existing file") << "old.wav"
                                       << "old.wav";
    }

    // Names that do not exist come back as typed (plus the default extension).
    void typedNames() {
        QFETCH(QString, typed);
        QFETCH(QString, returned);
        TempDir dir;
        zantor::test::WriteFileBytes(dir / "old.wav", "x");
        QFileDialog dialog;
        QtDialogProvider::ConfigureOpenDialog(dialog, WavRequest(Q(dir / "old.wav")));
        dialog.open();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        // Typing into the name field drops the selection the remembered name made.
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(buttons);
        QPushButton* openButton = buttons->button(QDialogButtonBox::Open);
        QVERIFY(openButton && openButton->isEnabled());
        openButton->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QStringList files = dialog.selectedFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(QFileInfo(files[0]).fileName(), returned);
        QCOMPARE(QFileInfo(files[0]).absoluteDir().canonicalPath(),
                 QDir(Q(dir.path())).canonicalPath());
    }
};

QTEST_MAIN(OpenDialogTest)
#include "open_dialog_test.moc"
