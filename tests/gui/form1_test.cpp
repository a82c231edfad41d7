// The main window: its start state, Load, Convert and what happens around a run.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/results_model.h"
#include "app/startup.h"
#include "app/tape_map.h"
#include "core/win1250.h"
#include "gui_support.h"
#include "support/small_disk.h"
#include "support/wav_builder.h"
#include "ui/form2.h"
#include "ui/label.h"

using namespace gui_test;
namespace fs = std::filesystem;
using zantor::test::TempDir;

namespace {

// Finds the caption by its buddy link, not by name or place, so it also proves that the link is
// set. A field without such a label gives nullptr, which startState() reports with the expected
// caption.
QLabel* EditLabel(QLineEdit* edit) {
    for (QLabel* label : edit->parentWidget()->findChildren<QLabel*>()) {
        if (label->buddy() == edit) return label;
    }
    return nullptr;
}

// What a settings field must look like in a new window. The cell is a place relative to the other
// fields, not pixels: layout() only compares cells with each other.
struct FieldRow {
    QLineEdit* edit;
    const char* caption;
    const char* text;
    QPoint cell;  // column, row of the two-column grid in the group box
};

// Built from the window given, as the pointers belong to that one form. The last field has no
// partner in its row, because the check box stands beside it.
std::vector<FieldRow> Fields(TForm1& f) {
    return {
        {f.editMostPossibleLoHiLen, "Legvalószínűbb lo/hi távolság", "25", {0, 0}},
        {f.editNoiseMaxLen, "Zaj mintahossz max", "5", {0, 1}},
        {f.editNoiseMaxDiff, "Zaj amplitúdó különbség max.", "4", {1, 1}},
        {f.editMinLoHi, "Min. lo/hi távolság", "7", {0, 2}},
        {f.editMaxLoHi, "Max lo/hi távolság", "90", {1, 2}},
        {f.editMaxPrgSize, "Max. program méret", "49152", {0, 3}},
    };
}

// geometry() counts from the parent, so the rectangles of a field in the group box and of a button
// outside it cannot be compared directly. Mapping both to the window's coordinates makes that
// possible.
QRect InWindow(QWidget* w, TForm1& f) { return QRect(w->mapTo(&f, QPoint(0, 0)), w->size()); }

// Every control whose text must show whole, with its text for messages.
std::vector<std::pair<QWidget*, QString>> TextControls(TForm1& f) {
    // isVisibleTo() leaves out controls hidden on purpose, yet works before the window itself is
    // shown. Labels and buttons without text have nothing to cut and are skipped. Fields are
    // listed under their object names, since their contents may be empty.
    std::vector<std::pair<QWidget*, QString>> controls;
    for (QLabel* l : f.findChildren<QLabel*>()) {
        if (l->isVisibleTo(&f) && !l->text().isEmpty()) controls.push_back({l, l->text()});
    }
    for (QAbstractButton* b : f.findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(&f) && !b->text().isEmpty()) controls.push_back({b, b->text()});
    }
    for (QLineEdit* e : f.findChildren<QLineEdit*>()) controls.push_back({e, e->objectName()});
    controls.push_back({f.GroupBox1, f.GroupBox1->title()});
    return controls;
}

// Each control gets at least what it asks for, lies inside the window and overlaps no
// other control.
void CheckNothingCut(TForm1& f) {
    const auto controls = TextControls(f);
    for (const auto& [w, text] : controls) {
        // A line edit scrolls its contents, so its minimum hint is enough. A label or a button
        // must get its full size hint, or part of its text would be cut.
        const QSize need = qobject_cast<QLineEdit*>(w) ? w->minimumSizeHint() : w->sizeHint();
        QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                 qPrintable(QString("%1: %2x%3 < %4x%5")
                                .arg(text)
                                .arg(w->width())
                                .arg(w->height())
                                .arg(need.width())
                                .arg(need.height())));
        QVERIFY2(f.rect().contains(InWindow(w, f)), qPrintable(text));
    }
    // Starting j after i compares each pair once and no control with itself: three controls give
    // the pairs 0-1, 0-2 and 1-2.
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i].first;
            QWidget* b = controls[j].first;
            // The group box encloses its fields, so their rectangles must overlap; only controls
            // that do not contain each other have to stay apart.
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            QVERIFY2(!InWindow(a, f).intersects(InWindow(b, f)),
                     qPrintable(controls[i].second + " / " + controls[j].second));
        }
    }
    // The result panes scroll; each keeps the least room it asks for.
    for (QWidget* area : std::initializer_list<QWidget*>{f.tapeMap, f.tableResults, f.memoLog}) {
        // minimumWidth() and minimumHeight() are 0 when no minimum was set on the widget; the size
        // hint then says what it needs.
        const QSize least(
            area->minimumWidth() ? area->minimumWidth() : area->minimumSizeHint().width(),
            area->minimumHeight() ? area->minimumHeight() : area->minimumSizeHint().height());
        QVERIFY2(area->width() >= least.width() && area->height() >= least.height(),
                 qPrintable(area->objectName()));
        QVERIFY2(f.rect().contains(InWindow(area, f)), qPrintable(area->objectName()));
    }
}

