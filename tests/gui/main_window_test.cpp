// The main window: its start state, Load, Convert and what happens around a run.

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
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
#include "app/tape_strip.h"
#include "core/win1250.h"
#include "gui_support.h"
#include "support/small_disk.h"
#include "support/wav_builder.h"
#include "ui/about_box.h"
#include "ui/label.h"

using namespace gui_test;
namespace fs = std::filesystem;
using zantor::app::ResultsModel;
using zantor::test::TempDir;

namespace {

// Finds the caption through Qt's buddy link rather than by position or text, looking among the
// labels under the field's parent. Gives null when no label names the field as its buddy. layout
// and languageSwitch use the result unchecked, so a field without a linked caption would crash
// them instead of failing a check.
QLabel* EditLabel(QLineEdit* edit) {
    for (QLabel* label : edit->parentWidget()->findChildren<QLabel*>()) {
        if (label->buddy() == edit) return label;
    }
    return nullptr;
}

// One expert setting as the window should show it. The edit pointer belongs to the window that
// Fields was given, so a row must not outlive that window.
struct FieldRow {
    QLineEdit* edit;
    const char* caption;
    const char* text;
    QPoint cell;  // column, row of the two-column grid in the group box
};

// Looks each field up by the settings member it edits, so two fields wired to each other's setting
// show up as a wrong caption or default. The texts are the default values: startState compares
// them and the Hungarian captions, while layout uses only the edit pointers.
std::vector<FieldRow> Fields(MainWindow& f) {
    return {
        {f.settingsPanel->Edit(&zantor::RecognitionSettings::MostPossibleLoHiLen),
         "Legvalószínűbb lo/hi távolság",
         "25",
         {0, 0}},
        {f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxLen),
         "Zaj mintahossz max",
         "5",
         {0, 1}},
        {f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxDiff),
         "Zaj amplitúdó különbség max.",
         "4",
         {1, 1}},
        {f.settingsPanel->Edit(&zantor::RecognitionSettings::MinLoHi),
         "Min. lo/hi távolság",
         "7",
         {0, 2}},
        {f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxLoHi),
         "Max lo/hi távolság",
         "90",
         {1, 2}},
        {f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxPrgSize),
         "Max. program méret",
         "49152",
         {0, 3}},
    };
}

// A widget's own geometry is relative to its parent. Mapping the corner into the window gives
// rectangles that can be compared between widgets nested in different parents.
QRect InWindow(QWidget* w, MainWindow& f) { return QRect(w->mapTo(&f, QPoint(0, 0)), w->size()); }

// Every control whose text must show whole, with its text for messages.
std::vector<std::pair<QWidget*, QString>> TextControls(MainWindow& f) {
    // isVisibleTo asks whether a control would show with the window, so folded-away settings and
    // the page not in front are left out. Labels and buttons without text are skipped, as there is
    // nothing to cut. A field is listed even when empty, under its object name, because its
    // content may be just a number.
    std::vector<std::pair<QWidget*, QString>> controls;
    for (QLabel* l : f.findChildren<QLabel*>()) {
        if (l->isVisibleTo(&f) && !l->text().isEmpty()) controls.push_back({l, l->text()});
    }
    for (QAbstractButton* b : f.findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(&f) && !b->text().isEmpty()) controls.push_back({b, b->text()});
    }
    for (QLineEdit* e : f.findChildren<QLineEdit*>()) {
        if (e->isVisibleTo(&f)) controls.push_back({e, e->objectName()});
    }
    return controls;
}

// Each control gets at least what it asks for, lies inside the window and overlaps no
// other control.
void CheckNothingCut(MainWindow& f) {
    // The checks here leave only this helper when they fail, not the test that called it. A caller
    // that goes on to do more can ask QTest::currentTestFailed() afterwards, as
    // minimumSizeCutsNothing does.
    const auto controls = TextControls(f);
    for (const auto& [w, text] : controls) {
        // A line edit's sizeHint has room for a good many characters, more than a short number
        // needs, so a field is held to its minimum hint. Labels and buttons must have their full
        // hint.
        QSize need = qobject_cast<QLineEdit*>(w) ? w->minimumSizeHint() : w->sizeHint();
        // A wrapped text needs its lines' height at the width it got.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
            // Width 0 lets the width check pass by itself, because a wrapped label may be narrower
            // than its text on one line. Only the height for the width it got counts.
            need = QSize(0, label->heightForWidth(label->width()));
        }
        QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                 qPrintable(QString("%1: %2x%3 < %4x%5")
                                .arg(text)
                                .arg(w->width())
                                .arg(w->height())
                                .arg(need.width())
                                .arg(need.height())));
        QVERIFY2(f.rect().contains(InWindow(w, f)), qPrintable(text));
    }
    // The inner loop starts at i + 1, so each pair is compared once and no control with itself.
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i].first;
            QWidget* b = controls[j].first;
            // A control lying inside another necessarily overlaps it, which is no layout fault.
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            QVERIFY2(!InWindow(a, f).intersects(InWindow(b, f)),
                     qPrintable(controls[i].second + " / " + controls[j].second));
        }
    }
    // The result panes scroll; each keeps the least room it asks for.
    for (QWidget* area : std::initializer_list<QWidget*>{
             f.resultsView->tapeMap, f.resultsView->table, f.resultsView->tabs}) {
        if (!area->isVisibleTo(&f)) continue;  // before a load: the empty page
        // An explicit minimum wins. minimumWidth() and minimumHeight() are 0 when none was set,
        // and then the widget's own minimum hint is used, separately for width and height.
        const QSize least(
            area->minimumWidth() ? area->minimumWidth() : area->minimumSizeHint().width(),
            area->minimumHeight() ? area->minimumHeight() : area->minimumSizeHint().height());
        QVERIFY2(area->width() >= least.width() && area->height() >= least.height(),
                 qPrintable(area->objectName()));
        QVERIFY2(f.rect().contains(InWindow(area, f)), qPrintable(area->objectName()));
    }
}

// Compares field by field. A setting added to the structure has to be added here too, or a
// difference in it goes unnoticed by the tests that expect the defaults.
bool SameSettings(const zantor::RecognitionSettings& a, const zantor::RecognitionSettings& b) {
    return a.MostPossibleLoHiLen == b.MostPossibleLoHiLen && a.NoiseMaxLen == b.NoiseMaxLen &&
           a.NoiseMaxDiff == b.NoiseMaxDiff && a.MinLoHi == b.MinLoHi && a.MaxLoHi == b.MaxLoHi &&
           a.MaxPrgSize == b.MaxPrgSize;
}

}  // namespace

