/*
 * Builds the main window and drives its work: sound files are read into loaded_, converted, and
 * shown in a table, on a tape map and in a log pane. Button, drop and LoadFile all meet in
 * LoadFiles, which replaces loaded_ as a whole. One recording is converted in Button1Click and
 * shown by ShowResult; several go through RunSeveral, which fills runs_ in the order of loaded_
 * and shows them through ShowView. A conversion runs inside the click handler and delivers window
 * events as it goes, so running_ has to turn away loads, second runs and closing until it ends.
 */
#include "app/form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/merge_model.h"
#include "app/results_model.h"
#include "app/tape_map.h"
#include "core/conversion_result.h"
#include "core/win1250.h"
#include "input/sound_input.h"
#include "input/wav_reader.h"
#include "job/convert_job.h"
#include "job/merge_takes.h"
#include "output/conversion_log.h"
#include "report/summary.h"
#include "ui/form2.h"
#include "ui/label.h"

namespace {

using zantor::ui::MakeLabel;

// Written by LoadFiles and read by Button2Click; both must use the same key.
constexpr const char* kLastFolderKey = "lastFolder";
// More log than this is not shown in the pane (the file keeps it all).
constexpr qint64 kLogShownBytes = qint64{64} << 20;

// A QSettings cannot be copied, so this returns a freshly built temporary. Each caller uses it
// within one statement, and its destruction writes out what was set.
QSettings UserSettings() { return QSettings(QStringLiteral("Zantor"), QStringLiteral("zantor")); }

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// An edit field with its caption label standing 3 pixels above it, in one cell of grid.
QLineEdit* AddLabelledEdit(QGridLayout* grid, int row, int column, const char* name,
                           const QString& caption, const QString& text) {
    // The grid must already be installed on its widget, as BuildSettingsBox does with new
    // QGridLayout(box); that widget becomes the parent of the edit and the label.
    QWidget* parent = grid->parentWidget();
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 14);
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("EditLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(edit);
    auto* cell = new QVBoxLayout;
    cell->setSpacing(3);
    cell->addWidget(label);
    cell->addWidget(edit);
    grid->addLayout(cell, row, column);
    return edit;
}

// The reader's refusals as message boxes; of one of several recordings, after its name.
class MessageBoxSink : public zantor::MessageSink {
  public:
    // The dialogs are held by reference and have to outlive the sink. The prefix is put before
    // each text as it stands, so it brings its own separator, as in "a.wav: ".
    MessageBoxSink(DialogProvider& dialogs, QWidget* parent, QString prefix = QString())
        : dialogs_(dialogs), parent_(parent), prefix_(std::move(prefix)) {}
    void ShowMessage(const std::string& text) override {
        dialogs_.ShowMessage(parent_, prefix_ + QString::fromUtf8(text));
        shown = true;
    }
    // Tells LoadFiles whether the reader has already explained a refusal, so that the user gets
    // one message for it and not two or none.
    bool shown = false;

  private:
    DialogProvider& dialogs_;
    QWidget* parent_;
    QString prefix_;
};

// The run texts of one of several recordings, after its name.
class PrefixedStatus : public zantor::StatusSink {
  public:
    // The prefix is UTF-8, like the texts it precedes, because TForm1::ReportStatus decodes the
    // joined string as UTF-8. The target is held by reference and must live as long as the run.
    PrefixedStatus(zantor::StatusSink& to, std::string prefix)
        : to_(to), prefix_(std::move(prefix)) {}
    void ReportStatus(const std::string& text) override { to_.ReportStatus(prefix_ + text); }
    // Passed on unchanged, so the window still gets its events while one of several recordings is
    // converted.
    void PumpMessages() override { to_.PumpMessages(); }

  private:
    zantor::StatusSink& to_;
    std::string prefix_;
};

// The merge's own notes (a numbered file name, say), for the log pane.
class LinesLog : public zantor::LogSink {
  public:
    // Empty lines are dropped and each kept line ends in a newline; RunSeveral removes the last
    // newline before the text reaches the pane.
    void LogLine(const std::string& text) override {
        if (!text.empty()) lines += text + "\n";
    }
    std::string lines;
};

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The settings' defaults are those of RecognitionSettings: the fields start with them and
// fall back to them.
QString Default(int32_t zantor::RecognitionSettings::*field) {
    // The pointer to member picks the field out of a default-constructed RecognitionSettings, so a
    // changed default there reaches the edit fields without a second list of numbers here.
    return QString::number(zantor::RecognitionSettings{}.*field);
}

// The fallback comes from the same member that filled the field at the start, so the edit and the
// member passed here have to belong together.
int32_t ReadField(const QLineEdit* edit, int32_t zantor::RecognitionSettings::*field) {
    const int32_t defaultValue = zantor::RecognitionSettings{}.*field;
    return zantor::ReadSettingOr(edit->text().toStdString(), defaultValue);
}

// The local files a drag carries; none when it carries anything else.
QStringList DroppedFiles(const QMimeData* mime) {
    // One address that is not a local file empties the whole list: two local files and a web link
    // give no files, not two. The drag handlers take an empty list as a drag that is not theirs.
    if (!mime || !mime->hasUrls()) return {};
    QStringList files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}

}  // namespace

// Keeps its fields between calls: what one Execute leaves in FileName is what the next one offers.
// The provider is held by reference and must outlive this object.
TOpenDialog::TOpenDialog(DialogProvider& provider, QWidget* owner)
    : provider_(provider), owner_(owner) {}

