// The main window: its start state, Load, Convert and what happens around a run.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>

#include "gui_support.h"
#include "support/wav_builder.h"
#include "ui/form2.h"

using namespace gui_test;
namespace fs = std::filesystem;
using zantor::test::TempDir;

namespace {

QLabel* EditLabel(QLineEdit* edit) {
    for (QLabel* label : edit->parentWidget()->findChildren<QLabel*>()) {
        if (label->buddy() == edit) return label;
    }
    return nullptr;
}

struct FieldRow {
    QLineEdit* edit;
    const char* caption;
    const char* text;
    QPoint pos;
};

std::vector<FieldRow> Fields(TForm1& f) {
    return {
        {f.editMostPossibleLoHiLen, "Legvalószínűbb lo/hi távolság", "25", {8, 32}},
        {f.editNoiseMaxLen, "Zaj mintahossz max", "5", {8, 72}},
        {f.editNoiseMaxDiff, "Zaj amplitúdó különbség max.", "4", {136, 72}},
        {f.editMinLoHi, "Min. lo/hi távolság", "7", {8, 112}},
        {f.editMaxLoHi, "Max lo/hi távolság", "90", {136, 112}},
        {f.editMaxPrgSize, "Max. program méret", "49152", {8, 152}},
    };
}

bool SameSettings(const zantor::RecognitionSettings& a, const zantor::RecognitionSettings& b) {
    return a.MostPossibleLoHiLen == b.MostPossibleLoHiLen && a.NoiseMaxLen == b.NoiseMaxLen &&
           a.NoiseMaxDiff == b.NoiseMaxDiff && a.MinLoHi == b.MinLoHi && a.MaxLoHi == b.MaxLoHi &&
           a.MaxPrgSize == b.MaxPrgSize;
}

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

  private slots:
    void startState() {
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        QCOMPARE(f.windowTitle(), QString("Zantor v1.01"));
        QCOMPARE(f.objectName(), QString("Form1"));
        QCOMPARE(f.lblStatus->text(), QString("Wav file nincs betöltve"));
        QCOMPARE(f.Button1->text(), QString("&Konvertál"));
        QCOMPARE(f.Button2->text(), QString("&Betölt"));
        QCOMPARE(f.Button3->text(), QString("Névjegy"));
        QVERIFY(!f.Button1->isEnabled());
        QVERIFY(f.Button2->isEnabled());
        QVERIFY(f.Button3->isEnabled());
        QCOMPARE(f.Label1->text(),
                 QString("Csak töltsd be akár a teljes régi kazettádat, és konvertálj!"));
        QCOMPARE(f.GroupBox1->title(), QString("Felismerési beállítások"));
        for (const FieldRow& row : Fields(f)) {
            QCOMPARE(row.edit->text(), QString(row.text));
            QLabel* label = EditLabel(row.edit);
            QVERIFY2(label, row.caption);
            QCOMPARE(label->text(), QString(row.caption));
        }
        QCOMPARE(f.chkNoiseTolerant->text(), QString("Zajtűrő dekódolás"));
        QVERIFY(f.chkNoiseTolerant->isChecked());
        QCOMPARE(f.Samples().SampleCount, 0u);
        QVERIFY(SameSettings(f.Settings(), zantor::RecognitionSettings{}));

        // Disabled Convert does nothing, even when called.
        f.Button1->click();
        f.Button1Click();
        QCOMPARE(f.lblStatus->text(), QString("Wav file nincs betöltve"));
        QVERIFY(dialogs.errors.isEmpty());
    }