// Drives a real window with its dialogs replaced: a test queues the answers first, then clicks,
// and afterwards reads the requests, messages and errors the fake kept. Loads and runs go on while
// the event loop turns, so the helpers wait until the window is idle before results are read. To
// act in the middle of a run, a test uses ObservedForm, whose onFirstStatus is called from inside
// the first status text. The tests share one process, so the font, current folder and environment
// they change must be put back.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void startState() {
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        QCOMPARE(f.windowTitle(), QString("Zantor"));
        QCOMPARE(f.objectName(), QString("mainWindow"));
        QCOMPARE(f.statusLabel->text(), kNothingLoaded);
        // The ampersand in a text marks its access key, so these comparisons fix the keys as well
        // as the words.
        const std::pair<QAction*, const char*> actions[] = {
            {f.openAction, "&Megnyitás…"},
            {f.mergeAction, "Fe&lvételek összefésülése…"},
            {f.convertAction, "&Konvertálás"},
            {f.cancelAction, "Mé&gse"},
            {f.settingsAction, "&Speciális beállítások"},
            {f.aboutAction, "&Névjegy"}};
        for (const auto& [action, text] : actions) {
            QCOMPARE(action->text(), QString(text));
            // Each on the toolbar too.
            QVERIFY2(f.toolBar->actions().contains(action), text);
        }
        // The buttons show these actions, so enabling or disabling the action does the same to the
        // button. Other tests rely on it when they trigger one and look at the other.
        QCOMPARE(f.loadButton->defaultAction(), f.openAction);
        QCOMPARE(f.convertButton->defaultAction(), f.convertAction);
        QVERIFY(!f.convertButton->isEnabled());
        QVERIFY(!f.cancelButton->isEnabled());
        QVERIFY(f.loadButton->isEnabled());
        QVERIFY(f.aboutButton->isEnabled());
        // Before a load the window says what to do.
        QCOMPARE(f.pages->currentWidget(), f.emptyPage);
        QCOMPARE(f.hintLabel->text(),
                 QString("Húzz ide egy kazettáról készült hangfelvételt,\nvagy nyisd meg."));
        QVERIFY(f.acceptedFilesLabel->text().contains("MP3"));
        // The expert settings are folded away, with their defaults.
        QVERIFY(!f.settingsPanel->advancedBox->isVisibleTo(&f));
        QVERIFY(!f.settingsAction->isChecked());
        for (const FieldRow& row : Fields(f)) {
            QCOMPARE(row.edit->text(), QString(row.text));
            QLabel* label = EditLabel(row.edit);
            QVERIFY2(label, row.caption);
            QCOMPARE(label->text(), QString(row.caption));
        }
        QCOMPARE(f.settingsPanel->noiseTolerantCheck->text(), QString("Zajtűrő dekódolás"));
        QVERIFY(f.settingsPanel->noiseTolerantCheck->isChecked());
        // No load has happened, so there are no samples, and the settings equal a freshly built
        // structure.
        QCOMPARE(f.Samples().SampleCount, 0u);
        QVERIFY(SameSettings(f.Settings(), zantor::RecognitionSettings{}));
        QCOMPARE(f.resultsView->results->rowCount(), 0);
        QVERIFY(f.resultsView->summaryLabel->text().isEmpty());
        QVERIFY(f.resultsView->logPane->toPlainText().isEmpty());
        QVERIFY(f.resultsView->logPane->isReadOnly());

        // Disabled Convert does nothing, even when called.
        f.convertAction->trigger();
        f.Convert();
        QCOMPARE(f.statusLabel->text(), kNothingLoaded);
        QVERIFY(dialogs.errors.isEmpty());
    }

    void objectNames() {
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        // findChild gives the first child with the name, so comparing it with the known pointer
        // shows both that the name is set and that no widget found earlier carries the same one.
        const std::vector<std::pair<QWidget*, const char*>> named = {
            {f.convertButton, "convertButton"},
            {f.loadButton, "loadButton"},
            {f.aboutButton, "aboutButton"},
            {f.statusLabel, "statusLabel"},
            {f.hintLabel, "hintLabel"},
            {f.acceptedFilesLabel, "acceptedFilesLabel"},
            {f.settingsPanel, "settingsPanel"},
            {f.settingsPanel->Edit(&zantor::RecognitionSettings::MostPossibleLoHiLen),
             "mostPossibleLoHiLenEdit"},
            {f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxLen), "noiseMaxLenEdit"},
            {f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxDiff), "noiseMaxDiffEdit"},
            {f.settingsPanel->Edit(&zantor::RecognitionSettings::MinLoHi), "minLoHiEdit"},
            {f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxLoHi), "maxLoHiEdit"},
            {f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxPrgSize), "maxPrgSizeEdit"},
        };
        for (const auto& [widget, name] : named) {
            QCOMPARE(f.findChild<QWidget*>(name), widget);
        }
    }

    // Menu, toolbar, the settings in sight, the status line, then the tape and the results.
    void layout() {
        TempDir dir;
        WriteWav(dir / "side1.wav", SavedAndFailedRecording());
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Shortens the many comparisons below, all of which need window coordinates because the
        // widgets have different parents.
        const auto at = [&](QWidget* w) { return InWindow(w, f); };
        // bottom() is the last row of pixels inside a rectangle, so strictly less still lets two
        // widgets touch: one ending at 29 and one starting at 30 pass.
        QVERIFY(at(f.menuBar).bottom() < at(f.toolBar).top());
        QVERIFY(at(f.toolBar).bottom() < at(f.settingsPanel).top());
        QVERIFY(at(f.settingsPanel).bottom() < at(f.statusLabel).top());
        QVERIFY(at(f.statusLabel).bottom() < at(f.pages).top());
        // The noise-tolerant and channel choices stay in sight, the six numbers do not.
        for (QWidget* w : {static_cast<QWidget*>(f.settingsPanel->noiseTolerantCheck),
                           static_cast<QWidget*>(f.settingsPanel->channelCombo),
                           static_cast<QWidget*>(f.settingsPanel->mergeCheck)}) {
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        }
        for (const FieldRow& row : Fields(f)) QVERIFY(!row.edit->isVisible());

        // Unfolded, the six fields stand in two rows of three, each caption left of its
        // field; Alapértékek sets them back.
        const int pagesTop = at(f.pages).top();
        // Unfolded through the action here and folded again through the toggle further down. Each
        // time the other of the two is checked, so both must follow the same state.
        f.settingsAction->trigger();
        QVERIFY(f.settingsPanel->advancedBox->isVisible());
        QVERIFY(f.settingsPanel->advancedToggle->isChecked());
        // The page area moves when the layout is redone, which can come later through the event
        // loop, so the check is repeated until it holds.
        QTRY_VERIFY(at(f.pages).top() > pagesTop);
        for (const FieldRow& row : Fields(f)) {
            QVERIFY(row.edit->isVisible());
            QVERIFY(EditLabel(row.edit)->geometry().right() < row.edit->x());
            // The same value goes into all six fields. Reading 1 back for the program size shows
            // that ReadSettings takes what stands in the fields now, and the defaults button then
            // has six changed values to restore.
            row.edit->setText("1");
        }
        QCOMPARE(f.settingsPanel->ReadSettings().MaxPrgSize, 1);
        f.settingsPanel->defaultsButton->click();
        QVERIFY(SameSettings(f.settingsPanel->ReadSettings(), zantor::RecognitionSettings{}));
        f.settingsPanel->advancedToggle->click();
        QVERIFY(!f.settingsPanel->advancedBox->isVisible());
        QVERIFY(!f.settingsAction->isChecked());

        // The status line shows a long run text whole.
        const int startHint = f.statusLabel->sizeHint().width();
        f.ShowRunStatus(
            "Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. 5. menet");
        QVERIFY(f.statusLabel->sizeHint().width() > startHint);
        QVERIFY(f.statusLabel->width() >= f.statusLabel->sizeHint().width());

        // Loaded: the whole-tape strip over the detail map, the table under them and the
        // block's tabs beside the table; the title names the recording.
        Load(f, dialogs, Q(dir / "side1.wav"));
        QCOMPARE(f.windowTitle(), QString("side1.wav – Zantor"));
        QCOMPARE(f.pages->currentWidget(), static_cast<QWidget*>(f.resultsView));
        QVERIFY(at(f.resultsView->tapeStrip).bottom() < at(f.resultsView->tapeMap).top());
        QVERIFY(at(f.resultsView->tapeMap).bottom() < at(f.resultsView->table).top());
        QVERIFY(at(f.resultsView->summaryLabel).bottom() <= at(f.resultsView->table).top());
        QVERIFY(at(f.resultsView->table).right() < at(f.resultsView->tabs).left());
        // The log tab's index is fixed here because languageSwitch reads the tab's title by the
        // same index 2.
        QCOMPARE(f.resultsView->tabs->indexOf(f.resultsView->logPane), 2);
        QCOMPARE(f.resultsView->tabs->tabText(2), QString("Napló"));

        // A larger window gives the room to the tape and the results; the controls keep
        // their size.
        const QSize check = f.settingsPanel->noiseTolerantCheck->size();
        const int panelHeight = f.settingsPanel->height();
        const int mapHeight = f.resultsView->tapeMap->height(),
                  tableWidth = f.resultsView->table->width();
        f.resize(f.width() + 300, f.height() + 200);
        QTRY_VERIFY(f.resultsView->tapeMap->height() > mapHeight);
        QVERIFY(f.resultsView->table->width() > tableWidth);
        QCOMPARE(f.settingsPanel->noiseTolerantCheck->size(), check);
        QCOMPARE(f.settingsPanel->height(), panelHeight);
    }

    // At its minimum size nothing is cut or hidden, whatever the desktop's font, with the
    // expert settings folded or not.
    void minimumSizeCutsNothing_data() {
        // A point size of 0 stands for leaving the application's font alone. The expert settings
        // are the larger layout, so both other font sizes are tried with them unfolded.
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<bool>("advanced");
        QTest::newRow("desktop font") << 0 << false;
        QTest::newRow("desktop font, expert settings") << 0 << true;
        QTest::newRow("8 points") << 8 << true;
        QTest::newRow("14 points") << 14 << true;
    }
    void minimumSizeCutsNothing() {
        QFETCH(int, pointSize);
        QFETCH(bool, advanced);
        // The font belongs to the whole application, so it is saved here and set back at the end.
        // The window lives in an inner block and is gone before the font changes back.
        const QFont appFont = QApplication::font();
        if (pointSize) {
            QFont font = appFont;
            font.setPointSize(pointSize);
            QApplication::setFont(font);
        }
        {
            FakeDialogs dialogs;
            MainWindow f(dialogs);
            f.settingsPanel->ShowAdvanced(advanced);
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            // Makes sure the window really took the font of this row. Otherwise the size checks
            // would repeat the same case under another name.
            QCOMPARE(f.font().pointSize(), QApplication::font().pointSize());
            f.resize(1, 1);  // as small as it lets itself be made
            // The request for 1 by 1 is held back by the window's minimum size, so the size it
            // ends with has to be the layout's own minimum hint.
            QTRY_COMPARE(f.size(), f.minimumSizeHint());
            CheckNothingCut(f);
            // A failed check in the helper returned only from the helper. Stopping here keeps the
            // first failure from being followed by others with the same cause.
            if (QTest::currentTestFailed()) return;
            // No toolbar button goes into the toolbar's overflow.
            for (QAction* a : f.toolBar->actions()) {
                // Separators carry no text or button. A button for which the bar has no room is
                // hidden by Qt behind the extension arrow, so being visible and inside the bar's
                // rectangle shows that it fitted.
                if (a->isSeparator()) continue;
                QWidget* button = f.toolBar->widgetForAction(a);
                QVERIFY2(button && button->isVisible(), qPrintable(a->text()));
                QVERIFY2(f.toolBar->rect().contains(button->geometry()), qPrintable(a->text()));
            }

            // The longest run text still fits; a long path is shortened in the middle and
            // shown whole in the tool tip, without widening the window.
            f.ShowRunStatus(
                "Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. 5. menet");
            QVERIFY(f.statusLabel->width() >= f.statusLabel->sizeHint().width());
            const QString longPath =
                "Betöltve: /" + QString("nagyon-hosszú-mappa/").repeated(12) + "side1.wav";
            f.statusLabel->setText(longPath);
            // Lets the layout answer the new text before the size is compared. Without it the
            // window would still have its old size and the comparison would prove nothing.
            QCoreApplication::processEvents();
            QCOMPARE(f.size(), f.minimumSizeHint());
            auto* status = qobject_cast<zantor::ui::StatusLabel*>(f.statusLabel);
            QVERIFY(status);
            QVERIFY(status->IsElided());
            // The path has 240 characters of folder names, far more than fits. Shortening must
            // affect the drawing alone: text() still returns the whole string, which other tests
            // compare.
            QCOMPARE(f.statusLabel->text(), longPath);
        }
        QApplication::setFont(appFont);
    }

    // After a run at the minimum size, the columns a collector reads first (time, name,
    // outcome, file) are in sight whole, the tape map and the results beside them too.
    void minimumSizeShowsWhatWasSaved() {
        TempDir dir;
        WriteWav(dir / "side1.wav", SavedAndFailedRecording());
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        Load(f, dialogs, Q(dir / "side1.wav"));
        ClickAndWait(f, f.convertButton);
        f.resize(1, 1);  // as small as it lets itself be made
        // The minimum is asked for again after the run, since the filled table and its columns may
        // need another size than the empty window did.
        QTRY_COMPARE(f.width(), f.minimumSizeHint().width());
        QCoreApplication::processEvents();
        CheckNothingCut(f);
        QTableView* table = f.resultsView->table;
        // The viewport is the part of the table that shows cells, without headers or scroll bar,
        // and column positions are counted from its left edge.
        const int visible = table->viewport()->width();
        for (int column : {int(ResultsModel::Time), int(ResultsModel::Name),
                           int(ResultsModel::Outcome), int(ResultsModel::File)}) {
            // A column scrolled out to the left has a negative position, and one cut on the right
            // ends beyond the viewport. A column at 200 that is 90 wide ends at 290 and needs a
            // viewport at least that wide.
            const int right = table->columnViewportPosition(column) + table->columnWidth(column);
            QVERIFY2(
                table->columnViewportPosition(column) >= 0 && right <= visible,
                qPrintable(
                    QString("column %1 ends at %2 of %3").arg(column).arg(right).arg(visible)));
            // Its header and every cell whole: no text elided.
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QString text = table->model()->index(row, column).data().toString();
                // Six pixels are added to the text's width for the cell's margins: a text 80 wide
                // needs a column of at least 86, or the table would shorten it with dots.
                QVERIFY2(
                    table->fontMetrics().horizontalAdvance(text) + 6 <= table->columnWidth(column),
                    qPrintable(text));
            }
        }
    }

    void tabOrder() {
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        // The walk below skips what is not visible, so the hidden parts are brought up by hand:
        // the expert fields, the results page and the folder line. No recording is needed for
        // that.
        f.settingsPanel->ShowAdvanced(true);
        f.pages->setCurrentWidget(f.resultsView);
        f.resultsView->folderLabel->show();
        f.resultsView->folderButton->show();
        // The settings in reading order, then the results: the table, then the tabs.
        const std::vector<QWidget*> expected = {
            f.settingsPanel->noiseTolerantCheck,
            f.settingsPanel->channelCombo,
            f.settingsPanel->mergeCheck,
            f.settingsPanel->advancedToggle,
            f.settingsPanel->Edit(&zantor::RecognitionSettings::MostPossibleLoHiLen),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxLen),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxDiff),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::MinLoHi),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxLoHi),
            f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxPrgSize),
            f.settingsPanel->defaultsButton,
            f.resultsView->folderButton,
            f.resultsView->table,
            f.resultsView->innerHeadersCheck,
            f.resultsView->tabs};
        std::vector<QWidget*> chain;
        // Qt's focus chain is a ring through the window's widgets. The walk starts at the first
        // setting and ends when it comes round again; the limit of 80 collected widgets is a
        // second way out.
        QWidget* w = f.settingsPanel->noiseTolerantCheck;
        do {
            // Bitwise and binds tighter than logical and, so this first tests the tab bit of the
            // policy and then the visibility. Widgets that take focus by mouse alone are passed
            // over.
            if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(&f)) chain.push_back(w);
            w = w->nextInFocusChain();
        } while (w != f.settingsPanel->noiseTolerantCheck && chain.size() < 80);
        // In that order, whatever else (the tab bar, a pane's buttons) comes between.
        size_t next = 0;
        // next moves on when the expected widget, or one inside it, turns up. Widgets in between
        // are ignored, but one that comes too early is not remembered: next then stays on it, and
        // the final comparison with the 15 expected widgets fails. The ancestor test is for
        // compound widgets such as the tabs, where an inner part takes the focus.
        for (QWidget* c : chain) {
            if (next < expected.size() && (c == expected[next] || expected[next]->isAncestorOf(c)))
                ++next;
        }
        QCOMPARE(next, expected.size());
    }

    void accessKeys() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(40));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        f.show();
        // Key presses reach a window's shortcuts only while it is the active window, so the test
        // waits for that before it sends any.
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));

        QTest::keyClick(&f, Qt::Key_F5);  // Convert is disabled: nothing
        // Nothing is expected to happen, so there is no state to wait for. The pause gives a run
        // started by mistake time to change the status or to create its log.
        QTest::qWait(200);
        QCOMPARE(f.statusLabel->text(), kNothingLoaded);
        QVERIFY(!fs::exists(dir / "reclog"));

        // The answer must be in the queue before the key is sent, because the shortcut opens the
        // dialog.
        dialogs.openAnswers.push_back(Q(dir / "rec.wav"));
        QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(dialogs.openRequests.size(), size_t{1});
        // Convert becomes enabled when the load is over. F5 sent earlier would meet a disabled
        // action and do nothing.
        QTRY_VERIFY(f.convertButton->isEnabled());

        QTest::keyClick(&f, Qt::Key_F5);
        QTRY_COMPARE(f.statusLabel->text(), DoneText(f));
        // The log is named after the recording without its ending, with "log" added: rec.wav gives
        // reclog in the same folder.
        QVERIFY(fs::exists(dir / "reclog"));
    }

    // The window's language: Hungarian, or English through its translation; every text
    // switches at once (the menus, the status line, the table, the settings, the tabs),
    // the choice is kept for the next start, and back to Hungarian restores each word.
    void languageSwitch() {
        TempDir dir;
        WriteWav(dir / "side1.wav", SavedAndFailedRecording());
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        Load(f, dialogs, Q(dir / "side1.wav"));
        ClickAndWait(f, f.convertButton);
        // Row 1 is the failed block GAME. Its detail text has the sentences that need translating,
        // including where the read stopped.
        f.resultsView->table->selectRow(1);
        QCOMPARE(f.CurrentLanguage(), zantor::Language::Hungarian);
        const auto header = [&](int column) {
            return f.resultsView->table->model()->headerData(column, Qt::Horizontal).toString();
        };
        // One text from each part of the window that has to switch. The same set is taken three
        // times, in Hungarian, in English and in Hungarian again, so first and last can be
        // compared word by word.
        struct Seen {
            QString open, status, time, caption, log, tip, detail, hint;
        };
        const auto seen = [&] {
            return Seen{
                f.openAction->text(),
                f.statusLabel->text(),
                header(ResultsModel::Time),
                EditLabel(f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxLen))->text(),
                f.resultsView->tabs->tabText(2),
                f.resultsView->tapeMap->ToolTipAt(QPoint(1, 5)),
                f.resultsView->detailPane->toPlainText(),
                f.hintLabel->text()};
        };
        f.resultsView->tapeMap->ShowAll();  // the leading silence at the left edge
        const Seen hu = seen();
        f.englishAction->trigger();
        QCOMPARE(f.CurrentLanguage(), zantor::Language::English);
        QVERIFY(f.englishAction->isChecked());
        f.resultsView->tapeMap->ShowAll();
        const Seen en = seen();
        QCOMPARE(en.open, QString("&Open…"));
        QCOMPARE(en.time, QString("Time"));
        QCOMPARE(en.caption, QString("Noise length max"));
        QCOMPARE(en.log, QString("Log"));
        QCOMPARE(en.hint, QString("Drop a recording of a cassette here,\nor open one."));
        QVERIFY2(en.tip.startsWith("Wheel: zoom"), qPrintable(en.tip));
        // The chosen block stays chosen, told in English.
        QVERIFY2(en.detail.startsWith("Block: GAME\n"), qPrintable(en.detail));
        QVERIFY2(en.detail.contains("\nStopped at "), qPrintable(en.detail));
        // Reads the stored choice from outside the window, under the same organisation and
        // application name, and then through StartLanguage, which the next start would ask.
        QCOMPARE(QSettings("Zantor", "zantor").value("language").toString(), QString("en"));
        QCOMPARE(zantor::app::StartLanguage(), zantor::Language::English);

        f.hungarianAction->trigger();
        f.resultsView->tapeMap->ShowAll();
        const Seen back = seen();
        QCOMPARE(back.open, hu.open);
        QCOMPARE(back.time, hu.time);
        QCOMPARE(back.caption, hu.caption);
        QCOMPARE(back.log, hu.log);
        QCOMPARE(back.tip, hu.tip);
        QCOMPARE(back.detail, hu.detail);
        QCOMPARE(back.hint, hu.hint);
        QCOMPARE(QSettings("Zantor", "zantor").value("language").toString(), QString("hu"));
        QCOMPARE(zantor::app::StartLanguage(), zantor::Language::Hungarian);

        // Before a choice, the system's language decides: English unless it is Hungarian.
        QSettings("Zantor", "zantor").remove("language");
        // LC_ALL outranks the other locale variables, so setting it decides the system language
        // for this process. The old value is kept to be put back.
        const QByteArray lcAll = qgetenv("LC_ALL");
        // The key was removed just before, so StartLanguage has to fall back on the locale. German
        // stands for a language the window has no texts in.
        for (const auto& [locale, language] :
             {std::pair{"de_DE.UTF-8", zantor::Language::English},
              std::pair{"hu_HU.UTF-8", zantor::Language::Hungarian},
              std::pair{"en_GB.UTF-8", zantor::Language::English}}) {
            qputenv("LC_ALL", locale);
            QCOMPARE(zantor::app::StartLanguage(), language);
        }
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. isNull tells them apart, so an unset variable is unset again
        // and not left empty.
        if (lcAll.isNull()) {
            qunsetenv("LC_ALL");
        } else {
            qputenv("LC_ALL", lcAll);
        }
    }

    void loadResults_data() {
        QTest::addColumn<QByteArray>("fileBytes");   // empty: the file does not exist
        QTest::addColumn<bool>("noiseTolerant");     // off: the classic reader only
        QTest::addColumn<uint>("loads");             // samples loaded; 0: refused
        QTest::addColumn<QString>("messagePrefix");  // empty: no message box

        // Two channels of 8-bit samples: 100 data bytes make 50 samples per channel, which is the
        // count the converting row expects.
        const std::string stereo = zantor::test::BuildRiff(
            {{"fmt ", zantor::test::FmtBody(1, 2)}, {"data", std::string(100, '\x80')}});
        // The third value is the length written in the chunk's header. It promises 5000 bytes
        // while only 100 follow, so the file ends early.
        const std::string cutShort = zantor::test::BuildRiff(
            {{"fmt ", zantor::test::FmtBody()}, {"data", std::string(100, '\x80'), 5000}});
        const QByteArray text("Nem hangfelvétel.\n");
        QTest::newRow("refused") << QByteArray::fromStdString(stereo) << false << 0u << "Nem mono!";
        QTest::newRow("missing") << QByteArray() << false << 0u
                                 << "Hiba (exception) fájlolvasás közben: ";
        // The classic reader refuses this file without a message box, so the status line is the
        // only sign. The tolerant reader below takes the 100 bytes that are there and warns.
        QTest::newRow("cut short")
            << QByteArray::fromStdString(cutShort) << false << 0u << QString();
        QTest::newRow("stereo converted")
            << QByteArray::fromStdString(stereo) << true << 50u << QString();
        QTest::newRow("cut short read with a warning")
            << QByteArray::fromStdString(cutShort) << true << 100u
            << "A fájl csonka: a fejléce 5000 bájt hangadatot jelez, de csak 100 van benne.";
        QTest::newRow("not sound")
            << text << true << 0u << "A fájl nem tölthető be.\nOk: Nem ismert hangfájl-formátum.";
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
        // The good file is loaded first in each case, so that a refused second file can show what
        // becomes of the recording already in the window.
        WriteWav(dir / "good.wav", SyntheticRecording(20));
        // Empty bytes mean that bad.wav is not written at all, which makes the load meet a missing
        // file.
        if (!fileBytes.isEmpty())
            zantor::test::WriteFileBytes(dir / "bad.wav", fileBytes.toStdString());

        FakeDialogs dialogs;
        MainWindow f(dialogs);
        Load(f, dialogs, Q(dir / "good.wav"));
        QCOMPARE(f.statusLabel->text(), LoadedText(Q(dir / "good.wav")));
        QVERIFY(f.convertButton->isEnabled());
        QVERIFY(f.Samples().SampleCount > 0);
        QVERIFY(dialogs.messages.isEmpty());

        // Set after the first load and before the second, because the box decides which reader the
        // next load uses.
        f.settingsPanel->noiseTolerantCheck->setChecked(noiseTolerant);
        Load(f, dialogs, Q(dir / "bad.wav"));
        if (messagePrefix.isEmpty()) {
            QVERIFY(dialogs.messages.isEmpty());
        } else {
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY2(dialogs.messages[0].startsWith(messagePrefix),
                     qPrintable(dialogs.messages[0]));
        }
        // The expected count is also the switch: above 0 the new file must have replaced the old
        // one, while 0 means it was refused and the old one must still be there in name, title and
        // samples.
        if (loads) {
            QCOMPARE(f.statusLabel->text(), LoadedText(Q(dir / "bad.wav")));
            QVERIFY(f.convertButton->isEnabled());
            QCOMPARE(f.Samples().SampleCount, loads);
        } else {
            // The recording loaded before stays, ready to convert.
            QCOMPARE(f.statusLabel->text(),
                     QString("A betöltés nem sikerült; a korábbi felvétel maradt: good.wav"));
            QVERIFY(f.convertButton->isEnabled());
            QCOMPARE(f.LoadedFiles(), QStringList{Q(dir / "good.wav")});
            QVERIFY(f.Samples().SampleCount > 0);
            QCOMPARE(f.windowTitle(), QString("good.wav – Zantor"));
        }
        QVERIFY(dialogs.errors.isEmpty());
    }

    // The hint line says what the reader takes, which the noise-tolerant box decides; the
    // channel box picks the channel of a stereo recording.
    void acceptedInputAndChannel() {
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        QVERIFY(f.acceptedFilesLabel->text().startsWith(
            "WAV, FLAC, AIFF, Ogg vagy MP3 hangfájl, bármely mintavétellel."));
        f.settingsPanel->noiseTolerantCheck->setChecked(false);
        QCOMPARE(f.acceptedFilesLabel->text(),
                 QString("Zajtűrő dekódolás nélkül: WAV fájl, 8 bites, mono, 44100 Hz "
                         "mintavétellel."));
        f.settingsPanel->noiseTolerantCheck->setChecked(true);

        // Left silent, right the tape: auto and right read it, left reads nothing.
        TempDir dir;
        const std::vector<uint8_t> tape = SyntheticRecording(20);
        std::string data;
        // One stereo frame per tape sample: the silent middle value 0x80 on the left, then the
        // sample on the right. The frame count is therefore the tape's length, whichever channel
        // is read.
        for (uint8_t v : tape) data += std::string{'\x80', static_cast<char>(v)};
        zantor::test::WriteFileBytes(
            dir / "st.wav",
            zantor::test::BuildRiff({{"fmt ", zantor::test::FmtBody(1, 2)}, {"data", data}}));
        QCOMPARE(f.settingsPanel->channelCombo->count(), 4);
        // Pairs of a position in the channel box and whether the loaded samples should show a
        // signal: automatic choice, left, right.
        const std::vector<std::pair<int, bool>> choices = {{0, true}, {1, false}, {2, true}};
        for (const auto& [index, hasSwing] : choices) {
            f.settingsPanel->channelCombo->setCurrentIndex(index);
            Load(f, dialogs, Q(dir / "st.wav"));
            QCOMPARE(f.Samples().SampleCount, static_cast<uint32_t>(tape.size()));
            const auto [lo, hi] = std::minmax_element(f.Samples().data(),
                                                      f.Samples().data() + f.Samples().SampleCount);
            // The recording's own samples lie between 98 and 158, a swing of 60. A swing above 200
            // can come about only if loading stretched the signal, and a constant left channel
            // offers nothing to stretch.
            QCOMPARE(*hi - *lo > 200, hasSwing);
        }
        QVERIFY(dialogs.messages.isEmpty());
    }

    void cancelKeepsState() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(20));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));
        // Both are noted before the cancelled dialog, as a load would change the status text and
        // could change the count.
        const QString loaded = f.statusLabel->text();
        const uint32_t count = f.Samples().SampleCount;

        // An empty name is the dialog's answer for Cancel. The request is still counted, so two
        // requests prove that the dialog was really asked the second time.
        dialogs.openAnswers.push_back(QString());
        ClickAndWait(f, f.loadButton);
        QCOMPARE(dialogs.openRequests.size(), size_t{2});
        QCOMPARE(f.statusLabel->text(), loaded);
        QVERIFY(f.convertButton->isEnabled());
        QCOMPARE(f.Samples().SampleCount, count);
        // The remembered name survives the cancelled dialog, so the next one can open on it again.
        QCOMPARE(f.openDialog.fileName, Q(dir / "rec.wav"));

        // Convert still works on the file loaded before.
        ClickAndWait(f, f.convertButton);
        QCOMPARE(f.statusLabel->text(), DoneText(f));
        QVERIFY(fs::exists(dir / "reclog"));
    }

    // Between the dialog and the read the window repaints; no click may act meanwhile.
    void buttonsRestWhileLoading() {
        TempDir dir;
        WriteWav(dir / "a.wav", SyntheticRecording(20));
        WriteWav(dir / "b.wav", SyntheticRecording(30));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        Load(f, dialogs, Q(dir / "a.wav"));
        QVERIFY(f.convertButton->isEnabled());

        // Both flags start as true, the wrong answer, so the test also fails if the timer does not
        // fire.
        bool convertEnabled = true, loadEnabled = true;
        // Queued before the click, so it fires when the load first lets the event loop turn, with
        // the buttons in the state a user would meet then.
        QTimer::singleShot(0, &f, [&] {
            convertEnabled = f.convertButton->isEnabled();
            loadEnabled = f.loadButton->isEnabled();
        });
        Load(f, dialogs, Q(dir / "b.wav"));
        QVERIFY(!convertEnabled);
        QVERIFY(!loadEnabled);
        QVERIFY(f.convertButton->isEnabled());
        QVERIFY(f.loadButton->isEnabled());
        QCOMPARE(f.statusLabel->text(), LoadedText(Q(dir / "b.wav")));
    }

    void openDialogRemembersConfirmedName() {
        TempDir dir;
        WriteWav(dir / "a.wav", SyntheticRecording(20));
        FakeDialogs dialogs;
        MainWindow f(dialogs);

        // A relative answer is kept as a full path.
        const QString before = QDir::currentPath();
        // The process's current folder is changed for the one load that uses a relative name and
        // set back at once. The full path compared afterwards must therefore have been made while
        // loading, not when it is read.
        QVERIFY(QDir::setCurrent(Q(dir.path())));
        Load(f, dialogs, "a.wav");
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(f.openDialog.fileName, Q(dir / "a.wav"));
        QCOMPARE(f.statusLabel->text(), LoadedText(Q(dir / "a.wav")));

        dialogs.openAnswers.push_back(QString());
        ClickAndWait(f, f.loadButton);
        QCOMPARE(dialogs.openRequests.size(), size_t{2});
        // The first request came before a file had been confirmed and names none. The second opens
        // on the file loaded in between.
        QCOMPARE(dialogs.openRequests[0].fileName, QString());
        QCOMPARE(dialogs.openRequests[1].fileName, Q(dir / "a.wav"));
        for (const OpenFileRequest& r : dialogs.openRequests) {
            QCOMPARE(r.defaultSuffix, QString("WAV"));
            QCOMPARE(r.nameFilters, zantor::app::OpenDialog::Filters());
            QVERIFY(r.nameFilters[0].startsWith("Hangfelvételek (*.wav *.WAV *.flac"));
        }

        // The run does not depend on the current directory: the files land beside the WAV.
        ClickAndWait(f, f.convertButton);
        QCOMPARE(f.statusLabel->text(), DoneText(f));
        QVERIFY(fs::exists(dir / "alog"));
        // The current folder is the old one again by now, so a log written relative to it would
        // turn up there.
        QVERIFY(!fs::exists(fs::path(before.toStdString()) / "alog"));
    }

    void convertReadsEachFieldIntoItsSetting() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(20));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));

        // Each field gets another number, so a value read into the wrong setting shows. The
        // spellings cover leading blanks with a plus sign, a minus sign and both hexadecimal
        // forms: $6 is 6 and 0x50 is 80.
        f.settingsPanel->Edit(&zantor::RecognitionSettings::MostPossibleLoHiLen)->setText("21");
        f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxLen)->setText("  +3");
        f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxDiff)->setText("$6");
        f.settingsPanel->Edit(&zantor::RecognitionSettings::MinLoHi)->setText("-8");
        f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxLoHi)->setText("0x50");
        f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxPrgSize)->setText("1000");
        ClickAndWait(f, f.convertButton);
        QCOMPARE(f.statusLabel->text(), DoneText(f));
        QCOMPARE(f.Settings().MostPossibleLoHiLen, 21);
        QCOMPARE(f.Settings().NoiseMaxLen, 3);
        QCOMPARE(f.Settings().NoiseMaxDiff, 6);
        QCOMPARE(f.Settings().MinLoHi, -8);
        QCOMPARE(f.Settings().MaxLoHi, 80);
        QCOMPARE(f.Settings().MaxPrgSize, 1000);
        QCOMPARE(f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxLen)->text(),
                 QString("  +3"));  // left as typed

        // The second run reads the fields anew; what does not read gives each its default.
        for (QLineEdit* edit :
             {f.settingsPanel->Edit(&zantor::RecognitionSettings::MostPossibleLoHiLen),
              f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxLen),
              f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxDiff),
              f.settingsPanel->Edit(&zantor::RecognitionSettings::MinLoHi),
              f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxLoHi),
              f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxPrgSize)}) {
            // A blank after the number makes the text unreadable, though blanks before it were
            // accepted above. Were it read as 5, the first field would give 5 instead of its
            // default 25.
            edit->setText("5 ");
        }
        // The sixth field is emptied instead, so an empty text is covered as well and must give
        // 49152.
        f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxPrgSize)->setText("");
        QVERIFY(f.convertButton->isEnabled());
        ClickAndWait(f, f.convertButton);
        QVERIFY(SameSettings(f.Settings(), zantor::RecognitionSettings{}));
        QVERIFY(f.convertButton->isEnabled());
    }

    void failedRun_data() {
        // Two moments of failure: a folder standing where the log should go stops the run before
        // it begins, while a full disk lets it begin and fails on writing.
        QTest::addColumn<bool>("logIsFolder");
        QTest::newRow("log cannot be created") << true;
        QTest::newRow("log cannot be written") << false;
    }

    void failedRun() {
        QFETCH(bool, logIsFolder);
        TempDir scratch;
        WriteWav(scratch / "rec.wav", SyntheticRecording(200));
        // The log beside the recording cannot be written: the recording fills a small disk
        // of its own to the last page.
        std::optional<zantor::test::SmallDisk> disk;
        // Both cases work in dir from here on. It is the scratch folder, or the small disk when
        // one is mounted.
        fs::path dir = scratch.path();
        if (logIsFolder) {
            // A folder with the log's name cannot be opened as a file for writing.
            fs::create_directory(dir / "reclog");
        } else {
            // Rounds the file size up to whole pages of 4096 bytes: 17000 bytes need 5 pages, or
            // 20480 bytes. The disk gets exactly that many, so the copied recording leaves no page
            // for the log.
            const auto pages = (fs::file_size(scratch / "rec.wav") + 4095) / 4096;
            disk.emplace(pages * 4096);
            // Where such a disk cannot be mounted the case is skipped with the reason, and does
            // not fail.
            if (!disk->Mounted()) QSKIP(disk->Reason().c_str());
            dir = disk->path();
            fs::copy_file(scratch / "rec.wav", dir / "rec.wav");
        }
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        Load(f, dialogs, Q(dir / "rec.wav"));
        const QString loaded = f.statusLabel->text();
        // 77 differs from the default 90, so the settings afterwards tell whether the run got as
        // far as reading the fields.
        f.settingsPanel->Edit(&zantor::RecognitionSettings::MaxLoHi)->setText("77");

        ClickAndWait(f, f.convertButton);
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors[0].contains("reclog"), qPrintable(dialogs.errors[0]));
        QVERIFY(f.loadButton->isEnabled());
        QVERIFY(!f.IsRunning());
        if (logIsFolder) {
            // Stopped before the fields were read and before the run.
            QCOMPARE(f.statusLabel->text(), loaded);
            QVERIFY(f.texts.empty());
            QCOMPARE(f.Settings().MaxLoHi, 90);
        } else {
            // The run had begun, so texts were shown and the last of them is left on the status
            // line. The changed field had been read by then.
            QVERIFY(!f.texts.empty());
            QCOMPARE(f.statusLabel->text(), QString::fromStdString(f.texts.back()));
            QCOMPARE(f.Settings().MaxLoHi, 77);
        }
        QVERIFY(
            f.resultsView->summaryLabel->text().startsWith("A konvertálás hibával megszakadt: "));
        QVERIFY(f.resultsView->summaryLabel->text().contains("reclog"));
        QCOMPARE(f.resultsView->results->rowCount(), 0);

        // The samples are still there: Convert stays usable and runs once the cause is gone.
        QVERIFY(f.convertButton->isEnabled());
        ClickAndWait(f, f.convertButton);
        // A second error for the same cause shows that the click really started another attempt on
        // the samples in memory.
        QCOMPARE(dialogs.errors.size(), 2);
        // The folder goes, or the recording leaves room on the disk: the window holds a copy.
        fs::remove(dir / (logIsFolder ? "reclog" : "rec.wav"));
        ClickAndWait(f, f.convertButton);
        // The count is still two, so the attempt after the cause was removed reported nothing new.
        QVERIFY2(dialogs.errors.size() == 2, qPrintable(dialogs.errors.join(" | ")));
        QCOMPARE(f.statusLabel->text(), DoneText(f));
        QVERIFY(fs::is_regular_file(dir / "reclog"));
        QVERIFY(f.convertButton->isEnabled());
    }

    // The log of the run in its pane, as Unicode text, and the summary of its result.
    void runShowsLogAndSummary() {
        TempDir dir;
        WriteWav(dir / "rec.wav", SyntheticRecording(100));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        QVERIFY(f.resultsView->summaryLabel->text().isEmpty());
        Load(f, dialogs, Q(dir / "rec.wav"));
        ClickAndWait(f, f.convertButton);
        QCOMPARE(f.statusLabel->text(), DoneText(f));

        // The file is read as raw bytes. Its lines end in CR LF and its letters are in the
        // Windows-1250 code page, so both are converted before it is compared with the pane.
        const std::string bytes = zantor::test::ReadFileBytes(dir / "reclog");
        QVERIFY(bytes.find("\r\n") != std::string::npos);
        QString expected = QString::fromStdString(zantor::Win1250ToUtf8(bytes));
        expected.replace("\r\n", "\n");
        // The pane holds the text without the last line's ending, so one is added for the
        // comparison.
        QCOMPARE(f.resultsView->logPane->toPlainText() + "\n", expected);
        QVERIFY(f.resultsView->logPane->toPlainText().startsWith(
            "Feldolgozás indul.\nSzakaszok detektálása"));
        // Nothing on this recording is a program, and the summary says so.
        QCOMPARE(f.resultsView->summaryLabel->text(),
                 QString("Egy programot sem sikerült menteni, a felvételen nem volt olvasható "
                         "programfejléc."));

        // A new load clears what the last run showed.
        Load(f, dialogs, Q(dir / "rec.wav"));
        QVERIFY(f.resultsView->logPane->toPlainText().isEmpty());
        QVERIFY(f.resultsView->summaryLabel->text().isEmpty());
    }

    // A saved program and a failed block: the summary, the table, the map and the folder.
    void resultsAfterConversion() {
        TempDir dir;
        // Receives the sample position where each block's sync byte ends. These positions come
        // from the encoder, independent of what the reader finds.
        std::vector<size_t> syncs;
        WriteWav(dir / "side1.wav", SavedAndFailedRecording(&syncs));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        QStringList opened;
        // Takes the place of the system's file manager: it notes the folder and reports success,
        // so nothing is opened on the desktop.
        f.SetFolderOpener([&](const QString& folder) {
            opened << folder;
            return true;
        });
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        Load(f, dialogs, Q(dir / "side1.wav"));
        ClickAndWait(f, f.convertButton);
        QCOMPARE(f.statusLabel->text(), DoneText(f));
        // Every row but HELLO's failed (GAME, and headers read inside its spoilt data).
        QVERIFY(f.resultsView->results->rowCount() >= 2);
        QCOMPARE(f.resultsView->summaryLabel->text(),
                 QString("1 program mentve, %1 helyen nem sikerült a blokkot kiolvasni.")
                     .arg(f.resultsView->results->rowCount() - 1));

        // One band per row, at its place, in the colour of its fate.
        std::vector<zantor::app::TapeMap::Band> shown;
        // Bands marked inner have no row in the table as it stands now, so they are left out
        // before bands and rows are counted against each other.
        for (const auto& b : f.resultsView->tapeMap->Bands()) {
            if (!b.inner) shown.push_back(b);
        }
        QCOMPARE(int(shown.size()), f.resultsView->results->rowCount());
        QCOMPARE(shown[0].kind, zantor::app::PlaceKind::Saved);
        QCOMPARE(shown[1].kind, zantor::app::PlaceKind::Failed);
        for (size_t i = 0; i < 2; ++i) {
            // The reader's start of a block may differ a little from the encoder's. Under 200
            // samples is less than 5 milliseconds at 44100 per second.
            QVERIFY(std::llabs(shown[i].from - int64_t(syncs[i])) < 200);
            QCOMPARE(f.resultsView->results->RowOfPlace(shown[i].place), int(i));
        }
        // Before a row is chosen the map shows the whole recording, which makes the zoom checked
        // below a real change.
        QCOMPARE(f.resultsView->tapeMap->ViewLength(), double(f.Samples().SampleCount));

        // Choosing the failed row centres the map on where its read stopped, close enough
        // to see the pulses; the detail tab says where that is and what to do.
        QVERIFY(shown[1].failAt > shown[1].from && shown[1].failAt <= shown[1].to);
        f.resultsView->table->selectRow(1);
        zantor::app::TapeMap* map = f.resultsView->tapeMap;
        const double centre = map->ViewStart() + map->ViewLength() / 2;
        QVERIFY(centre >= shown[1].from && centre <= shown[1].to);
        QVERIFY(std::abs(centre - double(shown[1].failAt)) < 2);
        // At most three samples per pixel; a view 1000 pixels wide then covers no more than 3000
        // samples.
        QVERIFY(map->ViewLength() / map->width() <= 3.0);
        const QString detail = f.resultsView->detailPane->toPlainText();
        QVERIFY2(detail.startsWith("Blokk: GAME\n"), qPrintable(detail));
        QVERIFY2(detail.contains("Eredmény: Checksum hiba\n"), qPrintable(detail));
        QVERIFY2(detail.contains("Elakadt: " + zantor::app::TapeTimeText(shown[1].failAt, 44100) +
                                 "-nál"),
                 qPrintable(detail));
        QVERIFY2(detail.contains("Teendő: "), qPrintable(detail));
        // The map's strip frames the stretch the detail view shows.
        QVERIFY(f.resultsView->tapeStrip->isVisible());

        // Hovering a band tells its name, outcome, time and bytes read.
        const int failX =
            int((shown[1].from - map->ViewStart()) / map->ViewLength() * map->width()) + 2;
        // The x is the band's start turned from samples into pixels, plus 2 to be inside it. With
        // a view from 100000, 3000 samples long on 1000 pixels, a start at 100600 gives 200 + 2. A
        // band that starts left of the view would give a negative x, so at least 2 is used.
        const QString tip = map->ToolTipAt(QPoint(std::max(failX, 2), 5));
        QVERIFY2(tip.startsWith("GAME\nChecksum hiba\n" +
                                zantor::app::TapeTimeText(shown[1].from, 44100) + " – "),
                 qPrintable(tip));
        // The block's data was read to its end. What failed is the checksum, so both numbers are
        // the same.
        QVERIFY2(tip.contains("300 / 300 bájt olvasva"), qPrintable(tip));
        // Beside every band: how to use the map.
        map->ShowAll();
        QVERIFY(map->ToolTipAt(QPoint(1, 5)).startsWith("Görgő: nagyítás"));
        // A click on a band in the whole-tape view selects its row.
        const int x = int((shown[0].from + shown[0].to) / 2.0 / map->ViewLength() * map->width());
        // The x is the middle of the band. After ShowAll the view begins at sample 0, so no start
        // has to be subtracted as it was above.
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(x, 20));
        QCOMPARE(f.resultsView->table->currentIndex().row(), 0);
        QVERIFY(f.resultsView->detailPane->toPlainText().contains(
            "Fájl: " + f.resultsView->results->FileOfRow(0)));

        // The folder the files went to is named; double-click: a saved program opens it, a
        // failed block nothing.
        QCOMPARE(f.resultsView->OutputFolder(), Q(dir.path()));
        QVERIFY(f.resultsView->folderLabel->isVisible());
        QVERIFY(f.resultsView->folderLabel->text().contains(Q(dir.path())));
        // The failed row comes first and the saved one second. One entry in opened after both
        // therefore belongs to the saved program, and had the failed row opened something there
        // would be two.
        for (int row : {1, 0}) {
            const QPoint at =
                f.resultsView->table->visualRect(f.resultsView->results->index(row, 1)).center();
            // A real double-click begins with a single click, which selects the row, so both are
            // sent in that order.
            QTest::mouseClick(f.resultsView->table->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(f.resultsView->table->viewport(), Qt::LeftButton, {}, at);
        }
        QCOMPARE(opened, QStringList{Q(dir.path())});
        QVERIFY(dialogs.messages.isEmpty());
        // Where no file manager answers, the window says so and names the folder.
        f.SetFolderOpener([&](const QString& folder) {
            opened << folder;
            return false;
        });
        // The opener now answers false, as a desktop without a file manager would. It is still
        // called, hence the second entry in opened.
        f.resultsView->folderButton->click();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages[0].startsWith("Nem nyílt meg fájlkezelő.") &&
                     dialogs.messages[0].contains(Q(dir.path())),
                 qPrintable(dialogs.messages[0]));
    }

    void dropLoads() {
        TempDir dir;
        WriteWav(dir / "dropped.wav", SyntheticRecording(20));
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        QVERIFY(f.acceptDrops());

        // Makes heap data with addresses but no text. The events built below only borrow it, so
        // the loop deletes it after its last use.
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
        // Case 3 is the text case. It names a real recording, but as plain text without an
        // address, so it must be refused all the same.
        cases[3].data->setText(Q(dir / "dropped.wav"));
        for (const Case& c : cases) {
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, c.data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(&f, &enter);
            QVERIFY2(enter.isAccepted() == c.accepted, c.what);
            // The drop is sent even when the entering drag was refused, which a desktop would not
            // do. The drop handler must turn the data away by its own check.
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, c.data, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(&f, &drop);
            // Returns at once when the drop started nothing, so the same line serves both
            // outcomes.
            WaitIdle(f);
            if (c.accepted) {
                QCOMPARE(f.statusLabel->text(), LoadedText(Q(dir / "dropped.wav")));
                QCOMPARE(f.openDialog.fileName, Q(dir / "dropped.wav"));
                QVERIFY(f.convertButton->isEnabled());
                // A mark that no load would write. The next accepted file has to replace it, and a
                // refused one has to leave it standing. The accepted cases come first, so the mark
                // is there before the first refusal.
                f.statusLabel->setText("-");
            } else {
                QCOMPARE(f.statusLabel->text(), QString("-"));
            }
            delete c.data;
        }
        QVERIFY(dialogs.openRequests.empty());

        // Dropped on a field or the log, the file is loaded and no text is inserted.
        for (QWidget* target : {static_cast<QWidget*>(f.settingsPanel->Edit(
                                    &zantor::RecognitionSettings::NoiseMaxLen)),
                                f.resultsView->logPane->viewport()}) {
            // The data carries both the address and the same path as text. A text field left to
            // itself would insert the text, so this shows that the window takes the drop first.
            QMimeData data;
            data.setUrls({file});
            data.setText(Q(dir / "dropped.wav"));
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            WaitIdle(f);
            QCOMPARE(f.statusLabel->text(), LoadedText(Q(dir / "dropped.wav")));
            f.statusLabel->setText("-");
        }
        QCOMPARE(f.settingsPanel->Edit(&zantor::RecognitionSettings::NoiseMaxLen)->text(),
                 QString("5"));
        QVERIFY(f.resultsView->logPane->toPlainText().isEmpty());

        // During a run a drop is refused and loads nothing.
        bool acceptedDuringRun = true;
        // Runs inside the first status text, while the conversion is going on. The flag starts as
        // true, so a callback that is not reached fails the test as well.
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
        ClickAndWait(f, f.convertButton);
        QVERIFY(!acceptedDuringRun);
        QCOMPARE(f.statusLabel->text(), DoneText(f));
    }

    void commandLine_data() {
        // FILE is a placeholder, since the temporary folder's name is not known when these rows
        // are built. The test puts the real path in its place.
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
        arguments.replaceInStrings("FILE", Q(dir / "side1.wav"));
        arguments.prepend("zantor");

        const auto start = zantor::app::ParseArguments(arguments);
        // No exit code means that the program should go on and open its window; -1 stands for that
        // in the rows.
        QCOMPARE(start.exitCode.value_or(-1), exitCode);
        // Help and wrong arguments end here, as the program would end before it makes a window.
        if (start.exitCode) return;
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        f.show();
        // The load is only scheduled here: the status still says that nothing is loaded right
        // afterwards, and the file comes once the event loop turns.
        zantor::app::LoadAtStart(f, start.file);
        QCOMPARE(f.statusLabel->text(), kNothingLoaded);  // once shown
        if (loads) {
            QTRY_COMPARE(f.statusLabel->text(), LoadedText(Q(dir / "side1.wav")));
            QVERIFY(f.convertButton->isEnabled());
            // The map's summary was built from the same samples the window holds, so the two
            // counts must agree.
            QCOMPARE(f.resultsView->tapeMap->Overview().SampleCount(),
                     int64_t(f.Samples().SampleCount));
        } else {
            // A load started by mistake would need the event loop, so it gets 50 milliseconds to
            // show itself.
            QTest::qWait(50);
            QCOMPARE(f.statusLabel->text(), kNothingLoaded);
        }
        QVERIFY(dialogs.openRequests.empty());
    }

    // The dialog starts in the folder of the last file loaded, also after a restart.
    // Each load goes to the top of the recent files (kept across starts, at most eight,
    // no name twice); a recent file loads again from the menu. A load that fails adds
    // nothing.
    void recentFiles() {
        TempDir dir, config;
        // The settings go to a folder of the test's own, empty at first. This has to come before
        // the first window is built, since a window reads the stored list.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(config.path()));
        for (int i = 0; i < 10; ++i) {
            WriteWav(dir / ("r" + std::to_string(i) + ".wav"), SyntheticRecording(10));
        }
        {
            FakeDialogs dialogs;
            MainWindow f(dialogs);
            QCOMPARE(f.recentMenu->actions().size(), 1);
            // The single entry stands for an empty list and cannot be chosen.
            QVERIFY(!f.recentMenu->actions()[0]->isEnabled());  // "(nincs)"
            // Eleven loads of ten files. The second load of r0 moves it to the top instead of
            // listing it twice, and the limit of eight then drops r1 and r2, the two loaded
            // longest ago.
            for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
                f.LoadFile(Q(dir / ("r" + std::to_string(i) + ".wav")));
                WaitIdle(f);
            }
            // Loaded last on purpose: were a failed load remembered, it would stand at the top of
            // the list below.
            f.LoadFile(Q(dir / "missing.wav"));
            WaitIdle(f);
        }
        FakeDialogs dialogs;
        // A second window, built after the first is gone, so its list can come only from the
        // stored settings.
        MainWindow f(dialogs);
        const QStringList expected = {Q(dir / "r0.wav"), Q(dir / "r9.wav"), Q(dir / "r8.wav"),
                                      Q(dir / "r7.wav"), Q(dir / "r6.wav"), Q(dir / "r5.wav"),
                                      Q(dir / "r4.wav"), Q(dir / "r3.wav")};
        QCOMPARE(f.RecentFiles(), expected);
        QCOMPARE(f.recentMenu->actions().size(), 8);
        QCOMPARE(f.recentMenu->actions()[1]->text(), QString("r9.wav"));
        // Entry 1 is r9. Loading it from the menu counts as a load like the others, so it changes
        // places with r0 at the top.
        f.recentMenu->actions()[1]->trigger();
        WaitIdle(f);
        QCOMPARE(f.LoadedFiles(), QStringList{Q(dir / "r9.wav")});
        QCOMPARE(f.RecentFiles().first(), Q(dir / "r9.wav"));
    }

    // Merge takes: the box checked, and the dialog asked for several files.
    void mergeAction() {
        TempDir dir;
        WriteWav(dir / "a.wav", SyntheticRecording(10));
        WriteWav(dir / "b.wav", SyntheticRecording(12));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        QVERIFY(!f.settingsPanel->mergeCheck->isChecked());
        // One answer holding two names, as a dialog that allows several files returns them. It is
        // queued apart from the single-file answers.
        dialogs.openManyAnswers.push_back({Q(dir / "a.wav"), Q(dir / "b.wav")});
        f.mergeAction->trigger();
        WaitIdle(f);
        // The action checks the box itself, so the loaded files are treated as takes of one tape
        // without a further click.
        QVERIFY(f.settingsPanel->mergeCheck->isChecked());
        QVERIFY(dialogs.openRequests.back().multiple);
        QCOMPARE(f.LoadedFiles(), (QStringList{Q(dir / "a.wav"), Q(dir / "b.wav")}));
        // The title names the first file and counts the others: two files give "and 1 more".
        QCOMPARE(f.windowTitle(), QString("a.wav és még 1 – Zantor"));
    }

    void openDialogStartsInLastFolder() {
        TempDir dir, config;
        // An empty settings folder makes this a first start, so the first dialog has no folder to
        // begin in.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(config.path()));
        fs::create_directory(dir / "tapes");
        WriteWav(dir / "tapes" / "a.wav", SyntheticRecording(20));
        {
            FakeDialogs dialogs;
            MainWindow f(dialogs);
            dialogs.openAnswers.push_back(QString());
            ClickAndWait(f, f.loadButton);
            QCOMPARE(dialogs.openRequests.back().directory, QString());
            Load(f, dialogs, Q(dir / "tapes" / "a.wav"));
            // While a file is remembered the dialog opens on it.
            dialogs.openAnswers.push_back(QString());
            ClickAndWait(f, f.loadButton);
            QCOMPARE(dialogs.openRequests.back().fileName, Q(dir / "tapes" / "a.wav"));
        }
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        dialogs.openAnswers.push_back(QString());
        ClickAndWait(f, f.loadButton);
        // The file name is not carried over a restart, only its folder is, so the new window's
        // dialog opens in that folder with no file chosen.
        QCOMPARE(dialogs.openRequests.back().fileName, QString());
        QCOMPARE(dialogs.openRequests.back().directory, Q(dir / "tapes"));
    }

    void aboutOpensOverTheWindow() {
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        AboutBox about;
        f.SetAboutBox(&about);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Two positions on one box show that it is placed anew at each opening and does not keep
        // the place it was given first.
        for (const QPoint& pos : {QPoint(40, 30), QPoint(300, 120)}) {
            f.move(pos);
            QRect shownAt;
            // The click on About does not return until the box is closed, so the timer that notes
            // its place and closes it must be queued before the click.
            QTimer::singleShot(0, &about, [&] {
                shownAt = about.frameGeometry();
                about.okButton->click();
            });
            f.aboutButton->click();
            // Checked against the outer frame including the title bar, for the box and the window
            // alike.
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
        // Each flag starts with the value that would be wrong, so a callback that does not run
        // cannot pass as success.
        bool loadEnabled = true, convertEnabled = true, aboutEnabled = false, running = false;
        const uint32_t count = f.Samples().SampleCount;
        f.onFirstStatus = [&] {
            loadEnabled = f.loadButton->isEnabled();
            convertEnabled = f.convertButton->isEnabled();
            aboutEnabled = f.aboutButton->isEnabled();
            running = f.IsRunning();
            // Even called directly, neither starts.
            dialogs.openAnswers.push_back(Q(dir / "other.wav"));
            // This bypasses the disabled button and must be stopped by the window's own check. The
            // answer is queued so that the dialog, if it did open, would have one; a single
            // request in the end shows that it did not.
            f.ChooseAndLoad();
            f.Convert();
        };
        ClickAndWait(f, f.convertButton);
        QVERIFY(running);
        QVERIFY(!loadEnabled);
        QVERIFY(!convertEnabled);
        QVERIFY(aboutEnabled);
        QCOMPARE(dialogs.openRequests.size(), size_t{1});
        QCOMPARE(f.Samples().SampleCount, count);
        // The first stage's text appears once in each run, so a count of one shows that the second
        // Convert call started nothing.
        QCOMPARE(std::count(f.texts.begin(), f.texts.end(), std::string("Szakaszok detektálása")),
                 1);
        QCOMPARE(f.statusLabel->text(), DoneText(f));
        QVERIFY(f.convertButton->isEnabled());
        QVERIFY(f.loadButton->isEnabled());
        QVERIFY(!f.IsRunning());
    }

    // The run goes on while About is open, and the window takes its results meanwhile.
    void aboutDuringRun() {
        TempDir dir;
        WriteWav(dir / "rec.wav", LongTapeRecording());
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        AboutBox about;
        f.SetAboutBox(&about);
        f.show();
        Load(f, dialogs, Q(dir / "rec.wav"));

        size_t atOpen = 0;
        bool aboutShown = false, busyAtOpen = false, endedUnderAbout = false;
        QTimer poll;
        // Looks every 10 milliseconds, within the box's own event loop, whether the run is over,
        // and only then clicks OK. The box thus stays open across the end of the run, which is the
        // case under test.
        connect(&poll, &QTimer::timeout, &about, [&] {
            if (!about.isVisible()) return;
            aboutShown = aboutShown || about.isModal();
            if (f.IsBusy()) return;
            endedUnderAbout = true;
            poll.stop();
            about.okButton->click();
        });
        f.onFirstStatus = [&] {
            // Opening the box blocks until it is closed. Putting that off to the event loop lets
            // the status call return first, so the box is not run from inside it.
            QTimer::singleShot(0, &f, [&] {
                atOpen = f.texts.size();
                busyAtOpen = f.IsBusy();
                // Started before the click, because the next line does not return until this timer
                // has closed the box.
                poll.start(10);
                f.aboutButton->click();
            });
        };
        ClickAndWait(f, f.convertButton);
        // The window becomes idle while the box is still open, and the box closes at the next
        // poll, so the wait for the run can end first.
        QTRY_VERIFY(!about.isVisible());

        QVERIFY(aboutShown);
        QVERIFY(busyAtOpen);
        QVERIFY(endedUnderAbout);
        QVERIFY(atOpen >= 1);
        // More texts than at the opening mean that the window went on receiving them with the box
        // in front.
        QVERIFY(f.texts.size() > atOpen);
        QCOMPARE(f.texts.back(), std::string("Kész!"));
        QCOMPARE(f.statusLabel->text(), DoneText(f));
        QVERIFY(f.convertButton->isEnabled());
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QVERIFY(dialogs.errors.isEmpty());
    }

    // Mégse during a run: no program saved, no temporary file, the log kept with a line
    // saying the run was cancelled; the same recording run to its end saves both programs.
    void cancelDuringRun() {
        TempDir dir;
        // Ten minutes of noise before the programs: the run is still reading the samples
        // when the window handles Mégse, however busy the machine is.
        WriteWav(dir / "rec.wav", LongTapeRecording(600));
        FakeDialogs dialogs;
        ObservedForm f(dialogs);
        f.show();
        Load(f, dialogs, Q(dir / "rec.wav"));
        bool cancelEnabled = false;
        // Escape is sent from within the first status text, the earliest moment at which the test
        // knows that the run has begun.
        f.onFirstStatus = [&] {
            cancelEnabled = f.cancelButton->isEnabled();
            QTest::keyClick(&f, Qt::Key_Escape);
        };
        QVERIFY(!f.cancelButton->isEnabled());
        ClickAndWait(f, f.convertButton);

        QVERIFY(cancelEnabled);
        QVERIFY(!f.cancelButton->isEnabled());
        QVERIFY(f.convertButton->isEnabled());
        QVERIFY(f.loadButton->isEnabled());
        QCOMPARE(f.statusLabel->text(), QString("Megszakítva."));
        QCOMPARE(f.resultsView->summaryLabel->text(), QString("A konvertálás megszakítva."));
        QVERIFY(dialogs.errors.isEmpty());
        // The programs come after ten minutes of noise and the run was cancelled before it reached
        // them, so neither a finished nor a half-written file may be left.
        QVERIFY(NamesEndingWith(dir.path(), ".Htp").empty());
        QVERIFY(NamesEndingWith(dir.path(), ".tmp").empty());
        const QString log = QString::fromStdString(
            zantor::Win1250ToUtf8(zantor::test::ReadFileBytes(dir / "reclog")));
        QVERIFY2(log.endsWith("\r\nFeldolgozás megszakítva.\r\n"), qPrintable(log));
        // The pane shows the run's lines as the file holds them.
        QCOMPARE(f.resultsView->logPane->toPlainText() + "\n", QString(log).replace("\r\n", "\n"));

        // Without this the second run would cancel itself too. The texts are cleared so that they
        // belong to that run alone.
        f.onFirstStatus = nullptr;
        f.texts.clear();
        ClickAndWait(f, f.convertButton);
        QCOMPARE(f.statusLabel->text(), DoneText(f));
        QCOMPARE(NamesEndingWith(dir.path(), ".Htp").size(), size_t{2});
        // The second run's log replaces the first one's: a log that was added to would still hold
        // the cancelled line.
        QVERIFY(!QString::fromStdString(zantor::test::ReadFileBytes(dir / "reclog"))
                     .contains("megszak"));
    }

    // Mégse right after a load starts: nothing is loaded. The recording is converted on
    // loading (16-bit stereo), which takes far longer than the click.
    void cancelDuringLoad() {
        TempDir dir;
        std::string data;
        for (const uint8_t v : LongTapeRecording()) {
            // Turns an unsigned 8-bit sample into a signed 16-bit one: 128 becomes 0, 0 becomes
            // -32768 and 255 becomes 32512. It is stored in an unsigned type with the same bits,
            // which U16 then writes.
            const auto sample = static_cast<uint16_t>((v - 128) * 256);
            for (int channel = 0; channel < 2; ++channel) data += zantor::test::U16(sample);
        }
        zantor::test::WriteFileBytes(
            dir / "rec.wav",
            zantor::test::BuildRiff(
                {{"fmt ", zantor::test::FmtBody(1, 2, 44100, 16)}, {"data", data}}));
        FakeDialogs dialogs;
        MainWindow f(dialogs);
        // The call returns while the load is still going on, so the checks that follow see the
        // window busy.
        f.LoadFile(Q(dir / "rec.wav"));
        QVERIFY(f.IsBusy());
        QVERIFY(f.cancelButton->isEnabled());
        QVERIFY(!f.loadButton->isEnabled());
        f.cancelButton->click();
        WaitIdle(f);
        QCOMPARE(f.statusLabel->text(), QString("A betöltés megszakítva."));
        // Nothing was loaded before, so the cancelled load must leave the window empty and Convert
        // disabled.
        QCOMPARE(f.Samples().SampleCount, 0u);
        QVERIFY(!f.convertButton->isEnabled());
        QVERIFY(dialogs.messages.isEmpty() && dialogs.errors.isEmpty());
        // Loaded again, it is all there.
        Load(f, dialogs, Q(dir / "rec.wav"));
        QCOMPARE(f.statusLabel->text(), LoadedText(Q(dir / "rec.wav")));
        // The noise comes from a generator with a fixed seed, so building the recording again
        // gives the same length. Both channels carry the same sample, and one of them is counted.
        QCOMPARE(f.Samples().SampleCount, uint32_t(LongTapeRecording().size()));
    }

    // A FIFO (or device) named as the recording is refused at once, never waited on.
    void fifoRefused() {
        TempDir dir;
        const fs::path fifo = dir / "pipe.wav";
        // No program writes to this pipe. Opening one for reading normally waits for a writer, so
        // a load that just opened the file would hang here.
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        // Both readers are tried, since the refusal must not depend on which one the box selects.
        for (bool noiseTolerant : {true, false}) {
            FakeDialogs dialogs;
            MainWindow f(dialogs);
            f.settingsPanel->noiseTolerantCheck->setChecked(noiseTolerant);
            f.LoadFile(Q(fifo));
            // A limit of ten seconds in place of the usual ten minutes, so that a load stuck on
            // the pipe is soon reported.
            QTRY_VERIFY_WITH_TIMEOUT(!f.IsBusy(), 10000);
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY2(dialogs.messages[0].contains("nem hangfájl, hanem nevesített cső (FIFO)"),
                     qPrintable(dialogs.messages[0]));
            QCOMPARE(f.statusLabel->text(), kNothingLoaded);
            QVERIFY(!f.convertButton->isEnabled());
        }
    }

    // Closing during a run asks; No lets the run go on (the window closes when asked again
    // after it), Yes cancels it and the window closes once the worker has stopped.
    void closeDuringRun_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("go on") << false;
        QTest::newRow("cancel and close") << true;
    }
    void closeDuringRun() {
        QFETCH(bool, confirm);
        TempDir dir;
        WriteWav(dir / "rec.wav", LongTapeRecording());
        FakeDialogs dialogs;
        // One answer for one question: false lets the run go on, true cancels it. The test later
        // checks that no second question was asked.
        dialogs.answers.push_back(confirm);
        ObservedForm f(dialogs);
        AboutBox about;
        f.SetAboutBox(&about);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        Load(f, dialogs, Q(dir / "rec.wav"));

        size_t closedAt = 0;
        f.onFirstStatus = [&] {
            // Put off to the event loop, so the question is not asked from inside the status call
            // that announced the run.
            QTimer::singleShot(0, &f, [&] {
                f.close();
                // Noted after close() has returned, so the question is answered by then. The texts
                // counted beyond this number came after the answer.
                closedAt = f.texts.size();
            });
        };
        // In the first case the window is closed a second time, when it reports that it is idle.
        // No run is going on then, so it closes without asking.
        if (!confirm) connect(&f, &MainWindow::idle, &f, [&] { f.close(); });
        // The whole program: the run starts from the event loop, and the loop must end
        // by itself once the window has closed.
        QTimer::singleShot(0, &f, [&] { f.convertButton->click(); });
        // If the window does not close, the event loop would run for ever. After two minutes this
        // ends it with code 2, which the check for 0 turns into a failure.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        watchdog.start(120000);
        // Returns 0 when the last window has closed, which is how the program itself comes to its
        // end.
        const int exitCode = QApplication::exec();

        QCOMPARE(exitCode, 0);
        QCOMPARE(dialogs.questions.size(), 1);
        QVERIFY(closedAt >= 1);
        for (bool v : f.visible) QVERIFY(v);  // the window stayed while the run went on
        QVERIFY(!f.isVisible());
        QVERIFY(!f.IsBusy());
        QVERIFY(fs::exists(dir / "reclog"));
        QVERIFY(NamesEndingWith(dir.path(), ".tmp").empty());
        const std::string log = zantor::Win1250ToUtf8(zantor::test::ReadFileBytes(dir / "reclog"));
        if (confirm) {
            // The closing text belongs to a run that reached its end, so it must not be the last
            // one here.
            QVERIFY(f.texts.back() != "Kész!");
            QVERIFY(log.ends_with("Feldolgozás megszakítva.\r\n"));
            QVERIFY(NamesEndingWith(dir.path(), ".Htp").empty());
        } else {
            // Texts arrived after the question was answered with No, so the run did go on, and it
            // saved both programs.
            QVERIFY(f.texts.size() > closedAt);
            QCOMPARE(f.texts.back(), std::string("Kész!"));
            QCOMPARE(NamesEndingWith(dir.path(), ".Htp").size(), size_t{2});
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
