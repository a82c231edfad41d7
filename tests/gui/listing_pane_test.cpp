// The listing pane alone and in the window after a conversion; no display needed.

#include "app/listing_pane.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <filesystem>

#include "app/results_model.h"
#include "gui_support.h"
#include "support/basic_program.h"
#include "support/wav_builder.h"
#include "tape/basic_check.h"

using namespace gui_test;
namespace fs = std::filesystem;
using zantor::app::ListingPane;
using zantor::test::TempDir;

namespace {

// An HTP file of one block loaded at start.
std::string HtpOf(uint16_t start, const std::vector<uint8_t>& data) {
    // The image is 16 zero bytes, a mark byte, the name with its closing zero, two words low byte
    // first (start, length), the data, a sum byte and a last zero. Start 0x5000 with three data
    // bytes writes the words as 00 50 03 00. The zeros are appended as chars, since a "\0" literal
    // would append nothing.
    std::string image(16, '\0');
    image += '\xA5';
    image += "PROG";
    image += '\0';
    for (unsigned v : {unsigned(start), unsigned(data.size())}) {
        image += static_cast<char>(v & 0xFF);
        image += static_cast<char>(v >> 8);
    }
    // The sum is kept to eight bits and covers the data alone, not the header words: C3 + 00 + 50
    // is 0x113, so 13 is stored.
    uint8_t sum = 0;
    for (uint8_t b : data) {
        image += static_cast<char>(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    image += static_cast<char>(sum);
    image += '\0';
    return image;
}

// The text that the two-line program must list to. The pane, the saved .bas file and the window
// test are compared with this one string.
const char kBas[] = "10 PRINT\"HI\"\n20 GOTO10\n";

}  // namespace

// The first test drives the pane by hand with image files from HtpOf. The second goes the whole
// way from an encoded recording through the window's Load and Convert to the chosen table row.
class ListingPaneTest : public QObject {
    Q_OBJECT

  private slots:
    void listsAndSaves() {
        TempDir dir;
        zantor::test::WriteFileBytes(dir / "prog.htp",
                                     HtpOf(0x4016, zantor::test::TwoLineProgram()));
        zantor::test::WriteFileBytes(dir / "code.htp", HtpOf(0x5000, {0xC3, 0x00, 0x50}));
        zantor::test::WriteFileBytes(dir / "sound.htp", "RIFF....WAVE");
        ListingPane pane;
        auto* saveBas = pane.findChild<QPushButton*>("btnSaveBas");
        auto* saveTxt = pane.findChild<QPushButton*>("btnSaveTxt");
        auto* text = pane.findChild<QPlainTextEdit*>("listingText");
        QVERIFY(saveBas && saveTxt && text);
        QVERIFY(!saveBas->isEnabled() && !saveTxt->isEnabled());

        pane.ShowFile(Q(dir / "prog.htp"));
        QCOMPARE(pane.BasText(), QString::fromUtf8(kBas));
        QVERIFY(text->toPlainText().contains(QStringLiteral("Program: PROG")));
        QVERIFY(text->toPlainText().endsWith(QString::fromUtf8(kBas)));
        QVERIFY(saveBas->isEnabled() && saveTxt->isEnabled());

        QStringList asked;
        QString answer;
        // The asker stands in for the save dialog. It reads answer by reference, so setting that
        // variable before a click decides where the click saves, and it notes the name the pane
        // proposed.
        pane.SetSaveNameAsker([&](QWidget*, const QString& suggested, const QString&) {
            asked << suggested;
            return answer;
        });
        answer = Q(dir / "out.bas");
        saveBas->click();
        answer = Q(dir / "out.txt");
        saveTxt->click();
        answer.clear();  // cancelled: nothing written
        saveTxt->click();
        // The proposals come from the shown file with its ending exchanged, not from the name last
        // saved. The third entry shows that the cancelled save did ask.
        QCOMPARE(asked,
                 (QStringList{Q(dir / "prog.bas"), Q(dir / "prog.txt"), Q(dir / "prog.txt")}));
        QCOMPARE(zantor::test::ReadFileBytes(dir / "out.bas"), std::string(kBas));
        QCOMPARE(QString::fromStdString(zantor::test::ReadFileBytes(dir / "out.txt")),
                 pane.ListingText());
        // The folder "no" does not exist, so the file cannot be created and the failure comes back
        // as false.
        QVERIFY(!pane.SaveTo(Q(dir / "no" / "x.txt"), pane.ListingText()));

        // Machine code has no .bas; a file that is not HTP says why; none clears the pane.
        pane.ShowFile(Q(dir / "code.htp"));
        // The address in the instruction is stored low byte first, so the bytes 00 50 are listed
        // as $5000.
        QVERIFY(text->toPlainText().contains(QStringLiteral("5000  C3 00 50     JP $5000")));
        QVERIFY(!saveBas->isEnabled() && saveTxt->isEnabled());
        pane.ShowFile(Q(dir / "sound.htp"));
        QVERIFY(text->toPlainText().isEmpty());
        QVERIFY(pane.findChild<QLabel*>("lblListingStatus")->text().startsWith("Nem olvasható: "));
        QVERIFY(!saveTxt->isEnabled());
        pane.ShowFile(QString());
        QVERIFY(pane.ListingText().isEmpty() && !saveTxt->isEnabled());
    }

    // A BASIC program saved whole and one whose line end was lost (checksum right): the
    // chosen row's listing in the pane, the broken one flagged in its outcome's tool tip.
    void windowShowsTheChosenProgram() {
        TempDir dir;
        zantor::test::TapeBlock good;
        good.name = "JO";
        good.startAddr = 0x4016;
        good.data = zantor::test::TwoLineProgram();
        good.leaderZeroBytes = 64;
        zantor::test::TapeBlock broken = good;
        broken.name = "ROSSZ";
        // The difference of the two addresses is where the program text begins inside the block's
        // data, and the byte at offset 7 from there is overwritten. This is done before encoding,
        // with no checksum override set, so the tape carries a matching checksum and only the
        // structure check can notice.
        broken.data[zantor::kBasicTextStart - zantor::kBasicBlockStart + 7] = ' ';
        zantor::test::EncodeOptions o =
            zantor::test::DefaultOptions(zantor::test::Shape::Homelab2Pulse);
        o.trailingBeepPulses = 40;
        o.blockGap = 20000;
        WriteWav(dir / "side1.wav", zantor::test::EncodeTape({good, broken}, o));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        Load(f, dialogs, Q(dir / "side1.wav"));
        ClickAndWait(f, f.convertButton);
        QCOMPARE(f.resultsView->results->rowCount(), 2);
        auto* pane = f.findChild<ListingPane*>("listingPane");
        QVERIFY(pane);
        // Finishing a run chooses no row, so the pane stays empty until a row is selected.
        QVERIFY(pane->ListingText().isEmpty());
        f.resultsView->table->selectRow(0);
        QCOMPARE(pane->BasText(), QString::fromUtf8(kBas));
        f.resultsView->table->selectRow(1);
        QVERIFY(pane->ListingText().contains(QStringLiteral("Program: ROSSZ")));
        const auto tip = [&](int row) {
            return f.resultsView->results
                ->data(f.resultsView->results->index(row, zantor::app::ResultsModel::Outcome),
                       Qt::ToolTipRole)
                .toString();
        };
        QVERIFY(!tip(0).contains(QStringLiteral("hibás BASIC szerkezet")));
        QVERIFY2(tip(1).contains(QStringLiteral(
                     "hibás BASIC szerkezet: sor 10: 00 bájt a sorban: elveszett sorvége?")),
                 qPrintable(tip(1)));
    }
};

QTEST_MAIN(ListingPaneTest)
#include "listing_pane_test.moc"
