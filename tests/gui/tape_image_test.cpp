// A tape image (.htp) given to the window instead of a recording: its listing, and a
// recording of it on request.

#include <QPlainTextEdit>
#include <QtTest>
#include <filesystem>

#include "app/listing_pane.h"
#include "gui_support.h"
#include "support/wav_builder.h"

using namespace gui_test;
namespace fs = std::filesystem;
using zantor::app::ListingPane;
using zantor::test::TempDir;

namespace {

const fs::path kImage =
    fs::path(ZANTOR_SOURCE_DIR) / "tests/corpus/pulse-program/expected/00.00.250_TEHEN.Htp";

}  // namespace

class TapeImageTest : public QObject {
    Q_OBJECT

  private slots:
    // Its blocks and listing are shown; asked, the window renders it beside the image, and
    // the recording loaded before stays.
    void listedAndRendered_data() {
        QTest::addColumn<bool>("render");
        QTest::newRow("rendered") << true;
        QTest::newRow("only listed") << false;
    }
    void listedAndRendered() {
        QFETCH(bool, render);
        TempDir dir;
        fs::copy_file(kImage, dir / "tehen.htp");
        WriteWav(dir / "tape.wav", TapeRecording());
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        Load(f, dialogs, Q(dir / "tape.wav"));
        QCOMPARE(f.LoadedFiles().size(), 1);
        dialogs.answers.push_back(render);
        f.LoadFile(Q(dir / "tehen.htp"));
        if (render) WaitIdle(f);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join(" | ")));
        auto* pane = f.findChild<ListingPane*>("listingPane");
        QVERIFY(pane);
        QVERIFY2(pane->ListingText().contains("TEHEN"), qPrintable(pane->ListingText()));
        QCOMPARE(fs::exists(dir / "tehen.wav"), render);
        if (render) {
            QVERIFY(fs::file_size(dir / "tehen.wav") > 44);
            QVERIFY2(f.statusLabel->text().startsWith("Hangfelvétel kész: "),
                     qPrintable(f.statusLabel->text()));
        }
        QCOMPARE(f.LoadedFiles().size(), 1);
        QVERIFY(f.convertButton->isEnabled());
    }

    // A file named .htp that is not one: said, and nothing else changes.
    void notAnImage() {
        TempDir dir;
        zantor::test::WriteFileBytes(dir / "bad.htp", "not a tape image");
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        dialogs.answers.push_back(true);
        f.LoadFile(Q(dir / "bad.htp"));
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors[0].startsWith("bad.htp: nem olvasható HTP fájl: "),
                 qPrintable(dialogs.errors[0]));
        QCOMPARE(dialogs.answers.size(), size_t{1});  // nothing was asked
        QVERIFY(!fs::exists(dir / "bad.wav"));
    }
};

QTEST_MAIN(TapeImageTest)
#include "tape_image_test.moc"