    void designerNames() {
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        const std::vector<std::pair<QWidget*, const char*>> named = {
            {f.Button1, "Button1"},
            {f.Button2, "Button2"},
            {f.Button3, "Button3"},
            {f.lblStatus, "lblStatus"},
            {f.Label1, "Label1"},
            {f.Label2, "Label2"},
            {f.GroupBox1, "GroupBox1"},
            {f.editMostPossibleLoHiLen, "editMostPossibleLoHiLen"},
            {f.editNoiseMaxLen, "editNoiseMaxLen"},
            {f.editNoiseMaxDiff, "editNoiseMaxDiff"},
            {f.editMinLoHi, "editMinLoHi"},
            {f.editMaxLoHi, "editMaxLoHi"},
            {f.editMaxPrgSize, "editMaxPrgSize"},
        };
        for (const auto& [widget, name] : named) {
            QCOMPARE(f.findChild<QWidget*>(name), widget);
        }
    }

    void geometry() {
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        QCOMPARE(f.size(), QSize(457, 273));
        QCOMPARE(f.pos(), QPoint(188, 171));
        QCOMPARE(f.Button2->geometry(), QRect(376, 16, 75, 25));
        QCOMPARE(f.Button1->geometry(), QRect(376, 48, 75, 25));
        QCOMPARE(f.Button3->geometry(), QRect(376, 240, 75, 25));
        QCOMPARE(f.GroupBox1->geometry(), QRect(8, 80, 353, 193));
        QCOMPARE(f.Label1->pos(), QPoint(48, 16));
        QCOMPARE(f.Label2->pos(), QPoint(48, 32));
        QCOMPARE(f.lblStatus->pos(), QPoint(8, 56));
        for (const FieldRow& row : Fields(f)) {
            QCOMPARE(row.edit->parentWidget(), static_cast<QWidget*>(f.GroupBox1));
            QCOMPARE(row.edit->geometry(), QRect(row.pos, QSize(121, 21)));
            const QRect label = EditLabel(row.edit)->geometry();
            QCOMPARE(label.left(), row.pos.x());
            QCOMPARE(label.bottom() + 1 + 3, row.pos.y());
        }
        // The check box sits under the right-hand column, beside the last field.
        QCOMPARE(f.chkNoiseTolerant->parentWidget(), static_cast<QWidget*>(f.GroupBox1));
        QCOMPARE(f.chkNoiseTolerant->x(), 136);
        QVERIFY(f.chkNoiseTolerant->geometry().intersects(QRect(136, 152, 200, 21)));

        // The status line grows with its text.
        const int startWidth = f.lblStatus->width();
        f.ReportStatus("Azonosan irányba növekvő szomszédos szakaszok egyesítése");
        QVERIFY(f.lblStatus->width() > startWidth);
        QCOMPARE(f.lblStatus->pos(), QPoint(8, 56));

        // Absolute positions: resizing the window moves nothing.
        f.show();
        f.resize(800, 600);
        QCoreApplication::processEvents();
        QCOMPARE(f.size(), QSize(800, 600));
        QCOMPARE(f.Button3->geometry(), QRect(376, 240, 75, 25));
        QCOMPARE(f.GroupBox1->geometry(), QRect(8, 80, 353, 193));
    }

    void tabOrder() {
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        const std::vector<QWidget*> expected = {
            f.Button1,         f.Button2,          f.Button3,     f.editMostPossibleLoHiLen,
            f.editNoiseMaxLen, f.editNoiseMaxDiff, f.editMinLoHi, f.editMaxLoHi,
            f.editMaxPrgSize,  f.chkNoiseTolerant,  f.cmbChannel};
        std::vector<QWidget*> chain;
        QWidget* w = f.Button1;
        do {
            if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
            w = w->nextInFocusChain();
        } while (w != f.Button1 && chain.size() < 50);
        QCOMPARE(chain.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(chain[i]->objectName(), expected[i]->objectName());
        }
    }

