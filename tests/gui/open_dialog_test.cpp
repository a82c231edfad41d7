// The real dialogs: the open dialog as the window sets it up, and the message boxes.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/dialog_provider.h"
#include "support/wav_builder.h"

using zantor::test::TempDir;

namespace {

QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The braces fill the request by position, so a member moved or inserted in OpenFileRequest
// changes what each value means here. The suffix is given without a dot: typedNames() expects
// "tape" to come back as tape.WAV.
OpenFileRequest WavRequest(const QString& fileName) {
    return {fileName, "WAV", {"Wav files (*.WAV *.wav)", "All Files (*)"}, QString(), false};
}

}  // namespace

// The tests reach into QFileDialog by the object names "fileNameEdit" and "buttonBox", which
// belong to Qt's own widget dialog; a native platform dialog has no such children. Two tests
// configure a dialog and read its properties back unshown, typedNames() drives an open one, and
// the blocking provider calls are answered by timers queued beforehand.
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

        // Several files are chosen among those that exist.
        OpenFileRequest several = WavRequest(Q(dir / "old.wav"));
        // The same request with only this flag changed, so the move from AnyFile to ExistingFiles
        // comes from it alone.
        several.multiple = true;
        QFileDialog many;
        QtDialogProvider::ConfigureOpenDialog(many, several);
        QCOMPARE(many.fileMode(), QFileDialog::ExistingFiles);
    }

    // With no name remembered, the folder last used; a remembered name wins over it.
    void startFolder() {
        TempDir dir, other;
        zantor::test::WriteFileBytes(dir / "old.wav", "x");
        // Both passes expect dir. Without a name it is request.directory; with one,
        // request.directory is the other folder, so a dialog that preferred it would fail here.
        for (const bool withName : {false, true}) {
            OpenFileRequest request = WavRequest(withName ? Q(dir / "old.wav") : QString());
            request.directory = withName ? Q(other.path()) : Q(dir.path());
            QFileDialog dialog;
            QtDialogProvider::ConfigureOpenDialog(dialog, request);
            // Canonical paths on both sides, because a temporary folder may be reached through a
            // symbolic link and then has two spellings.
            QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(Q(dir.path())).canonicalPath());
        }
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
        // typedNames() creates old.wav before it types, so this row names a file that exists,
        // unlike the others.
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
        // open() returns at once, where exec() would block until the dialog is answered, and the
        // test could not go on to type.
        dialog.open();
        dialog.activateWindow();
        // A widget has keyboard focus only in the active window, so without this wait the
        // hasFocus() check below could time out.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        // Typing into the name field drops the selection the remembered name made.
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // The field already holds old.wav; with all of it selected, the first key replaces it
        // instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // The field still shows the bare text: "tape" gains its suffix only in what
        // selectedFiles() returns.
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

    // The whole call, answered from inside its modal loop.
    void getOpenFileName() {
        TempDir dir;
        zantor::test::WriteFileBytes(dir / "old.wav", "x");
        QtDialogProvider provider;
        QString title;
        // Whatever goes wrong in here, the dialog is closed, so that the call returns.
        QTimer::singleShot(0, [&] {
            // A zero timer fires once an event loop runs, and the first to run after it was queued
            // is the one inside GetOpenFileName, so the active modal widget is that call's dialog.
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog) {
                dialog->activateWindow();
                auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                if (QTest::qWaitForWindowActive(dialog) && edit) {
                    edit->setFocus();
                    edit->selectAll();
                    QTest::keyClicks(edit, "new");
                    dialog->findChild<QDialogButtonBox*>("buttonBox")
                        ->button(QDialogButtonBox::Open)
                        ->click();
                }
            }
            // An accepted dialog is already hidden and skips this. If typing never happened, the
            // close counts as a cancel, and the has_value() check fails instead of the test
            // hanging.
            if (modal && modal->isVisible()) modal->close();
        });
        const auto chosen = provider.GetOpenFileName(nullptr, WavRequest(Q(dir / "old.wav")));
        QVERIFY(chosen.has_value());
        QCOMPARE(QFileInfo(*chosen).fileName(), QString("new.WAV"));
        QVERIFY(QFileInfo(*chosen).isAbsolute());

        // Queued before the call, since the call blocks. Closing without a choice must give no
        // value rather than an empty name.
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
        });
        QVERIFY(!provider.GetOpenFileName(nullptr, WavRequest(Q(dir / "old.wav"))).has_value());
    }

    void messageBoxes_data() {
        QTest::addColumn<bool>("error");
        QTest::newRow("message") << false;
        QTest::newRow("error") << true;
    }

    // One OK button and the text as given.
    void messageBoxes() {
        QFETCH(bool, error);
        QtDialogProvider provider;
        const QString text = "Nem mono!";
        // Filled in from inside the modal loop, while the box is up. If no message box appears,
        // shown stays empty and the comparison with text fails.
        QString shown;
        int buttons = 0;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                shown = box->text();
                buttons = int(box->buttons().size());
                icon = box->icon();
            }
            // Outside the type check, so that a modal widget of another kind is closed too and the
            // call can return.
            if (modal) modal->close();
        });
        if (error) {
            provider.ShowError(nullptr, text);
        } else {
            provider.ShowMessage(nullptr, text);
        }
        QCOMPARE(shown, text);
        QCOMPARE(buttons, 1);
        // NoIcon is also the starting value, so for a plain message it is the text and the button
        // count that prove a box was seen.
        QCOMPARE(icon, error ? QMessageBox::Critical : QMessageBox::NoIcon);
    }
};

QTEST_MAIN(OpenDialogTest)
#include "open_dialog_test.moc"