// Shows the dialog and takes over the choice. On false FileName and Files keep their former
// values; on true Files has at least one absolute name and FileName is the first of them.
bool TOpenDialog::Execute() {
    OpenFileRequest request{FileName, DefaultExt, Filter, QString(), Multiple};
    if (FileName.isEmpty()) request.directory = InitialDir;
    QStringList chosen;
    if (Multiple) {
        const auto files = provider_.GetOpenFileNames(owner_, request);
        // A confirmed but empty list counts as a cancel; without this check Files.first() below
        // would have nothing to return.
        if (!files || files->isEmpty()) return false;
        chosen = *files;
    } else {
        const auto file = provider_.GetOpenFileName(owner_, request);
        if (!file) return false;
        chosen << *file;
    }
    // Absolute, so that the names still hold whatever the current directory becomes.
    Files.clear();
    for (const QString& file : chosen) Files << QFileInfo(file).absoluteFilePath();
    FileName = Files.first();
    return true;
}

// OpenDialog1 gets the half-built window as its owner, which is fine because the constructor just
// stores the pointer. The widgets are made first, then the layouts, tab order, event filters and
// connections that refer to them.
TForm1::TForm1(DialogProvider& dialogs, QWidget* parent)
    : QWidget(parent), OpenDialog1(dialogs, this), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zantor v1.01"));
    setAcceptDrops(true);
    // Kept in a member so that it can be replaced; ResultActivated calls it and copes with an
    // empty one.
    openFolder_ = [](const QString& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };

    Button1 = MakeButton(this, "Button1", QStringLiteral("&Konvertál"));
    Button1->setEnabled(false);
    Button2 = MakeButton(this, "Button2", QStringLiteral("&Betölt"));
    auto* status = new zantor::ui::StatusLabel(QStringLiteral("Wav file nincs betöltve"), this);
    status->setObjectName(QStringLiteral("lblStatus"));
    // The status line shows file names, and as plain text a name with angle brackets in it is not
    // read as markup.
    status->setTextFormat(Qt::PlainText);
    lblStatus = status;
    Button3 = MakeButton(this, "Button3", QStringLiteral("Névjegy"));
    Label1 =
        MakeLabel(this, "Label1",
                  QStringLiteral("Csak töltsd be akár a teljes régi kazettádat, és konvertálj!"));
    Label2 = MakeLabel(this, "Label2", QString());
    // Creates the edit fields, chkNoiseTolerant, cmbChannel and chkMerge. It has to come before
    // the connection to chkNoiseTolerant and the tab order below, which use those pointers.
    GroupBox1 = BuildSettingsBox();

    // Hints and status on the left, the buttons in a column on the right, as they always
    // stood; the settings under the status line, About at their bottom.
    auto* top = new QGridLayout;
    top->addWidget(Label1, 0, 0, 1, 2);
    top->addWidget(Label2, 1, 0, 1, 2);
    top->addWidget(Button2, 0, 2);
    top->addWidget(Button1, 1, 2);
    top->addWidget(lblStatus, 2, 0, 1, 3);
    top->addWidget(GroupBox1, 3, 0);
    top->addWidget(Button3, 3, 2, Qt::AlignBottom);
    top->setColumnStretch(1, 1);

    // What the hint line says follows the check box: without the noise-tolerant decoding
    // only the classic recording is taken.
    const auto showAccepted = [this](bool any) {
        Label2->setText(
            any ? QStringLiteral("WAV, FLAC, AIFF, Ogg hangfájl, bármely mintavétellel.")
                : QStringLiteral("WAV fájl, 8 bites, mono, 44100Hz mintavétellel."));
    };
    // The box was checked before the connection exists, so no signal reports its first state and
    // the hint has to be set by hand.
    showAccepted(true);
    connect(chkNoiseTolerant, &QCheckBox::toggled, this, showAccepted);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(BuildResultArea(), 1);

    // Each call places its second widget after its first, so the pairs form one chain, each
    // starting where the previous one ended. A widget added in the middle needs both neighbouring
    // pairs changed.
    setTabOrder(Button2, Button1);
    setTabOrder(Button1, editMostPossibleLoHiLen);
    setTabOrder(editMostPossibleLoHiLen, editNoiseMaxLen);
    setTabOrder(editNoiseMaxLen, editNoiseMaxDiff);
    setTabOrder(editNoiseMaxDiff, editMinLoHi);
    setTabOrder(editMinLoHi, editMaxLoHi);
    setTabOrder(editMaxLoHi, editMaxPrgSize);
    setTabOrder(editMaxPrgSize, chkNoiseTolerant);
    setTabOrder(chkNoiseTolerant, cmbChannel);
    setTabOrder(cmbChannel, chkMerge);
    setTabOrder(chkMerge, Button3);
    setTabOrder(Button3, cmbView);
    setTabOrder(cmbView, tableResults);
    setTabOrder(tableResults, chkInnerHeaders);
    setTabOrder(chkInnerHeaders, memoLog);

    for (QWidget* w : std::initializer_list<QWidget*>{
             editMostPossibleLoHiLen, editNoiseMaxLen, editNoiseMaxDiff, editMinLoHi, editMaxLoHi,
             editMaxPrgSize, memoLog->viewport(), tableResults->viewport()}) {
        // These widgets receive drag events themselves, before the window does; an edit field
        // would take a dropped file as text. For the log and the table it is the viewport that
        // gets the events. eventFilter hands file drops to the window.
        w->installEventFilter(this);
    }

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

    // Room for the results from the start, within the screen.
    QSize size = sizeHint().expandedTo(QSize(920, 680));
    // On a screen with 1280 x 720 available the limit is 1152 x 648, so a wished 920 x 680 becomes
    // 920 x 648. The minimum size is applied last and wins over the screen limit.
    if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size() * 0.9);
    resize(size.expandedTo(minimumSizeHint()));

    FormCreate();
}