    void accessKeys() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(40));
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));

        // An access key clicks its button as an animated click, from a timer.
        QTest::keyClick(&f, Qt::Key_K, Qt::AltModifier);  // Convert is disabled: nothing
        QTest::qWait(400);
        QCOMPARE(f.lblStatus->text(), QString("Wav file nincs betöltve"));
        QVERIFY(!fs::exists(dir / "reclog"));

        dialogs.openAnswers.push_back(Q(dir / "rec.wav"));
        QTest::keyClick(&f, Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(dialogs.openRequests.size(), size_t{1});
        QTRY_VERIFY(f.Button1->isEnabled());

        QTest::keyClick(&f, Qt::Key_K, Qt::AltModifier);
        QTRY_COMPARE(f.lblStatus->text(), QString("Kész!"));
        QVERIFY(fs::exists(dir / "reclog"));
    }

    void loadResults_data() {
        QTest::addColumn<QByteArray>("fileBytes");   // empty: the file does not exist
        QTest::addColumn<bool>("noiseTolerant");     // off: the classic reader only
        QTest::addColumn<uint>("loads");  // samples loaded; 0: refused
        QTest::addColumn<QString>("messagePrefix");  // empty: no message box

        const std::string stereo = zantor::test::BuildRiff(
            {{"fmt ", zantor::test::FmtBody(1, 2)}, {"data", std::string(100, '\x80')}});
        const std::string cutShort = zantor::test::BuildRiff(
            {{"fmt ", zantor::test::FmtBody()}, {"data", std::string(100, '\x80'), 5000}});
        const QByteArray text("Nem hangfelvétel.\n");
        QTest::newRow("refused") << QByteArray::fromStdString(stereo) << false << 0u
                                 << "Nem mono!";
        QTest::newRow("missing") << QByteArray() << false << 0u
                                 << "Hiba (exception) fájlolvasás közben: ";
        QTest::newRow("cut short") << QByteArray::fromStdString(cutShort) << false << 0u
                                   << QString();
        QTest::newRow("stereo converted")
            << QByteArray::fromStdString(stereo) << true << 50u << QString();
        QTest::newRow("cut short read with a warning")
            << QByteArray::fromStdString(cutShort) << true << 100u
            << "A fájl csonka: a fejléce 5000 bájt hangadatot jelez, de csak 100 van benne.";
        QTest::newRow("not sound") << text << true << 0u
                                   << "A fájl nem tölthető be.\nOk: Nem ismert hangfájl-formátum.";
        QTest::newRow("missing, tolerant") << QByteArray() << true << 0u
                                           << "Hiba (exception) fájlolvasás közben: ";
    }

    // Each after a successful load: the earlier samples are gone as well.
    void loadResults() {
        QFETCH(QByteArray, fileBytes);
        QFETCH(bool, noiseTolerant);
        QFETCH(uint, loads);
        QFETCH(QString, messagePrefix);
        TempDir dir;
        WriteWav(dir / "good.wav", SyntheticRecording(20));
        if (!fileBytes.isEmpty())
            zantor::test::WriteFileBytes(dir / "bad.wav", fileBytes.toStdString());

        FakeDialogs dialogs;
        TForm1 f(dialogs);
        Load(f, dialogs, Q(dir / "good.wav"));
        QCOMPARE(f.lblStatus->text(), "File betöltve: " + Q(dir / "good.wav"));
        QVERIFY(f.Button1->isEnabled());
        QVERIFY(f.Samples().SampleCount > 0);
        QVERIFY(dialogs.messages.isEmpty());

        f.chkNoiseTolerant->setChecked(noiseTolerant);
        Load(f, dialogs, Q(dir / "bad.wav"));
        if (messagePrefix.isEmpty()) {
            QVERIFY(dialogs.messages.isEmpty());
        } else {
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY2(dialogs.messages[0].startsWith(messagePrefix),
                     qPrintable(dialogs.messages[0]));
        }
        if (loads) {
            QCOMPARE(f.lblStatus->text(), "File betöltve: " + Q(dir / "bad.wav"));
            QVERIFY(f.Button1->isEnabled());
            QCOMPARE(f.Samples().SampleCount, loads);
        } else {
            QCOMPARE(f.lblStatus->text(), QString("nincs betöltött file"));
            QVERIFY(!f.Button1->isEnabled());
            QCOMPARE(f.Samples().SampleCount, 0u);
        }
        QVERIFY(dialogs.errors.isEmpty());
    }

    // The hint line says what the reader takes, which the noise-tolerant box decides; the
    // channel box picks the channel of a stereo recording.
    void acceptedInputAndChannel() {
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        QCOMPARE(f.Label2->text(),
                 QString("WAV, FLAC, AIFF, Ogg hangfájl, bármely mintavétellel."));
        f.chkNoiseTolerant->setChecked(false);
        QCOMPARE(f.Label2->text(), QString("WAV fájl, 8 bites, mono, 44100Hz mintavétellel."));
        f.chkNoiseTolerant->setChecked(true);
        QVERIFY(f.Label2->geometry().right() < f.Button1->x());

        // Left silent, right the tape: auto and right read it, left reads nothing.
        TempDir dir;
        const std::vector<uint8_t> tape = SyntheticRecording(20);
        std::string data;
        for (uint8_t v : tape) data += std::string{'\x80', static_cast<char>(v)};
        zantor::test::WriteFileBytes(
            dir / "st.wav", zantor::test::BuildRiff({{"fmt ", zantor::test::FmtBody(1, 2)},
                                                     {"data", data}}));
        QCOMPARE(f.cmbChannel->count(), 4);
        const std::vector<std::pair<int, bool>> choices = {{0, true}, {1, false}, {2, true}};
        for (const auto& [index, hasSwing] : choices) {
            f.cmbChannel->setCurrentIndex(index);
            Load(f, dialogs, Q(dir / "st.wav"));
            QCOMPARE(f.Samples().SampleCount, static_cast<uint32_t>(tape.size()));
            const auto [lo, hi] = std::minmax_element(
                f.Samples().data(), f.Samples().data() + f.Samples().SampleCount);
            QCOMPARE(*hi - *lo > 200, hasSwing);
        }
        QVERIFY(dialogs.messages.isEmpty());
    }

    void cancelKeepsState() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(20));
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));
        const QString loaded = f.lblStatus->text();
        const uint32_t count = f.Samples().SampleCount;

        dialogs.openAnswers.push_back(QString());
        f.Button2->click();
        QCOMPARE(dialogs.openRequests.size(), size_t{2});
        QCOMPARE(f.lblStatus->text(), loaded);
        QVERIFY(f.Button1->isEnabled());
        QCOMPARE(f.Samples().SampleCount, count);
        QCOMPARE(f.OpenDialog1.FileName, Q(dir / "rec.wav"));

        // Convert still works on the file loaded before.
        f.Button1->click();
        QCOMPARE(f.lblStatus->text(), QString("Kész!"));
        QVERIFY(fs::exists(dir / "reclog"));
    }

    // Between the dialog and the read the window repaints; no click may act meanwhile.
    void buttonsRestWhileLoading() {
        TempDir dir;
        WriteWav(dir / "a.wav", SyntheticRecording(20));
        WriteWav(dir / "b.wav", SyntheticRecording(30));
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        Load(f, dialogs, Q(dir / "a.wav"));
        QVERIFY(f.Button1->isEnabled());

        bool convertEnabled = true, loadEnabled = true;
        QTimer::singleShot(0, &f, [&] {
            convertEnabled = f.Button1->isEnabled();
            loadEnabled = f.Button2->isEnabled();
        });
        Load(f, dialogs, Q(dir / "b.wav"));
        QVERIFY(!convertEnabled);
        QVERIFY(!loadEnabled);
        QVERIFY(f.Button1->isEnabled());
        QVERIFY(f.Button2->isEnabled());
        QCOMPARE(f.lblStatus->text(), "File betöltve: " + Q(dir / "b.wav"));
    }

    void openDialogRemembersConfirmedName() {
        TempDir dir;
        WriteWav(dir / "a.wav", SyntheticRecording(20));
        FakeDialogs dialogs;
        TForm1 f(dialogs);

        // A relative answer is kept as a full path.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Q(dir.path())));
        Load(f, dialogs, "a.wav");
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(f.OpenDialog1.FileName, Q(dir / "a.wav"));
        QCOMPARE(f.lblStatus->text(), "File betöltve: " + Q(dir / "a.wav"));

        dialogs.openAnswers.push_back(QString());
        f.Button2->click();
        QCOMPARE(dialogs.openRequests.size(), size_t{2});
        QCOMPARE(dialogs.openRequests[0].fileName, QString());
        QCOMPARE(dialogs.openRequests[1].fileName, Q(dir / "a.wav"));
        for (const OpenFileRequest& r : dialogs.openRequests) {
            QCOMPARE(r.defaultSuffix, QString("WAV"));
            QCOMPARE(r.nameFilters, f.OpenDialog1.Filter);
            QVERIFY(r.nameFilters[0].startsWith("Hangfelvételek (*.wav *.WAV *.flac"));
        }

        // The run does not depend on the current directory: the files land beside the WAV.
        f.Button1->click();
        QCOMPARE(f.lblStatus->text(), QString("Kész!"));
        QVERIFY(fs::exists(dir / "alog"));
        QVERIFY(!fs::exists(fs::path(before.toStdString()) / "alog"));
    }

    void convertReadsEachFieldIntoItsSetting() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(20));
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));

        f.editMostPossibleLoHiLen->setText("21");
        f.editNoiseMaxLen->setText("  +3");
        f.editNoiseMaxDiff->setText("$6");
        f.editMinLoHi->setText("-8");
        f.editMaxLoHi->setText("0x50");
        f.editMaxPrgSize->setText("1000");
        f.Button1->click();
        QCOMPARE(f.lblStatus->text(), QString("Kész!"));
        QCOMPARE(f.Settings().MostPossibleLoHiLen, 21);
        QCOMPARE(f.Settings().NoiseMaxLen, 3);
        QCOMPARE(f.Settings().NoiseMaxDiff, 6);
        QCOMPARE(f.Settings().MinLoHi, -8);
        QCOMPARE(f.Settings().MaxLoHi, 80);
        QCOMPARE(f.Settings().MaxPrgSize, 1000);
        QCOMPARE(f.editNoiseMaxLen->text(), QString("  +3"));  // left as typed

        // The second run reads the fields anew; what does not read gives each its default.
        for (QLineEdit* edit : {f.editMostPossibleLoHiLen, f.editNoiseMaxLen, f.editNoiseMaxDiff,
                                f.editMinLoHi, f.editMaxLoHi, f.editMaxPrgSize}) {
            edit->setText("5 ");
        }
        f.editMaxPrgSize->setText("");
        QVERIFY(f.Button1->isEnabled());
        f.Button1->click();
        QVERIFY(SameSettings(f.Settings(), zantor::RecognitionSettings{}));
        QVERIFY(f.Button1->isEnabled());
    }

    void failedRun_data() {
        QTest::addColumn<bool>("logIsFolder");
        QTest::newRow("log cannot be created") << true;
        QTest::newRow("log cannot be written") << false;
    }

    void failedRun() {
        QFETCH(bool, logIsFolder);
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(200));
        if (logIsFolder) {
            fs::create_directory(dir / "reclog");
        } else {
            fs::create_symlink("/dev/full", dir / "reclog");
        }
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));
        const QString loaded = f.lblStatus->text();
        f.editMaxLoHi->setText("77");

        f.Button1->click();
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors[0].contains("reclog"), qPrintable(dialogs.errors[0]));
        QVERIFY(!f.Button1->isEnabled());
        QVERIFY(f.Button2->isEnabled());
        QVERIFY(!f.IsRunning());
        if (logIsFolder) {
            // Stopped before the fields were read and before the run.
            QCOMPARE(f.lblStatus->text(), loaded);
            QVERIFY(f.texts.empty());
            QCOMPARE(f.Settings().MaxLoHi, 90);
        } else {
            QVERIFY(!f.texts.empty());
            QCOMPARE(f.lblStatus->text(), QString::fromStdString(f.texts.back()));
            QCOMPARE(f.Settings().MaxLoHi, 77);
        }

        // Only a successful load enables Convert again.
        f.Button1Click();
        QCOMPARE(dialogs.errors.size(), 1);
        Load(f, dialogs, Q(dir / "rec.wav"));
        QVERIFY(f.Button1->isEnabled());
    }

    void loadAndConvertDisabledDuringRun() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(100));
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));
        bool loadEnabled = true, convertEnabled = true, aboutEnabled = false, running = false;
        const uint32_t count = f.Samples().SampleCount;
        f.onFirstStatus = [&] {
            loadEnabled = f.Button2->isEnabled();
            convertEnabled = f.Button1->isEnabled();
            aboutEnabled = f.Button3->isEnabled();
            running = f.IsRunning();
            // Even called directly, neither starts.
            dialogs.openAnswers.push_back(Q(dir / "other.wav"));
            f.Button2Click();
            f.Button1Click();
        };
        f.Button1->click();
        QVERIFY(running);
        QVERIFY(!loadEnabled);
        QVERIFY(!convertEnabled);
        QVERIFY(aboutEnabled);
        QCOMPARE(dialogs.openRequests.size(), size_t{1});
        QCOMPARE(f.Samples().SampleCount, count);
        QCOMPARE(std::count(f.texts.begin(), f.texts.end(), std::string("Szakaszok detektálása")),
                 1);
        QCOMPARE(f.lblStatus->text(), QString("Kész!"));
        QVERIFY(f.Button1->isEnabled());
        QVERIFY(f.Button2->isEnabled());
        QVERIFY(!f.IsRunning());
    }

    void aboutHoldsRun() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(100));
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        TForm2 about;
        f.SetAboutBox(&about);
        f.show();
        Load(f, dialogs, Q(dir / "rec.wav"));

        size_t atOpen = 0, atClose = 0;
        QString statusAtOpen, statusAtClose;
        bool aboutShown = false;
        f.onFirstStatus = [&] {
            QTimer::singleShot(0, &f, [&] {
                atOpen = f.texts.size();
                statusAtOpen = f.lblStatus->text();
                QTimer::singleShot(200, &about, [&] {
                    aboutShown = about.isVisible() && about.isModal();
                    atClose = f.texts.size();
                    statusAtClose = f.lblStatus->text();
                    about.Button1->click();
                });
                f.Button3->click();
            });
        };
        f.Button1->click();

        QVERIFY(aboutShown);
        QVERIFY(atOpen >= 1);
        QCOMPARE(atClose, atOpen);
        QCOMPARE(statusAtClose, statusAtOpen);
        QVERIFY(f.texts.size() > atOpen);
        QCOMPARE(f.texts.back(), std::string("Kész!"));
        QVERIFY(f.Button1->isEnabled());
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QVERIFY(!about.isVisible());
        QVERIFY(dialogs.errors.isEmpty());
    }

    void closeDuringRun() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(100));
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        TForm2 about;
        f.SetAboutBox(&about);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        Load(f, dialogs, Q(dir / "rec.wav"));

        size_t closedAt = 0;
        f.onFirstStatus = [&] {
            QTimer::singleShot(0, &f, [&] {
                f.close();
                closedAt = f.texts.size();
            });
        };
        // The whole program: the run starts from the event loop, and the loop must end
        // by itself once the window has closed.
        QTimer::singleShot(0, &f, [&] { f.Button1->click(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        watchdog.start(120000);
        const int exitCode = QApplication::exec();

        QCOMPARE(exitCode, 0);
        QVERIFY(closedAt >= 1);
        QVERIFY(f.texts.size() > closedAt);
        for (bool v : f.visible) QVERIFY(v);  // the window stayed while the run went on
        QCOMPARE(f.texts.back(), std::string("Kész!"));
        QVERIFY(!f.isVisible());
        QVERIFY(fs::exists(dir / "reclog"));
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
