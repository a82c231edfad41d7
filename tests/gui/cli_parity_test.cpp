// Convert in the window writes the same files as zantor-convert, byte for byte.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include "gui_support.h"
#include "support/wav_builder.h"

using namespace gui_test;
using zantor::test::TempDir;

// One recording goes into two folders; the window converts the first, the command-line program the
// second, and then the folders are compared file by file.
class CliParityTest : public QObject {
    Q_OBJECT

  private slots:
    // The six field texts must stand in the order of the edits array in sameFiles(), or a text
    // lands in another setting. cliArgs says the same settings in the program's own options; an
    // empty list means its defaults, so such a row also checks that both sides start from equal
    // values.
    void sameFiles_data() {
        QTest::addColumn<QStringList>("fields");  // in the window's order of the table
        QTest::addColumn<bool>("noiseTolerant");
        QTest::addColumn<QStringList>("cliArgs");
        QTest::addColumn<int>("expectedHtpFiles");
        QTest::addColumn<bool>("failedBlock");  // the recording with a block that fails
        QTest::newRow("defaults") << QStringList{"25", "5", "4", "7", "90", "49152"} << true
                                  << QStringList{} << 2 << false;
        QTest::newRow("a saved program and a failed block")
            << QStringList{"25", "5", "4", "7", "90", "49152"} << true << QStringList{} << 1
            << true;
        // $1a is hexadecimal, 1 * 16 + 10 = 26, which the option gives in decimal. The unticked
        // box matches --strict.
        QTest::newRow("own settings, strict")
            << QStringList{"$1a", "3", "6", "9", "70", "1000"} << false
            << QStringList{"--most-possible-lo-hi-len=26",
                           "--noise-max-len=3",
                           "--noise-max-diff=6",
                           "--min-lo-hi=9",
                           "--max-lo-hi=70",
                           "--max-prg-size=1000",
                           "--strict"}
            << 2 << false;
        // HELLO's seven data bytes are over the limit; WORLD's three are not.
        QTest::newRow("program size limit") << QStringList{"25", "5", "4", "7", "90", "4"} << true
                                            << QStringList{"--max-prg-size=4"} << 1 << false;
        // No options on the other side: texts that do not read must leave the defaults. 2147483648
        // is one more than a signed 32-bit integer holds.
        QTest::newRow("unreadable fields give defaults")
            << QStringList{"", "five", "4.0", " 7 ", "2147483648", "x"} << true << QStringList{}
            << 2 << false;
    }

    void sameFiles() {
        QFETCH(QStringList, fields);
        QFETCH(bool, noiseTolerant);
        QFETCH(QStringList, cliArgs);
        QFETCH(int, expectedHtpFiles);
        QFETCH(bool, failedBlock);

        const std::vector<uint8_t> recording =
            failedBlock ? SavedAndFailedRecording() : TapeRecording();
        // Both converters write beside the recording, so they need separate folders; the equal
        // file name makes the output names comparable.
        TempDir windowDir, cliDir;
        WriteWav(windowDir / "side1.wav", recording);
        WriteWav(cliDir / "side1.wav", recording);

        FakeDialogs dialogs;
        MainWindow f(dialogs);
        Load(f, dialogs, Q(windowDir / "side1.wav"));
        QLineEdit* edits[] = {
            f.settingsPanel->Edit(&zantor::RecognitionSettings::MostPossibleLoHiLen),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxLen),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxDiff),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::MinLoHi),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxLoHi),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxPrgSize)};
        for (int i = 0; i < 6; ++i) edits[i]->setText(fields[i]);
        f.settingsPanel->noiseTolerantCheck->setChecked(noiseTolerant);
        ClickAndWait(f, f.convertButton);
        QCOMPARE(f.statusLabel->text(), DoneText(f));
        QVERIFY(dialogs.errors.isEmpty());

        QProcess cli;
        // The operator appends to the fetched copy of the arguments, after the options of the row.
        cli.start(ZANTOR_CONVERT_EXE, cliArgs << "--quiet" << Q(cliDir / "side1.wav"));
        // Gives false if the program has not ended in two minutes, so a hang fails the test
        // instead of stopping it.
        QVERIFY(cli.waitForFinished(120000));
        // Both recordings hold two blocks: one file fewer is a block that failed (or was over
        // the size limit) beside a saved program, exit status 4.
        QCOMPARE(cli.exitCode(), expectedHtpFiles < 2 ? 4 : 0);

        const auto windowFiles = FolderFiles(windowDir.path());
        const auto cliFiles = FolderFiles(cliDir.path());
        QVERIFY(windowFiles.count("side1log"));
        QVERIFY(!windowFiles.at("side1log").empty());
        const auto htpCount = std::count_if(windowFiles.begin(), windowFiles.end(), [](auto& file) {
            return QString::fromStdString(file.first).endsWith(".Htp");
        });
        QCOMPARE(int(htpCount), expectedHtpFiles);
        // With equal counts and each window file found on the other side, the sets of names are
        // the same. Without the count, a file that only the command line wrote would go unnoticed.
        QCOMPARE(windowFiles.size(), cliFiles.size());
        for (const auto& [name, bytes] : windowFiles) {
            // Checked before at(), which throws for a name that is not in the map.
            QVERIFY2(cliFiles.count(name), name.c_str());
            QVERIFY2(cliFiles.at(name) == bytes, name.c_str());
        }
    }
};

QTEST_MAIN(CliParityTest)
#include "cli_parity_test.moc"