// Compares member by member. A setting added to the struct has to be added here too, or the tests
// that expect the defaults would pass whatever its value.
bool SameSettings(const zantor::RecognitionSettings& a, const zantor::RecognitionSettings& b) {
    return a.MostPossibleLoHiLen == b.MostPossibleLoHiLen && a.NoiseMaxLen == b.NoiseMaxLen &&
           a.NoiseMaxDiff == b.NoiseMaxDiff && a.MinLoHi == b.MinLoHi && a.MaxLoHi == b.MaxLoHi &&
           a.MaxPrgSize == b.MaxPrgSize;
}

}  // namespace

// Each test builds its own window on its own FakeDialogs. The dialogs are declared first because
// the window goes on using them and must be destroyed before them. A slot whose name ends in _data
// supplies the rows for the slot of the same name without it.
class Form1Test : public QObject {
    Q_OBJECT

  private slots:
    // The window is not shown here, so these values come from building it and not from a first
    // paint or show event.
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
        QCOMPARE(f.results->rowCount(), 0);
        QVERIFY(f.lblSummary->text().isEmpty());
        QVERIFY(f.memoLog->toPlainText().isEmpty());
        QVERIFY(f.memoLog->isReadOnly());

        // Disabled Convert does nothing, even when called.
        f.Button1->click();
        // A click on a disabled button emits nothing, so the handler is also called directly: it
        // has to refuse by itself while no samples are loaded.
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
            // Looks the widget up by its object name and compares pointers, so a name given to the
            // wrong widget fails, and so does one that another widget found earlier also bears.
            QCOMPARE(f.findChild<QWidget*>(name), widget);
        }
    }

    // The controls stand where they always stood relative to each other, now in layouts.
    void layout() {
        // The window has to be shown first: until then its layouts have not given the controls
        // their final places.
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const auto at = [&](QWidget* w) { return InWindow(w, f); };

        // The buttons in a column right of the hints, Load above Convert, About at the
        // bottom of the settings; all three as wide as each other.
        QVERIFY(at(f.Button2).bottom() < at(f.Button1).top());
        QCOMPARE(at(f.Button2).left(), at(f.Button1).left());
        QCOMPARE(at(f.Button3).left(), at(f.Button1).left());
        QCOMPARE(f.Button3->width(), f.Button1->width());
        QVERIFY(at(f.Label1).right() < at(f.Button2).left());
        QVERIFY(at(f.GroupBox1).right() < at(f.Button3).left());
        QCOMPARE(at(f.Button3).bottom(), at(f.GroupBox1).bottom());
        // Hints, status line and settings from top to bottom, left-aligned.
        QVERIFY(at(f.Label1).bottom() < at(f.Label2).top());
        QVERIFY(at(f.Label2).bottom() < at(f.lblStatus).top());
        QVERIFY(at(f.lblStatus).bottom() < at(f.GroupBox1).top());
        QCOMPARE(at(f.Label2).left(), at(f.Label1).left());
        QCOMPARE(at(f.lblStatus).left(), at(f.Label1).left());
        // The results under all of it.
        QVERIFY(at(f.GroupBox1).bottom() < at(f.tapeMap).top());
        QVERIFY(at(f.tapeMap).bottom() < at(f.tableResults).top());
        QVERIFY(at(f.lblSummary).bottom() <= at(f.tableResults).top());
        QVERIFY(at(f.tableResults).right() < at(f.memoLog).left());

        // The fields in two columns, each with its caption 3 pixels above it.
        for (const FieldRow& row : Fields(f)) {
            QCOMPARE(row.edit->parentWidget(), static_cast<QWidget*>(f.GroupBox1));
            const QRect label = EditLabel(row.edit)->geometry();
            QCOMPARE(label.left(), row.edit->x());
            // bottom() is the last row inside the label, so + 1 is the first row below it and + 3
            // the gap. A label at y 20 with height 15 has bottom 34, and its field must start at
            // 38.
            QCOMPARE(label.bottom() + 1 + 3, row.edit->y());
            // Compares the field with the whole list: the same row must share y, the same column
            // x, and a later row or column must start beyond this field's edge. So the two fields
            // of row 2 have to stand level, and both lie below row 1.
            for (const FieldRow& other : Fields(f)) {
                if (other.cell.y() == row.cell.y()) QCOMPARE(other.edit->y(), row.edit->y());
                if (other.cell.x() == row.cell.x()) QCOMPARE(other.edit->x(), row.edit->x());
                if (other.cell.y() > row.cell.y())
                    QVERIFY(other.edit->y() > row.edit->geometry().bottom());
                if (other.cell.x() > row.cell.x())
                    QVERIFY(other.edit->x() > row.edit->geometry().right());
            }
        }
        // The check box sits under the right-hand column, beside the last field.
        QCOMPARE(f.chkNoiseTolerant->parentWidget(), static_cast<QWidget*>(f.GroupBox1));
        QCOMPARE(f.chkNoiseTolerant->x(), f.editNoiseMaxDiff->x());
        // Together the two comparisons say that the vertical spans of the box and the field
        // overlap. Their tops need not be equal, since the two controls may differ in height.
        QVERIFY(f.chkNoiseTolerant->geometry().top() <= f.editMaxPrgSize->geometry().bottom());
        QVERIFY(f.chkNoiseTolerant->geometry().bottom() >= f.editMaxPrgSize->geometry().top());

        // The status line shows a long run text whole.
        const int startHint = f.lblStatus->sizeHint().width();
        f.ReportStatus("Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. 5. menet");
        QVERIFY(f.lblStatus->sizeHint().width() > startHint);
        QVERIFY(f.lblStatus->width() >= f.lblStatus->sizeHint().width());

        // A larger window gives the room to the results; the controls keep their size.
        const QSize button = f.Button1->size();
        const QSize box = f.GroupBox1->size();
        // The sizes are noted before the resize, because the checks after it are about what grew
        // and what stayed.
        const int mapHeight = f.tapeMap->height(), tableWidth = f.tableResults->width();
        f.resize(f.width() + 300, f.height() + 200);
        // The new size may arrive through the window system, so this polls until the layout has
        // followed. The plain checks below rely on that wait.
        QTRY_VERIFY(f.tapeMap->height() > mapHeight);
        QVERIFY(f.tableResults->width() > tableWidth);
        QCOMPARE(f.Button1->size(), button);
        QCOMPARE(f.GroupBox1->size(), box);
        QVERIFY(InWindow(f.Button1, f).right() > f.width() - 30);  // the buttons follow the edge
    }

    // At its minimum size nothing is cut or hidden, whatever the desktop's font.
    void minimumSizeCutsNothing_data() {
        // 0 stands for the application's font as it is; the test changes the font only for other
        // values.
        QTest::addColumn<int>("pointSize");
        QTest::newRow("desktop font") << 0;
        QTest::newRow("8 points") << 8;
        QTest::newRow("14 points") << 14;
    }
    void minimumSizeCutsNothing() {
        QFETCH(int, pointSize);
        // QApplication::setFont() acts on the whole program, so the old font is kept and put back
        // at the end, once the inner block has destroyed the window that used the changed one.
        const QFont appFont = QApplication::font();
        if (pointSize) {
            QFont font = appFont;
            font.setPointSize(pointSize);
            QApplication::setFont(font);
        }
        {
            FakeDialogs dialogs;
            TForm1 f(dialogs);
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            // Shows that the window took the application's font. With a fixed font of its own the
            // three rows would measure the same window.
            QCOMPARE(f.font().pointSize(), QApplication::font().pointSize());
            f.resize(1, 1);  // as small as it lets itself be made
            QTRY_COMPARE(f.size(), f.minimumSizeHint());
            CheckNothingCut(f);
            // A failed QVERIFY2 returns from CheckNothingCut() only, not from this test, so the
            // result has to be asked for here before going on.
            if (QTest::currentTestFailed()) return;

            // The longest run text still fits; a long path is shortened in the middle and
            // shown whole in the tool tip, without widening the window.
            f.ReportStatus(
                "Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. 5. menet");
            QVERIFY(f.lblStatus->width() >= f.lblStatus->sizeHint().width());
            // The repeated folder name has 20 characters, so the text has 16 + 240 + 9 = 265, far
            // more than the window can show at its minimum size.
            const QString longPath =
                "File betöltve: /" + QString("nagyon-hosszú-mappa/").repeated(12) + "side1.wav";
            f.lblStatus->setText(longPath);
            // A changed label text only posts a layout request. It has to be handled before the
            // size is compared, or a window about to widen would still pass.
            QCoreApplication::processEvents();
            QCOMPARE(f.size(), f.minimumSizeHint());
            auto* status = qobject_cast<zantor::ui::StatusLabel*>(f.lblStatus);
            QVERIFY(status);
            QVERIFY(status->IsElided());
            // Shortening affects only what is drawn: text() still gives the whole path, which
            // other tests compare after a load.
            QCOMPARE(f.lblStatus->text(), longPath);
        }
        QApplication::setFont(appFont);
    }

    void tabOrder() {
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        // Load before Convert, the settings in reading order, then About and the results.
        const std::vector<QWidget*> expected = {
            f.Button2,         f.Button1,          f.editMostPossibleLoHiLen,
            f.editNoiseMaxLen, f.editNoiseMaxDiff, f.editMinLoHi,
            f.editMaxLoHi,     f.editMaxPrgSize,   f.chkNoiseTolerant,
            f.cmbChannel,      f.chkMerge,         f.Button3,
            f.tableResults,    f.chkInnerHeaders,  f.memoLog};
        std::vector<QWidget*> chain;
        QWidget* w = f.Button2;
        do {
            // The focus chain also links widgets that Tab skips, such as labels, so these are
            // filtered out. Neither condition asks whether a widget is enabled; that is why
            // Convert is expected in the chain although it is disabled in a new window.
            if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(&f)) chain.push_back(w);
            w = w->nextInFocusChain();
        } while (w != f.Button2 && chain.size() < 50);
        // The sizes are compared first, as the loop below indexes both lists by the length of the
        // expected one.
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
        // Shortcuts are delivered in the active window, so being shown is not enough for the keys
        // below.
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));

        // An access key clicks its button as an animated click, from a timer.
        QTest::keyClick(&f, Qt::Key_K, Qt::AltModifier);  // Convert is disabled: nothing
        // That nothing happens can only be seen by waiting: the animated click comes from a timer,
        // and a status compared at once would pass even if the click were on its way.
        QTest::qWait(400);
        QCOMPARE(f.lblStatus->text(), QString("Wav file nincs betöltve"));
        QVERIFY(!fs::exists(dir / "reclog"));

        // Queued before the key is pressed, as the dialog asks for its answer as soon as the click
        // arrives. The checks after it poll because that moment is not known.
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
        QTest::addColumn<uint>("loads");             // samples loaded; 0: refused
        QTest::addColumn<QString>("messagePrefix");  // empty: no message box

        // The two channels hold one byte each per sample, so the 100 data bytes are 50 samples,
        // the count expected when the file is converted.
        const std::string stereo = zantor::test::BuildRiff(
            {{"fmt ", zantor::test::FmtBody(1, 2)}, {"data", std::string(100, '\x80')}});
        // The third value is the size the chunk claims: 5000 bytes, while 100 are there. The
        // warning below has to name both numbers.
        const std::string cutShort = zantor::test::BuildRiff(
            {{"fmt ", zantor::test::FmtBody()}, {"data", std::string(100, '\x80'), 5000}});
        const QByteArray text("Nem hangfelvétel.\n");
        QTest::newRow("refused") << QByteArray::fromStdString(stereo) << false << 0u << "Nem mono!";
        QTest::newRow("missing") << QByteArray() << false << 0u
                                 << "Hiba (exception) fájlolvasás közben: ";
        // Refused without a message box: the classic reader tells of this one by the status line
        // and the disabled Convert alone.
        QTest::newRow("cut short")
            << QByteArray::fromStdString(cutShort) << false << 0u << QString();
        QTest::newRow("stereo converted")
            << QByteArray::fromStdString(stereo) << true << 50u << QString();
        QTest::newRow("cut short read with a warning")
            << QByteArray::fromStdString(cutShort) << true << 100u
            << "A fájl csonka: a fejléce 5000 bájt hangadatot jelez, de csak 100 van benne.";
        QTest::newRow("not sound")
            << text << true << 0u << "A fájl nem tölthető be.\nOk: Nem ismert hangfájl-formátum.";
        // Only the start of the message is compared, since what follows the colon is not fixed
        // here. The same start is expected with either reader.
        QTest::newRow("missing, tolerant")
            << QByteArray() << true << 0u << "Hiba (exception) fájlolvasás közben: ";
    }

    // Each after a successful load: the earlier samples are gone as well.
    void loadResults() {
        QFETCH(QByteArray, fileBytes);
        QFETCH(bool, noiseTolerant);
        QFETCH(uint, loads);
        QFETCH(QString, messagePrefix);
        TempDir dir;
        WriteWav(dir / "good.wav", SyntheticRecording(20));
        // Without bytes the file is not written, so the load below meets a path that does not
        // exist.
        if (!fileBytes.isEmpty())
            zantor::test::WriteFileBytes(dir / "bad.wav", fileBytes.toStdString());

        FakeDialogs dialogs;
        TForm1 f(dialogs);
        Load(f, dialogs, Q(dir / "good.wav"));
        QCOMPARE(f.lblStatus->text(), "File betöltve: " + Q(dir / "good.wav"));
        QVERIFY(f.Button1->isEnabled());
        QVERIFY(f.Samples().SampleCount > 0);
        QVERIFY(dialogs.messages.isEmpty());

        // Set after the first load, so good.wav is read the same way in each row and the choice of
        // reader concerns bad.wav only.
        f.chkNoiseTolerant->setChecked(noiseTolerant);
        Load(f, dialogs, Q(dir / "bad.wav"));
        // The message and the outcome are checked apart, because they do not go together: a file
        // can load with a warning, and it can be refused without a message.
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
            // A refused file must also drop the samples of good.wav. If they stayed, Convert would
            // work on a recording that the status line no longer names.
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
        // Ticked again not only for the hint: with the box off a stereo file is refused, and the
        // loads below need one.
        f.chkNoiseTolerant->setChecked(true);

        // Left silent, right the tape: auto and right read it, left reads nothing.
        TempDir dir;
        const std::vector<uint8_t> tape = SyntheticRecording(20);
        std::string data;
        // Stereo samples are interleaved, left first; 0x80 is the middle of unsigned 8-bit sound
        // and so silence. The braces make a string of these two characters, where round brackets
        // would mean a count and a character.
        for (uint8_t v : tape) data += std::string{'\x80', static_cast<char>(v)};
        zantor::test::WriteFileBytes(
            dir / "st.wav",
            zantor::test::BuildRiff({{"fmt ", zantor::test::FmtBody(1, 2)}, {"data", data}}));
        QCOMPARE(f.cmbChannel->count(), 4);
        // Index 0 is the automatic choice, 1 left and 2 right, each with whether the tape must be
        // heard. The left row shows that the box is obeyed, as the automatic choice would have
        // found the signal.
        const std::vector<std::pair<int, bool>> choices = {{0, true}, {1, false}, {2, true}};
        for (const auto& [index, hasSwing] : choices) {
            f.cmbChannel->setCurrentIndex(index);
            Load(f, dialogs, Q(dir / "st.wav"));
            // One channel's worth of samples, not two: the stereo file holds twice as many bytes
            // as the tape.
            QCOMPARE(f.Samples().SampleCount, static_cast<uint32_t>(tape.size()));
            const auto [lo, hi] = std::minmax_element(f.Samples().data(),
                                                      f.Samples().data() + f.Samples().SampleCount);
            // The distance between the highest and the lowest sample. The tape's pulses span more
            // than 200 steps, a silent channel stays far below that.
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

        // A null string makes FakeDialogs answer as a cancelled dialog.
        dialogs.openAnswers.push_back(QString());
        f.Button2->click();
        // One request came from Load() and one from this click, so the dialog did open and was
        // then cancelled.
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

        // Both start as true, so the test fails if the timer does not fire before the load has
        // ended.
        bool convertEnabled = true, loadEnabled = true;
        // Queued before the load, it fires when the window handles events between the dialog's
        // answer and the reading of the file, the moment in which a click could get through.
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
        // The working directory belongs to the whole process, so it is put back straight after the
        // load. From then on a stored relative name would no longer lead to the file.
        QVERIFY(QDir::setCurrent(Q(dir.path())));
        Load(f, dialogs, "a.wav");
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(f.OpenDialog1.FileName, Q(dir / "a.wav"));
        QCOMPARE(f.lblStatus->text(), "File betöltve: " + Q(dir / "a.wav"));

        dialogs.openAnswers.push_back(QString());
        f.Button2->click();
        QCOMPARE(dialogs.openRequests.size(), size_t{2});
        // The first request comes before a file was chosen and names none. The second must offer
        // the file loaded in between, although this time the dialog is cancelled.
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
        // By the time of the run the working directory is the old one again, so a log written to a
        // relative path would turn up there.
        QVERIFY(!fs::exists(fs::path(before.toStdString()) / "alog"));
    }

    void convertReadsEachFieldIntoItsSetting() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(20));
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));

        // The six results differ from each other and from the start texts, so a field read into
        // the wrong setting shows. Leading blanks and a sign are read, and $ or 0x marks
        // hexadecimal: 0x50 is 5 * 16 = 80.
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
            // A trailing blank makes the text unreadable, though leading ones are accepted above.
            // If it read as 5, the settings would differ from the defaults compared below.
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

    // Fails the log at two points. A folder with the log's name stops Convert before the run; a
    // full disk lets the run start and fails it on writing. Both must leave the window usable,
    // with the samples still loaded.
    void failedRun() {
        QFETCH(bool, logIsFolder);
        TempDir scratch;
        WriteWav(scratch / "rec.wav", SyntheticRecording(200));
        // The log beside the recording cannot be written: the recording fills a small disk
        // of its own to the last page.
        std::optional<zantor::test::SmallDisk> disk;
        fs::path dir = scratch.path();
        if (logIsFolder) {
            fs::create_directory(dir / "reclog");
        } else {
            // Rounds the file size up to whole pages of 4096 bytes: 10000 bytes give 14095 / 4096
            // = 3 pages, a disk of 12288 bytes. The recording then takes up the last page and
            // leaves none for the log.
            const auto pages = (fs::file_size(scratch / "rec.wav") + 4095) / 4096;
            disk.emplace(pages * 4096);
            // Not every system lets a test mount a disk; the row is then skipped with the reason
            // and does not count as failed.
            if (!disk->Mounted()) QSKIP(disk->Reason().c_str());
            dir = disk->path();
            fs::copy_file(scratch / "rec.wav", dir / "rec.wav");
        }
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));
        const QString loaded = f.lblStatus->text();
        // Serves as a marker: the setting is 77 after the click if the run got as far as reading
        // the fields, and still 90 if it was stopped before.
        f.editMaxLoHi->setText("77");

        f.Button1->click();
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors[0].contains("reclog"), qPrintable(dialogs.errors[0]));
        QVERIFY(f.Button2->isEnabled());
        QVERIFY(!f.IsRunning());
        if (logIsFolder) {
            // Stopped before the fields were read and before the run.
            QCOMPARE(f.lblStatus->text(), loaded);
            QVERIFY(f.texts.empty());
            QCOMPARE(f.Settings().MaxLoHi, 90);
        } else {
            QVERIFY(!f.texts.empty());
            // The status line stays at the last text the run reported, so it shows how far the run
            // got.
            QCOMPARE(f.lblStatus->text(), QString::fromStdString(f.texts.back()));
            QCOMPARE(f.Settings().MaxLoHi, 77);
        }
        QVERIFY(f.lblSummary->text().startsWith("A konvertálás hibával megszakadt: "));
        QVERIFY(f.lblSummary->text().contains("reclog"));
        QCOMPARE(f.results->rowCount(), 0);

        // The samples are still there: Convert stays usable and runs once the cause is gone.
        QVERIFY(f.Button1->isEnabled());
        f.Button1->click();
        // The second click must fail with a message of its own, which shows that the button really
        // started another attempt.
        QCOMPARE(dialogs.errors.size(), 2);
        // The folder goes, or the recording leaves room on the disk: the window holds a copy.
        fs::remove(dir / (logIsFolder ? "reclog" : "rec.wav"));
        f.Button1->click();
        QVERIFY2(dialogs.errors.size() == 2, qPrintable(dialogs.errors.join(" | ")));
        QCOMPARE(f.lblStatus->text(), QString("Kész!"));
        QVERIFY(fs::is_regular_file(dir / "reclog"));
        QVERIFY(f.Button1->isEnabled());
    }

    // The log of the run in its pane, as Unicode text, and the summary of its result.
    void runShowsLogAndSummary() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(100));
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        QVERIFY(f.lblSummary->text().isEmpty());
        Load(f, dialogs, Q(dir / "rec.wav"));
        f.Button1->click();
        QCOMPARE(f.lblStatus->text(), QString("Kész!"));

        const std::string bytes = zantor::test::ReadFileBytes(dir / "reclog");
        QVERIFY(bytes.find("\r\n") != std::string::npos);
        // The file holds Windows-1250 text with CR LF line ends, the pane Unicode with plain LF.
        // The bytes are brought to the pane's form before comparing, so accented letters are
        // checked too.
        QString expected = QString::fromStdString(zantor::Win1250ToUtf8(bytes));
        expected.replace("\r\n", "\n");
        // The pane's text lacks the line end that closes the file, so it is added here.
        QCOMPARE(f.memoLog->toPlainText() + "\n", expected);
        QVERIFY(f.memoLog->toPlainText().startsWith("Feldolgozás indul.\nSzakaszok detektálása"));
        // Nothing on this recording is a program, and the summary says so.
        QCOMPARE(f.lblSummary->text(),
                 QString("Egy programot sem sikerült menteni, a felvételen nem volt olvasható "
                         "programfejléc."));

        // A new load clears what the last run showed.
        Load(f, dialogs, Q(dir / "rec.wav"));
        QVERIFY(f.memoLog->toPlainText().isEmpty());
        QVERIFY(f.lblSummary->text().isEmpty());
    }

    // A saved program and a failed block: the summary, the table, the map and the folder.
    void resultsAfterConversion() {
        TempDir dir;
        std::vector<size_t> syncs;
        // Also hands back where the blocks lie in the samples, against which the bands on the map
        // are measured below.
        WriteWav(dir / "side1.wav", SavedAndFailedRecording(&syncs));
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        QStringList opened;
        // Replaces the opening of a folder on the desktop by a note of its path, so no file
        // manager starts and the calls can be compared.
        f.SetFolderOpener([&](const QString& folder) { opened << folder; });
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        Load(f, dialogs, Q(dir / "side1.wav"));
        f.Button1->click();
        QCOMPARE(f.lblStatus->text(), QString("Kész!"));
        // Every row but HELLO's failed (GAME, and headers read inside its spoilt data).
        QVERIFY(f.results->rowCount() >= 2);
        // One row is the saved program and the others are failures, so three rows must give a
        // summary with 1 and 2.
        QCOMPARE(f.lblSummary->text(),
                 QString("1 program mentve, %1 helyen nem sikerült a blokkot kiolvasni.")
                     .arg(f.results->rowCount() - 1));

        // One band per row, at its place, in the colour of its fate.
        std::vector<zantor::app::TapeMap::Band> shown;
        for (const auto& b : f.tapeMap->Bands()) {
            // Bands marked as inner have no row of their own in the table here, so they are left
            // out before the counts are compared.
            if (!b.inner) shown.push_back(b);
        }
        QCOMPARE(int(shown.size()), f.results->rowCount());
        QCOMPARE(shown[0].kind, zantor::app::PlaceKind::Saved);
        QCOMPARE(shown[1].kind, zantor::app::PlaceKind::Failed);
        for (size_t i = 0; i < 2; ++i) {
            // The place is cast to a signed type first: with an unsigned one, a band that starts a
            // little before its block would give a huge difference instead of a small one. Up to
            // 199 samples either way are accepted.
            QVERIFY(std::llabs(shown[i].from - int64_t(syncs[i])) < 200);
            QCOMPARE(f.results->RowOfPlace(shown[i].place), int(i));
        }
        // Before a row is chosen, the map shows the whole recording.
        QCOMPARE(f.tapeMap->ViewLength(), double(f.Samples().SampleCount));

        // Choosing a row zooms the map to that block, close enough to see the pulses.
        f.tableResults->selectRow(1);
        QVERIFY(f.tapeMap->ViewStart() <= shown[1].from);
        QVERIFY(f.tapeMap->ViewStart() + f.tapeMap->ViewLength() > shown[1].from);
        // Samples per pixel: a map 800 pixels wide may show at most 2400 samples.
        QVERIFY(f.tapeMap->ViewLength() / f.tapeMap->width() <= 3.0);
        // A click on a band in the whole-tape view selects its row.
        f.tapeMap->ShowAll();
        // The middle of the band as a share of the view, scaled to pixels. A band from 1000 to
        // 3000 in a view of 10000 samples on 500 pixels gives 2000 / 10000 * 500 = 100. This needs
        // a view that starts at 0, hence ShowAll() before it.
        const int x =
            int((shown[0].from + shown[0].to) / 2.0 / f.tapeMap->ViewLength() * f.tapeMap->width());
        QTest::mouseClick(f.tapeMap, Qt::LeftButton, {}, QPoint(x, 20));
        QCOMPARE(f.tableResults->currentIndex().row(), 0);

        // Double-click: a saved program opens its folder, a failed block nothing.
        for (int row : {1, 0}) {
            // The view gives an item's rectangle in the coordinates of its viewport, so the clicks
            // have to go to the viewport and not to the table.
            const QPoint at = f.tableResults->visualRect(f.results->index(row, 1)).center();
            QTest::mouseClick(f.tableResults->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(f.tableResults->viewport(), Qt::LeftButton, {}, at);
        }
        // The failed row was double-clicked first. One entry in the list therefore shows both that
        // it opened nothing and that the saved row opened its folder once.
        QCOMPARE(opened, QStringList{Q(dir.path())});
    }

    void dropLoads() {
        TempDir dir;
        WriteWav(dir / "dropped.wav", SyntheticRecording(20));
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        QVERIFY(f.acceptDrops());

        const auto mime = [](const QList<QUrl>& urls) {
            auto* m = new QMimeData;
            m->setUrls(urls);
            return m;
        };
        const QUrl file = QUrl::fromLocalFile(Q(dir / "dropped.wav"));
        struct Case {
            const char* what;
            QMimeData* data;
            bool accepted;
        } cases[] = {
            {"one local file", mime({file}), true},
            // Several files are loaded together (see merge_test); one named twice is one.
            {"the same file twice", mime({file, file}), true},
            {"a web address", mime({QUrl("https://example.org/a.wav")}), false},
            {"text", new QMimeData, false},
        };
        // The path of a real file, but as plain text: without a URL in the data it must not count
        // as a file.
        cases[3].data->setText(Q(dir / "dropped.wav"));
        for (const Case& c : cases) {
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, c.data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(&f, &enter);
            QVERIFY2(enter.isAccepted() == c.accepted, c.what);
            // Sent even when the enter event was refused, which a desktop would not do, so the
            // drop handler has to refuse the data itself.
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, c.data, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(&f, &drop);
            if (c.accepted) {
                QCOMPARE(f.lblStatus->text(), "File betöltve: " + Q(dir / "dropped.wav"));
                QCOMPARE(f.OpenDialog1.FileName, Q(dir / "dropped.wav"));
                QVERIFY(f.Button1->isEnabled());
                // Overwritten so that the next accepted case has to set the status anew, and a
                // refused case can show that it left the line alone. For this the accepted cases
                // stand first in the list.
                f.lblStatus->setText("-");
            } else {
                QCOMPARE(f.lblStatus->text(), QString("-"));
            }
            delete c.data;
        }
        QVERIFY(dialogs.openRequests.empty());

        // Dropped on a field or the log, the file is loaded and no text is inserted.
        for (QWidget* target : {static_cast<QWidget*>(f.editNoiseMaxLen), f.memoLog->viewport()}) {
            QMimeData data;
            data.setUrls({file});
            data.setText(Q(dir / "dropped.wav"));
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            QCOMPARE(f.lblStatus->text(), "File betöltve: " + Q(dir / "dropped.wav"));
            f.lblStatus->setText("-");
        }
        QCOMPARE(f.editNoiseMaxLen->text(), QString("5"));
        QVERIFY(f.memoLog->toPlainText().isEmpty());

        // During a run a drop is refused and loads nothing.
        bool acceptedDuringRun = true;
        // Called from within the run at its first status text, when the window is busy but still
        // receives events.
        f.onFirstStatus = [&] {
            QMimeData data;
            data.setUrls({file});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(&f, &enter);
            acceptedDuringRun = enter.isAccepted();
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&f, &drop);
        };
        f.Button1->click();
        QVERIFY(!acceptedDuringRun);
        QCOMPARE(f.lblStatus->text(), QString("Kész!"));
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");  // after the program name; FILE for the file
        QTest::addColumn<int>("exitCode");           // -1: the window starts
        QTest::addColumn<bool>("loads");
        QTest::newRow("no file") << QStringList{} << -1 << false;
        QTest::newRow("a file") << QStringList{"FILE"} << -1 << true;
        QTest::newRow("help") << QStringList{"--help"} << 0 << false;
        QTest::newRow("two files") << QStringList{"FILE", "FILE"} << 2 << false;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << false;
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(bool, loads);
        TempDir dir;
        WriteWav(dir / "side1.wav", SyntheticRecording(20));
        // The real path is known only here, so the rows carry a placeholder; it is replaced in
        // each argument that contains it.
        arguments.replaceInStrings("FILE", Q(dir / "side1.wav"));
        arguments.prepend("zantor");

        const auto start = zantor::app::ParseArguments(arguments);
        // No exit code means that the window should start; -1 stands for that in the rows.
        QCOMPARE(start.exitCode.value_or(-1), exitCode);
        // With an exit code the program ends before a window is made, so there is nothing more to
        // check.
        if (start.exitCode) return;
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        f.show();
        zantor::app::LoadAtStart(f, start.file);
        QCOMPARE(f.lblStatus->text(), QString("Wav file nincs betöltve"));  // once shown
        if (loads) {
            // The load is put off until the event loop runs, so that the window appears first. The
            // line above sees the start text for that reason, and this one has to poll.
            QTRY_COMPARE(f.lblStatus->text(), "File betöltve: " + Q(dir / "side1.wav"));
            QVERIFY(f.Button1->isEnabled());
            QCOMPARE(f.tapeMap->Overview().SampleCount(), int64_t(f.Samples().SampleCount));
        } else {
            // Gives a load that was put off the time to happen, as its absence could not be seen
            // at once.
            QTest::qWait(50);
            QCOMPARE(f.lblStatus->text(), QString("Wav file nincs betöltve"));
        }
        QVERIFY(dialogs.openRequests.empty());
    }

    // The dialog starts in the folder of the last file loaded, also after a restart.
    void openDialogStartsInLastFolder() {
        TempDir dir, config;
        // Sends the user's settings to a temporary folder, so the test starts with no folder
        // remembered and leaves the real settings alone. It has to come before the first window,
        // since settings objects that already exist keep their path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(config.path()));
        fs::create_directory(dir / "tapes");
        WriteWav(dir / "tapes" / "a.wav", SyntheticRecording(20));
        {
            FakeDialogs dialogs;
            TForm1 f(dialogs);
            // Cancelled on purpose: only what the window asked for is of interest.
            dialogs.openAnswers.push_back(QString());
            f.Button2->click();
            QCOMPARE(dialogs.openRequests.back().directory, QString());
            Load(f, dialogs, Q(dir / "tapes" / "a.wav"));
            // While a file is remembered the dialog opens on it.
            dialogs.openAnswers.push_back(QString());
            f.Button2->click();
            QCOMPARE(dialogs.openRequests.back().fileName, Q(dir / "tapes" / "a.wav"));
        }
        // The first window is gone with its block, as after a restart. The new one knows no file,
        // so the folder it asks for can only come from the stored settings.
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        dialogs.openAnswers.push_back(QString());
        f.Button2->click();
        QCOMPARE(dialogs.openRequests.back().fileName, QString());
        QCOMPARE(dialogs.openRequests.back().directory, Q(dir / "tapes"));
    }

    void aboutOpensOverTheWindow() {
        FakeDialogs dialogs;
        TForm1 f(dialogs);
        TForm2 about;
        f.SetAboutBox(&about);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The second place shows that the box is positioned anew on each opening; one that stayed
        // where it first appeared would fail there.
        for (const QPoint& pos : {QPoint(40, 30), QPoint(300, 120)}) {
            f.move(pos);
            QRect shownAt;
            // The box is modal, so the click on About returns only when it has closed. The timer
            // fires inside its loop, notes where it stands and closes it.
            QTimer::singleShot(0, &about, [&] {
                shownAt = about.frameGeometry();
                about.Button1->click();
            });
            f.Button3->click();
            QVERIFY(f.frameGeometry().contains(shownAt));
            // Centred, give or take a frame the platform adds on showing.
            QVERIFY2((shownAt.center() - f.frameGeometry().center()).manhattanLength() <= 8,
                     qPrintable(QString("%1,%2 %3x%4 in %5,%6 %7x%8")
                                    .arg(shownAt.x())
                                    .arg(shownAt.y())
                                    .arg(shownAt.width())
                                    .arg(shownAt.height())
                                    .arg(f.frameGeometry().x())
                                    .arg(f.frameGeometry().y())
                                    .arg(f.frameGeometry().width())
                                    .arg(f.frameGeometry().height())));
        }
    }

    void loadAndConvertDisabledDuringRun() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(100));
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));
        // Each flag starts as the opposite of what is expected, so a hook that is not called fails
        // the test.
        bool loadEnabled = true, convertEnabled = true, aboutEnabled = false, running = false;
        const uint32_t count = f.Samples().SampleCount;
        f.onFirstStatus = [&] {
            loadEnabled = f.Button2->isEnabled();
            convertEnabled = f.Button1->isEnabled();
            aboutEnabled = f.Button3->isEnabled();
            running = f.IsRunning();
            // Even called directly, neither starts.
            dialogs.openAnswers.push_back(Q(dir / "other.wav"));
            // An answer is waiting, so a load that did start would take it; the single request
            // counted below, from the first Load(), shows that none did.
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
        // A second run would report its first stage again, so the text must occur once.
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
            // Fires when the run next handles events, so About is clicked from within the run. The
            // modal loop of the box then sits on top of the run's own calls, which cannot go on
            // until it ends.
            QTimer::singleShot(0, &f, [&] {
                atOpen = f.texts.size();
                statusAtOpen = f.lblStatus->text();
                // Set before the click, because the click does not return until this timer has
                // closed the box.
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
        // No status text in the 200 ms the box was open: the run stood still. The check that more
        // texts follow shows that it then went on to its end.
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
                // Noted right after close(): the texts reported later prove that the run went on
                // to its end in spite of the request.
                closedAt = f.texts.size();
            });
        };
        // The whole program: the run starts from the event loop, and the loop must end
        // by itself once the window has closed.
        QTimer::singleShot(0, &f, [&] { f.Button1->click(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the loop does not end by itself, this ends it after two minutes with 2, and the exit
        // code check fails instead of the test hanging.
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        watchdog.start(120000);
        const int exitCode = QApplication::exec();

        QCOMPARE(exitCode, 0);
        QVERIFY(closedAt >= 1);
        QVERIFY(f.texts.size() > closedAt);
        // The visibility noted during the run: a window hidden at the moment of close() would
        // leave a false among these values.
        for (bool v : f.visible) QVERIFY(v);  // the window stayed while the run went on
        QCOMPARE(f.texts.back(), std::string("Kész!"));
        QVERIFY(!f.isVisible());
        QVERIFY(fs::exists(dir / "reclog"));
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