TForm1::~TForm1() = default;

// Makes the settings box and sets the member pointers to its fields. The fields start with the
// defaults, which ReadSettings later reads back member by member.
QGroupBox* TForm1::BuildSettingsBox() {
    auto* box = new QGroupBox(QStringLiteral("Felismerési beállítások"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    // The box does not grow beyond its preferred width and keeps its height, so spare room goes to
    // the rest of the window.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(grid->horizontalSpacing() * 2);
    editMostPossibleLoHiLen = AddLabelledEdit(
        grid, 0, 0, "editMostPossibleLoHiLen", QStringLiteral("Legvalószínűbb lo/hi távolság"),
        Default(&zantor::RecognitionSettings::MostPossibleLoHiLen));
    editNoiseMaxLen =
        AddLabelledEdit(grid, 1, 0, "editNoiseMaxLen", QStringLiteral("Zaj mintahossz max"),
                        Default(&zantor::RecognitionSettings::NoiseMaxLen));
    editNoiseMaxDiff = AddLabelledEdit(grid, 1, 1, "editNoiseMaxDiff",
                                       QStringLiteral("Zaj amplitúdó különbség max."),
                                       Default(&zantor::RecognitionSettings::NoiseMaxDiff));
    editMinLoHi = AddLabelledEdit(grid, 2, 0, "editMinLoHi", QStringLiteral("Min. lo/hi távolság"),
                                  Default(&zantor::RecognitionSettings::MinLoHi));
    editMaxLoHi = AddLabelledEdit(grid, 2, 1, "editMaxLoHi", QStringLiteral("Max lo/hi távolság"),
                                  Default(&zantor::RecognitionSettings::MaxLoHi));
    editMaxPrgSize =
        AddLabelledEdit(grid, 3, 0, "editMaxPrgSize", QStringLiteral("Max. program méret"),
                        Default(&zantor::RecognitionSettings::MaxPrgSize));
    chkNoiseTolerant = new QCheckBox(QStringLiteral("Zajtűrő dekódolás"), box);
    chkNoiseTolerant->setObjectName(QStringLiteral("chkNoiseTolerant"));
    chkNoiseTolerant->setChecked(true);
    // Beside the last field, level with its edit.
    grid->addWidget(chkNoiseTolerant, 3, 1, Qt::AlignBottom);

    auto* channelLabel = new QLabel(QStringLiteral("&Csatorna:"), box);
    channelLabel->setObjectName(QStringLiteral("lblChannel"));
    cmbChannel = new QComboBox(box);
    cmbChannel->setObjectName(QStringLiteral("cmbChannel"));
    // LoadFiles casts the index of the chosen item to ChannelChoice, so the order here must stay
    // that of the enumeration: the first item is value 0, the last is value 3.
    cmbChannel->addItems({QStringLiteral("automatikus"), QStringLiteral("bal"),
                          QStringLiteral("jobb"), QStringLiteral("átlag")});
    cmbChannel->setToolTip(
        QStringLiteral("Sztereó felvételnél a beolvasott csatorna; az automatikus a jobb "
                       "jel/zaj arányút választja, és a hibás blokkokhoz a másikat is "
                       "beolvassa."));
    // The mnemonic in the label, Alt+C, moves the focus to the combo box through this link.
    channelLabel->setBuddy(cmbChannel);
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(cmbChannel, 1);
    grid->addLayout(channelRow, 4, 0);

    // Read in two places: Button2Click allows several files when it is checked, and RunSeveral
    // merges when it is checked. Several files can also arrive by a drop while it is off, and are
    // then converted separately.
    chkMerge = new QCheckBox(QStringLiteral("Több felvétel egy kazettáról (összefésülés)"), box);
    chkMerge->setObjectName(QStringLiteral("chkMerge"));
    chkMerge->setToolTip(
        QStringLiteral("Az egyszerre betöltött felvételek ugyanannak a kazettának a felvételei: "
                       "minden programot egyszer ment, abból a felvételből, amelyik épen "
                       "olvasta, vagy a felvételek olvasataiból szavazva (javított). Kikapcsolva "
                       "a felvételek külön kazetták, egymás után konvertálva."));
    grid->addWidget(chkMerge, 4, 1);
    return box;
}

// Makes both table models and the widgets that show them. Both models live as long as the window;
// SetTableModel switches the table between them.
QWidget* TForm1::BuildResultArea() {
    results = new zantor::app::ResultsModel(this);
    merged = new zantor::app::MergeModel(this);

    tapeMap = new zantor::app::TapeMap(this);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setTextFormat(Qt::PlainText);
    lblSummary->setWordWrap(true);
    QFont bold = lblSummary->font();
    bold.setBold(true);
    lblSummary->setFont(bold);

    tableResults = new QTableView(this);
    tableResults->setObjectName(QStringLiteral("tableResults"));
    // setModel creates the selection model, so it has to come before the connection to
    // currentRowChanged below. SetTableModel makes that connection again for each new selection
    // model.
    tableResults->setModel(results);
    tableResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableResults->setSelectionMode(QAbstractItemView::SingleSelection);
    tableResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableResults->setAlternatingRowColors(true);
    tableResults->setWordWrap(false);
    tableResults->setTextElideMode(Qt::ElideMiddle);  // a file name keeps its both ends
    tableResults->verticalHeader()->hide();
    tableResults->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tableResults->horizontalHeader()->setStretchLastSection(true);
    // The header and a few rows at the least.
    tableResults->setMinimumSize(fontMetrics().averageCharWidth() * 30, fontMetrics().height() * 8);
    tableResults->resizeColumnsToContents();
    connect(tableResults, &QTableView::doubleClicked, this, &TForm1::ResultActivated);
    connect(tableResults->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TForm1::RowChosen);
    // Turns a click on the map into a table row. A merged table knows rows by take and tape
    // position, so the place index is first looked up in the run shown on the map; the plain table
    // finds the row from the index itself.
    connect(tapeMap, &zantor::app::TapeMap::placeClicked, this, [this](size_t place) {
        int row = -1;
        if (tableResults->model() == merged) {
            // The merged model is in the table only while runs_ is filled, since ClearViews takes
            // it out when it empties runs_; at() would throw otherwise.
            const auto& places = runs_.at(mapRecording_).result.places;
            if (place < places.size()) row = merged->RowAt(mapRecording_, places[place].position);
        } else {
            row = results->RowOfPlace(place);
        }
        // A place without a row leaves the selection alone. Selecting a row also makes it current,
        // which calls RowChosen; in a merged table that may switch the map to the take the program
        // was made from.
        if (row >= 0) tableResults->selectRow(row);
    });

    memoLog = new QPlainTextEdit(this);
    memoLog->setObjectName(QStringLiteral("memoLog"));
    memoLog->setReadOnly(true);
    memoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoLog->setMinimumSize(fontMetrics().averageCharWidth() * 20, fontMetrics().height() * 8);

    chkInnerHeaders =
        new QCheckBox(QStringLiteral("Blokkok adatai közt olvasott fejlécek is"), this);
    chkInnerHeaders->setObjectName(QStringLiteral("chkInnerHeaders"));
    chkInnerHeaders->setToolTip(
        QStringLiteral("Egy-egy menet a blokkok adataiban is talál fejlécet (A5): ezek nem a "
                       "szalag blokkjai. A napló mindet felsorolja."));
    // Hiding or showing rows changes which texts are in the table, so the column widths are
    // measured again.
    connect(chkInnerHeaders, &QCheckBox::toggled, this, [this](bool on) {
        results->SetShowInner(on);
        FitColumns();
    });

    lblView = new QLabel(QStringLiteral("&Eredmény:"), this);
    lblView->setObjectName(QStringLiteral("lblView"));
    cmbView = new QComboBox(this);
    cmbView->setObjectName(QStringLiteral("cmbView"));
    cmbView->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lblView->setBuddy(cmbView);
    // A choice by the user arrives here. Code that fills or clears the box blocks its signals, so
    // that ShowView does not run on a half-filled list.
    connect(cmbView, &QComboBox::currentIndexChanged, this, &TForm1::ShowView);
    auto* viewRow = new QHBoxLayout;
    viewRow->addWidget(lblView);
    viewRow->addWidget(cmbView);
    viewRow->addStretch(1);
    // Both stay hidden for a single recording; RunSeveral shows them and ClearViews hides them
    // again.
    lblView->hide();
    cmbView->hide();

    auto* tableArea = new QWidget(this);
    auto* tableLayout = new QVBoxLayout(tableArea);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addLayout(viewRow);
    tableLayout->addWidget(lblSummary);
    tableLayout->addWidget(tableResults, 1);
    tableLayout->addWidget(chkInnerHeaders);

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->setChildrenCollapsible(false);
    lower->addWidget(tableArea);
    lower->addWidget(memoLog);
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 2);

    auto* area = new QSplitter(Qt::Vertical, this);
    area->setObjectName(QStringLiteral("resultSplitter"));
    area->setChildrenCollapsible(false);
    area->addWidget(tapeMap);
    area->addWidget(lower);
    area->setStretchFactor(0, 1);
    area->setStretchFactor(1, 1);
    return area;
}

// Puts the window in its unloaded state, with no recordings and default settings.
void TForm1::FormCreate() {
    loaded_.clear();
    settings_ = zantor::RecognitionSettings{};
}

// Without a recording this refers to a shared empty buffer, so the caller gets a valid reference
// in both cases. Of several recordings it is the first. The next load empties loaded_, so the
// reference must not be kept across one.
const zantor::SampleBuffer& TForm1::Samples() const {
    static const zantor::SampleBuffer none;
    return loaded_.empty() ? none : loaded_.front().samples;
}

QStringList TForm1::LoadedFiles() const {
    QStringList files;
    for (const Recording& r : loaded_) files << r.file;
    return files;
}

void TForm1::SetStatus(const QString& text) { lblStatus->setText(text); }

// Delivering events repaints the new text but also lets clicks, drops and a close request in
// during a run. This is why the handlers look at running_.
void TForm1::ReportStatus(const std::string& text) {
    SetStatus(QString::fromUtf8(text));
    QCoreApplication::processEvents();
}

void TForm1::PumpMessages() { QCoreApplication::processEvents(); }

void TForm1::Button2Click() {
    if (running_) return;  // the run reads the samples
    // Execute uses this folder while FileName is empty, as before the first load; later the dialog
    // opens on the last file instead.
    OpenDialog1.InitialDir = UserSettings().value(kLastFolderKey).toString();
    OpenDialog1.Multiple = chkMerge->isChecked();
    if (!OpenDialog1.Execute()) return;
    LoadFiles(OpenDialog1.Multiple ? OpenDialog1.Files : QStringList{OpenDialog1.FileName});
}

void TForm1::LoadFile(const QString& fileName) { LoadFiles({fileName}); }

// All or nothing: the old recordings are given up first, and if one file fails none of the new
// ones stays. A call during a run, or with no names, changes nothing.
void TForm1::LoadFiles(const QStringList& fileNames) {
    if (running_ || fileNames.isEmpty()) return;
    QStringList files;
    for (const QString& name : fileNames) {
        const QString path = QFileInfo(name).absoluteFilePath();
        // Compared as absolute paths, so "a.wav" and the full path of the same file count once.
        // The first occurrence keeps its place, and that order becomes the numbering of the
        // recordings.
        if (!files.contains(path)) files << path;
    }
    // Button1Click later takes the path of a single recording from here, so this has to name the
    // first loaded file even when it came by a drop and not from the dialog.
    OpenDialog1.FileName = files.first();
    // Remembered before anything is read, so a load that fails also moves the starting folder.
    UserSettings().setValue(kLastFolderKey, QFileInfo(OpenDialog1.FileName).absolutePath());
    // The samples go now; neither button may act on them until the load is over, and the
    // map lets go of them.
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    tapeMap->Clear();
    ClearViews();
    loaded_.clear();
    // Empties the table, the bands on the map and the log pane. It leaves the summary line alone,
    // so that is cleared separately.
    ShowResult(nullptr, std::string());
    lblSummary->clear();
    // Repaint where the dialog stood before a possibly long read.
    QCoreApplication::processEvents();

    zantor::SoundInputOptions input;
    input.strict = !chkNoiseTolerant->isChecked();
    // A combo box with no selection has index -1, which becomes 0, the first choice.
    input.channel = static_cast<zantor::ChannelChoice>(std::max(0, cmbChannel->currentIndex()));
    const bool several = files.size() > 1;
    bool loaded = false;
    for (const QString& file : files) {
        // Of several recordings each message names its own.
        const QString prefix = several ? FileNameOf(file) + QStringLiteral(": ") : QString();
        MessageBoxSink messages(dialogs_, this, prefix);
        Recording recording{file, {}};
        zantor::SoundInputInfo info;
        try {
            // encodeName gives the bytes the file system uses for the name; the sample buffer is
            // filled in place and moved to loaded_ only on success.
            loaded = zantor::LoadSound(QFile::encodeName(file).toStdString(), recording.samples,
                                       messages, input, &info);
            if (loaded && !info.warningText.empty()) {
                dialogs_.ShowMessage(this, prefix + QString::fromUtf8(info.warningText));
            }
            // The classic reader refuses some files silently; of several, the user must
            // learn which one stopped the load.
            if (!loaded && several && !messages.shown) {
                dialogs_.ShowError(this, prefix + QStringLiteral("a felvételt nem sikerült "
                                                                 "betölteni."));
            }
        } catch (const std::exception& e) {
            // The assignment above is skipped when LoadSound throws, so loaded would still be true
            // from the previous file.
            loaded = false;
            dialogs_.ShowError(this, prefix + QString::fromUtf8(e.what()));
        }
        // The first failure ends the loop, so after it loaded is true only if each file was read.
        // The list is not empty, so the loop has run at least once.
        if (!loaded) break;
        loaded_.push_back(std::move(recording));
        QCoreApplication::processEvents();
    }
    // Takes of one tape are all there, or none is.
    if (!loaded) loaded_.clear();
    Button2->setEnabled(true);
    if (loaded) {
        // The map is given a raw pointer to the samples, so this waits until loaded_ is complete
        // and its entries no longer move.
        ShowMapOf(0);
        if (several) {
            QStringList names;
            for (const QString& file : files) names << FileNameOf(file);
            // The count is filled in first and the names last: a name that contains %2 would
            // otherwise be taken for a placeholder by the next arg.
            SetStatus(QStringLiteral("%1 felvétel betöltve: %2")
                          .arg(files.size())
                          .arg(names.join(QStringLiteral(", "))));
        } else {
            SetStatus(QStringLiteral("File betöltve: ") + OpenDialog1.FileName);
        }
        Button1->setEnabled(true);
    } else {
        SetStatus(QStringLiteral("nincs betöltött file"));
        Button1->setEnabled(false);
    }
}

// Puts a recording on the map, with the bands of its run if it has a successful one. The samples
// are passed on just when needed; the bands are set on each call.
void TForm1::ShowMapOf(size_t recording) {
    if (recording >= loaded_.size()) return;
    const zantor::SampleBuffer& samples = loaded_[recording].samples;
    // After a load the number can be the same while the samples are new. LoadFiles has cleared the
    // map by then, so its zero sample count forces the update.
    if (recording != mapRecording_ || tapeMap->Overview().SampleCount() == 0) {
        tapeMap->SetSamples(samples.data(), samples.SampleCount, samples.SampleRate);
        mapRecording_ = recording;
    }
    // runs_ may be shorter than loaded_: it is empty before a run and after a single conversion,
    // and a merge stops at its first failure.
    if (recording < runs_.size() && !runs_[recording].failed) {
        tapeMap->SetBands(zantor::app::TapeMap::BandsOf(runs_[recording].result));
    } else {
        tapeMap->SetBands({});
    }
}

// Handed to the job as a callback, so the values are those in the fields at the moment the job
// asks, not at the click.
zantor::RecognitionSettings TForm1::ReadSettings() {
    settings_.NoiseMaxLen = ReadField(editNoiseMaxLen, &zantor::RecognitionSettings::NoiseMaxLen);
    settings_.NoiseMaxDiff =
        ReadField(editNoiseMaxDiff, &zantor::RecognitionSettings::NoiseMaxDiff);
    settings_.MostPossibleLoHiLen =
        ReadField(editMostPossibleLoHiLen, &zantor::RecognitionSettings::MostPossibleLoHiLen);
    settings_.MinLoHi = ReadField(editMinLoHi, &zantor::RecognitionSettings::MinLoHi);
    settings_.MaxLoHi = ReadField(editMaxLoHi, &zantor::RecognitionSettings::MaxLoHi);
    settings_.MaxPrgSize = ReadField(editMaxPrgSize, &zantor::RecognitionSettings::MaxPrgSize);
    return settings_;
}

void TForm1::Button1Click() {
    // The button is enabled only while recordings are loaded, so this check also guarantees that
    // loaded_.front() below exists when the method is called directly.
    if (running_ || !Button1->isEnabled()) return;
    if (loaded_.size() > 1) {
        RunSeveral();
        return;
    }
    Button1->setEnabled(false);
    // A load would replace the samples under the run.
    Button2->setEnabled(false);
    // Set before the job starts, because the job reports to this window and each report can
    // deliver a click, a drop or a close.
    running_ = true;
    ShowResult(nullptr, std::string());
    lblSummary->clear();

    const std::string wavPath = QFile::encodeName(OpenDialog1.FileName).toStdString();
    zantor::ConversionOptions options;
    options.NoiseTolerant = chkNoiseTolerant->isChecked();
    QString failure;
    bool failed = false;
    zantor::ConversionResult result;
    // The flag and the buttons are restored after the block, so a failure is noted here and shown
    // later, when the window works again.
    try {
        result = zantor::RunConversionJob(
            loaded_.front().samples, wavPath, [this] { return ReadSettings(); }, options, *this);
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }

    running_ = false;
    Button2->setEnabled(true);
    // The samples are still loaded: a failed run may be tried again (after freeing room on
    // the disk, say).
    Button1->setEnabled(true);
    if (failed) {
        // A failed run returns no result and so no log name; the name is worked out from the
        // recording's path to show what was logged before the failure.
        ShowResult(nullptr, zantor::ConversionLog::LogFileName(wavPath));
        lblSummary->setText(QStringLiteral("A konvertálás hibával megszakadt: ") + failure);
        dialogs_.ShowError(this, failure);
    } else {
        ShowResult(&result, result.logFile);
    }
    // closeEvent refused the request during the run. With running_ false again, this second
    // attempt goes through, after any error has been read.
    if (closeRequested_) close();
}

// Each recording through the job the command line runs; as takes of one tape none saves a
// program by itself and the merge saves them, as `zantor-convert --merge` does.
void TForm1::RunSeveral() {
    // Read once: the box can be switched while events are delivered, and saving by the jobs and
    // saving by the merge must not both happen or both be left out.
    const bool merge = chkMerge->isChecked();
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    running_ = true;
    // Empties runs_ and drops an old merge, so that the entries added below line up with loaded_
    // from index 0.
    ClearViews();
    ShowResult(nullptr, std::string());
    lblSummary->clear();

    zantor::ConversionOptions options;
    options.NoiseTolerant = chkNoiseTolerant->isChecked();
    QStringList failures;
    // Events are delivered inside this loop, yet loaded_ stays as it is, because LoadFiles returns
    // at once while running_ is set.
    for (const Recording& recording : loaded_) {
        const std::string wavPath = QFile::encodeName(recording.file).toStdString();
        PrefixedStatus status(*this, FileNameOf(recording.file).toStdString() + ": ");
        // Added before the job runs, so a failed recording has an entry too and runs_[i] belongs
        // to loaded_[i]. The reference is used only until the next entry is added.
        RecordingRun& run = runs_.emplace_back();
        run.logFile = zantor::ConversionLog::LogFileName(wavPath);
        try {
            run.result = zantor::RunConversionJob(
                recording.samples, wavPath, [this] { return ReadSettings(); }, options, status, {},
                !merge);
        } catch (const std::exception& e) {
            run.failed = true;
            run.failure = QString::fromUtf8(e.what());
            failures << FileNameOf(recording.file) + QStringLiteral(": ") + run.failure;
            // A merge without one of its takes would save what that take may have read whole.
            if (merge) break;
        }
    }

    QString mergeFailure;
    if (merge && failures.isEmpty()) {
        // These point into runs_, so they are collected after the last entry was added; a growing
        // runs_ could move its entries.
        std::vector<const zantor::ConversionResult*> takes;
        std::vector<zantor::RecordingInfo> recordings;
        for (const RecordingRun& run : runs_) {
            takes.push_back(&run.result);
            recordings.push_back(run.result.recording);
        }
        LinesLog notes;
        try {
            // The merged programs go to a folder derived from the path of the first recording.
            zantor::MergeResult result = zantor::MergeAndSave(
                takes, zantor::MergeFolder(QFile::encodeName(loaded_.front().file).toStdString()),
                notes);
            // Made before the result is moved into the model below, since the summary text still
            // reads it.
            mergeLog_ =
                QString::fromStdString(zantor::MergeSummaryText(result, takes) + notes.lines);
            if (mergeLog_.endsWith(QLatin1Char('\n'))) mergeLog_.chop(1);
            merged->SetMerge(std::move(result), std::move(recordings));
            // Reached only when saving succeeded. After a failure the list below has no merge
            // entry, and its first item is the first recording.
            hasMerge_ = true;
        } catch (const std::exception& e) {
            mergeFailure = QString::fromUtf8(e.what());
        }
    }

    running_ = false;
    Button2->setEnabled(true);
    Button1->setEnabled(true);
    if (failures.isEmpty() && mergeFailure.isEmpty()) SetStatus(QStringLiteral("Kész!"));

    // Adding the first item to an empty combo box changes its index and would call ShowView while
    // the list is being filled. ShowView(0) below does it once, at the end.
    cmbView->blockSignals(true);
    if (hasMerge_) cmbView->addItem(QStringLiteral("Összefésülés"));
    // Counts runs_, not loaded_: if the second of three takes fails in a merge, there are two runs
    // and two entries, and the third take is not listed.
    for (size_t i = 0; i < runs_.size(); ++i) {
        cmbView->addItem(
            QStringLiteral("%1. felvétel: %2").arg(i + 1).arg(FileNameOf(loaded_[i].file)));
    }
    cmbView->setCurrentIndex(0);
    cmbView->blockSignals(false);
    lblView->show();
    cmbView->show();
    ShowView(0);

    if (merge && !failures.isEmpty()) {
        dialogs_.ShowError(this, QStringLiteral("A konvertálás hibával megszakadt: %1\n\n"
                                                "Az összefésülés elmaradt, egy program sem "
                                                "lett mentve.")
                                     .arg(failures.first()));
    } else if (!mergeFailure.isEmpty()) {
        // Has to follow ShowView(0), which writes the summary of the first recording to the same
        // label.
        lblSummary->setText(QStringLiteral("Az összefésülés mentése hibával megszakadt: ") +
                            mergeFailure);
        dialogs_.ShowError(this, QStringLiteral("Az összefésülés mentése hibával "
                                                "megszakadt: ") +
                                     mergeFailure);
    } else if (!failures.isEmpty()) {
        // Without a merge the recordings are independent, so all failures are listed together, one
        // to a line, and the results of the others stay in the views.
        dialogs_.ShowError(this, QStringLiteral("A konvertálás hibával megszakadt:\n") +
                                     failures.join(QLatin1Char('\n')));
    }
    if (closeRequested_) close();
}

// Undoes what RunSeveral set up. It runs before each load and each run of several, so no view is
// left pointing at recordings or results that are gone.
void TForm1::ClearViews() {
    cmbView->blockSignals(true);
    cmbView->clear();
    cmbView->blockSignals(false);
    lblView->hide();
    cmbView->hide();
    runs_.clear();
    hasMerge_ = false;
    mergeLog_.clear();
    merged->Clear();
    // The plain model is the resting state: clicks on the map read runs_ when the merged one is in
    // the table, and runs_ has just been emptied.
    SetTableModel(results);
    chkInnerHeaders->setEnabled(true);
}

void TForm1::SetTableModel(QAbstractItemModel* model) {
    // Setting the same model again would be wasted work here and would connect RowChosen a second
    // time.
    if (tableResults->model() == model) return;
    // The view makes a selection model per model and leaves the old one to its caller.
    QItemSelectionModel* old = tableResults->selectionModel();
    tableResults->setModel(model);
    // Deleted only after setModel, as the view uses it until then. Its connection to RowChosen
    // goes with it, so the new one is connected below.
    delete old;
    connect(tableResults->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TForm1::RowChosen);
}

// Shows one entry of cmbView in the table, map, summary and log. The index -1 of an empty box is
// ignored.
void TForm1::ShowView(int index) {
    if (index < 0 || runs_.empty()) return;
    if (hasMerge_ && index == 0) {
        SetTableModel(merged);
        // Headers inside a block are no blocks of the tape; the merge never has them.
        chkInnerHeaders->setEnabled(false);
        // The merged view starts on the first recording; RowChosen moves the map to another take
        // when a row calls for it.
        ShowMapOf(0);
        lblSummary->setText(zantor::app::MergeSummaryLine(merged->Merge(), runs_.size()));
        FitColumns();
        memoLog->setPlainText(mergeLog_);
        return;
    }
    // The merge takes entry 0 and shifts the recordings by one: index 2 is runs_[1] with a merge
    // and runs_[2] without.
    const size_t r = static_cast<size_t>(index - (hasMerge_ ? 1 : 0));
    if (r >= runs_.size()) return;
    SetTableModel(results);
    chkInnerHeaders->setEnabled(true);
    ShowMapOf(r);
    const RecordingRun& run = runs_[r];
    if (run.failed) {
        results->Clear();
        FitColumns();
        ShowLog(run.logFile);
        lblSummary->setText(QStringLiteral("A konvertálás hibával megszakadt: ") + run.failure);
    } else {
        results->SetResult(run.result);
        // The model is told the state of the box each time, since the box may have been switched
        // while another view was shown.
        results->SetShowInner(chkInnerHeaders->isChecked());
        lblSummary->setText(zantor::app::SummaryText(run.result));
        FitColumns();
        ShowLog(run.result.logFile);
    }
}

// Moves the map to the place behind the current row. The index is invalid when the table has no
// current row, as after it was emptied.
void TForm1::RowChosen(const QModelIndex& current) {
    if (!current.isValid()) return;
    if (tableResults->model() != merged) {
        tapeMap->ShowPlace(results->PlaceOfRow(current.row()));
        return;
    }
    // A merged program on the map of the take its file is made of.
    const size_t take = merged->TakeOfRow(current.row());
    if (take >= runs_.size()) return;
    // The map must hold this take before ShowPlace, because a place index has meaning only within
    // the run it came from.
    ShowMapOf(take);
    // The merged program is known by its position on the tape; PlaceAt looks for it in this take's
    // own places and may find none, in which case the map just shows the take.
    const auto place =
        zantor::app::PlaceAt(runs_[take].result, merged->ProgramOfRow(current.row()).position);
    if (place) tapeMap->ShowPlace(*place);
}

// Shows a single conversion, or with a null result empties the table and the bands. In the null
// case the summary is left to the caller, which clears it or writes the failure there.
void TForm1::ShowResult(const zantor::ConversionResult* result, const std::string& logFile) {
    if (result) {
        tapeMap->SetBands(zantor::app::TapeMap::BandsOf(*result));
        results->SetResult(*result);
        results->SetShowInner(chkInnerHeaders->isChecked());
        lblSummary->setText(zantor::app::SummaryText(*result));
        FitColumns();
    } else {
        tapeMap->SetBands({});
        results->Clear();
        FitColumns();
    }
    ShowLog(logFile);
}

// The widths are measured from the present contents, so this has to be called after each change of
// rows or model.
void TForm1::FitColumns() {
    tableResults->resizeColumnsToContents();
    // A name read from noise may be long; the other columns keep their room.
    const int widest = fontMetrics().averageCharWidth() * 36;
    // With an average character of 7 pixels the limit is 252: a column of 400 is cut to 252, one
    // of 100 stays as it is.
    for (int c = 0; c < tableResults->model()->columnCount(); ++c) {
        if (tableResults->columnWidth(c) > widest) tableResults->setColumnWidth(c, widest);
    }
}

// An empty name, or a file that cannot be read, leaves the pane empty without a message.
void TForm1::ShowLog(const std::string& logFile) {
    memoLog->clear();
    if (logFile.empty()) return;
    QFile file(QFile::decodeName(logFile.c_str()));
    // Only a log that is a file: what stands under its name after a failure may not be.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return;
    // Reads from the start, at most 67108864 bytes, so of a longer log it is the end that is not
    // shown.
    const QByteArray bytes = file.read(kLogShownBytes);
    // The log is in Windows-1250, so it is converted to UTF-8 before it becomes a QString; read as
    // UTF-8 directly, its accented letters would come out wrong.
    QString text = QString::fromStdString(
        zantor::Win1250ToUtf8(std::string_view(bytes.constData(), size_t(bytes.size()))));
    // Done before the check for a last newline, so that a closing CR LF is removed as a whole.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);  // no empty line under the last
    memoLog->setPlainText(text);
}

// A double click opens the folder of the row's file. A row that has no file does nothing.
void TForm1::ResultActivated(const QModelIndex& index) {
    if (!index.isValid()) return;
    const QString file = tableResults->model() == merged ? merged->FileOfRow(index.row())
                                                         : results->FileOfRow(index.row());
    if (file.isEmpty() || !openFolder_) return;
    openFolder_(QFileInfo(file).absolutePath());
}

void TForm1::Button3Click() {
    if (!about_) return;
    // Over the window, wherever it stands now.
    about_->ensurePolished();
    // The dialog needs its final size before it is centred: its frame is read next, and a later
    // change of size would put it off centre.
    about_->adjustSize();
    QRect box = about_->frameGeometry();
    box.moveCenter(frameGeometry().center());
    about_->move(box.topLeft());
    about_->exec();
}

// The run is still on the call stack and uses this window's members, so closing is put off. The
// request is remembered, and the run calls close() when it ends.
void TForm1::closeEvent(QCloseEvent* event) {
    if (running_) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Qt sends a drop only to a widget that has accepted the drag, so refusing here during a run also
// keeps the drop away.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!running_ && !DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Takes file drags away from the child widgets. A drag without local files, such as text moved
// between two fields, falls through to the widget's own handling.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both kinds of event.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DroppedFiles(drag->mimeData()).isEmpty()) break;
            // During a run the drag is refused but still reported as handled below; otherwise the
            // edit field would get it and could accept the file as text.
            if (running_) {
                drag->ignore();
            } else {
                drag->acceptProposedAction();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (DroppedFiles(drop->mimeData()).isEmpty()) break;
            // The window's own handler checks running_ again and starts the load, so a drop on a
            // child behaves like one on the window.
            dropEvent(drop);
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// Accepts several files whatever chkMerge says; the box decides at the conversion whether they are
// takes of one tape or separate ones.
void TForm1::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (running_ || files.isEmpty()) return;
    // The answer to the drag source is settled before the load, which may take long and may show
    // message boxes.
    event->acceptProposedAction();
    LoadFiles(files);
}
