/*
 * Shows what a conversion gave: the tape map above, and below it the table beside tabs for detail,
 * listing and log. ShowRun takes one recording and ShowRuns several, perhaps with a merge; runs_
 * keeps them, and ShowView puts one run or the merge on display. The table serves two models, so
 * the handlers ask which one is in it before they read a row. RowChosen moves the map to a row's
 * block, and PlaceClicked selects the row of a block on the map. runs_ and recordings_ are indexed
 * alike; mapRecording_ is the recording on the map.
 */
#include "app/results_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/listing_pane.h"
#include "app/merge_model.h"
#include "app/results_model.h"
#include "app/tape_map.h"
#include "app/tape_strip.h"

namespace zantor::app {

namespace {

// More log than this is not shown in the pane (the file keeps it all).
constexpr qint64 kLogShownChars = qint64{64} << 20;

}  // namespace

// The order counts: the models come before the table and tabs that use them, the map before
// BuildTableArea connects to its clicks, and the labels and tabs before Retranslate writes their
// texts.
ResultsView::ResultsView(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setObjectName(QStringLiteral("resultSplitter"));
    results = new ResultsModel(this);
    merged = new MergeModel(this);
    QWidget* mapArea = BuildMapArea();
    QWidget* tableArea = BuildTableArea();
    BuildTabs();

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->setObjectName(QStringLiteral("lowerSplitter"));
    lower->setChildrenCollapsible(false);
    lower->addWidget(tableArea);
    lower->addWidget(tabs);
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 2);

    setChildrenCollapsible(false);
    // A widget made with a splitter as parent is at once a pane of it. The layouts, the tabs and
    // the lower splitter have taken their widgets out by now, and addWidget moves a known pane to
    // the end, so the map area is pane 0 and lower is pane 1 for the stretch factors below.
    addWidget(mapArea);
    addWidget(lower);
    setStretchFactor(0, 1);
    setStretchFactor(1, 1);
    ShowFolder(QString());
    Retranslate();
}

// The whole-tape strip over the zoomable map.
QWidget* ResultsView::BuildMapArea() {
    auto* mapArea = new QWidget(this);
    tapeMap = new TapeMap(mapArea);
    tapeStrip = new TapeStrip(tapeMap, mapArea);
    auto* mapLayout = new QVBoxLayout(mapArea);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(2);
    mapLayout->addWidget(tapeStrip);
    mapLayout->addWidget(tapeMap, 1);

    return mapArea;
}

// The summary, the folder, the table and its check box.
QWidget* ResultsView::BuildTableArea() {
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setWordWrap(true);
    QFont bold = summaryLabel->font();
    bold.setBold(true);
    summaryLabel->setFont(bold);
    folderLabel = new QLabel(this);
    folderLabel->setObjectName(QStringLiteral("folderLabel"));
    folderLabel->setTextFormat(Qt::PlainText);
    folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With the Ignored policy a long path does not force the area wider; ShowFolder puts the full
    // path in the tooltip.
    folderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderButton = new QPushButton(this);
    folderButton->setObjectName(QStringLiteral("folderButton"));
    folderButton->setAutoDefault(false);
    connect(folderButton, &QPushButton::clicked, this, &ResultsView::OpenOutputFolder);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel, 1);
    folderRow->addWidget(folderButton);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("resultsTable"));
    table->setModel(results);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);  // a file name keeps its both ends
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    // The header and a few rows at the least; as wide as time, name, outcome and file.
    table->setMinimumSize(fontMetrics().averageCharWidth() * 86, fontMetrics().height() * 6);
    connect(table, &QTableView::doubleClicked, this, &ResultsView::OpenFolderOf);
    // The selection model exists only once setModel has run, and it belongs to that model:
    // SetTableModel has to make this connection again after a change.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ResultsView::RowChosen);
    connect(tapeMap, &TapeMap::placeClicked, this, &ResultsView::PlaceClicked);

    innerHeadersCheck = new QCheckBox(this);
    innerHeadersCheck->setObjectName(QStringLiteral("innerHeadersCheck"));
    // A changed filter resets the model, which drops the selection and, through modelReset,
    // empties the detail and listing panes.
    connect(innerHeadersCheck, &QCheckBox::toggled, this, [this](bool on) {
        results->SetShowInner(on);
        FitColumns();
    });

    viewLabel = new QLabel(this);
    viewLabel->setObjectName(QStringLiteral("viewLabel"));
    viewCombo = new QComboBox(this);
    viewCombo->setObjectName(QStringLiteral("viewCombo"));
    viewCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    viewLabel->setBuddy(viewCombo);
    // ShowView runs on each change of the current item, so ShowRuns and Retranslate block the
    // combo's signals while they work on its items and call ShowView themselves.
    connect(viewCombo, &QComboBox::currentIndexChanged, this, &ResultsView::ShowView);
    auto* viewRow = new QHBoxLayout;
    viewRow->addWidget(viewLabel);
    viewRow->addWidget(viewCombo);
    viewRow->addStretch(1);
    // ShowRuns makes these visible; after ShowRun there is one run and nothing to choose.
    viewLabel->hide();
    viewCombo->hide();

    auto* tableArea = new QWidget(this);
    auto* tableLayout = new QVBoxLayout(tableArea);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addLayout(viewRow);
    tableLayout->addWidget(summaryLabel);
    tableLayout->addLayout(folderRow);
    tableLayout->addWidget(table, 1);
    tableLayout->addWidget(innerHeadersCheck);

    return tableArea;
}

// The chosen block's detail, its listing and the log, as tabs.
void ResultsView::BuildTabs() {
    detailPane = new QPlainTextEdit(this);
    detailPane->setObjectName(QStringLiteral("detailPane"));
    detailPane->setReadOnly(true);
    logPane = new QPlainTextEdit(this);
    logPane->setObjectName(QStringLiteral("logPane"));
    logPane->setReadOnly(true);
    logPane->setLineWrapMode(QPlainTextEdit::NoWrap);
    logPane->setMinimumSize(fontMetrics().averageCharWidth() * 20, fontMetrics().height() * 6);

    listingPane = new ListingPane(this);
    // A model reset clears the selection without a currentRowChanged signal, so RowChosen does not
    // hear of it. Without these connections the panes would go on showing a block that has left
    // the table.
    connect(results, &QAbstractItemModel::modelReset, listingPane, &ListingPane::Clear);
    connect(merged, &QAbstractItemModel::modelReset, listingPane, &ListingPane::Clear);
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(results), static_cast<QAbstractItemModel*>(merged)}) {
        connect(model, &QAbstractItemModel::modelReset, detailPane, &QPlainTextEdit::clear);
    }

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("resultTabs"));
    tabs->addTab(detailPane, QString());
    tabs->addTab(listingPane, QString());
    tabs->addTab(logPane, QString());
    tabs->setMinimumWidth(fontMetrics().averageCharWidth() * 28);
}

// Runs at the end of construction and at each language change, so it has to work with no result on
// display as well.
void ResultsView::Retranslate() {
    folderButton->setText(tr("&Mappa megnyitása"));
    folderButton->setToolTip(tr("A mentett fájlok mappája a fájlkezelőben"));
    innerHeadersCheck->setText(tr("Nem igazolt és blokkok adatai közt olvasott fejlécek is"));
    innerHeadersCheck->setToolTip(
        tr("Egy-egy menet a blokkok adataiban vagy a zajban is talál fejlécet (A5), amelyet "
           "semmi sem igazol (vezetőjel, olvasható név, program címe, második dekóder): ezek "
           "nem a szalag blokkjai, és nem számítanak. A napló mindet felsorolja."));
    viewLabel->setText(tr("&Eredmény:"));
    tabs->setTabText(0, tr("Blokk"));
    tabs->setTabText(1, tr("Listázás"));
    tabs->setTabText(2, tr("Napló"));
    detailPane->setPlaceholderText(
        tr("Válassz egy sort a táblázatban vagy egy sávot a szalagon: itt áll, mi lett a "
           "blokkal, és hol romlott el."));
    if (!folder_.isEmpty()) ShowFolder(folder_);
    // The combo's own texts, then what it shows, in the new words.
    if (!runs_.empty()) {
        viewCombo->blockSignals(true);
        // Walks the items in the order ShowRuns added them: the merge if there is one, then the
        // recordings. After ShowRun the combo has no items, and the test against count() ends the
        // loop at once.
        int item = 0;
        if (hasMerge_) viewCombo->setItemText(item++, tr("Összefésülés"));
        for (size_t i = 0; i < runs_.size() && recordings_ && item < viewCombo->count(); ++i) {
            viewCombo->setItemText(item++, tr("%1. felvétel: %2")
                                               .arg(i + 1)
                                               .arg(QFileInfo((*recordings_)[i].file).fileName()));
        }
        viewCombo->blockSignals(false);
        // ShowView may reset the model and lose the selection. The row number is enough to restore
        // it, because the same view is filled again in the same order.
        const int row = table->currentIndex().row();
        // An empty combo has the index -1; the single run of ShowRun is then drawn as view 0.
        ShowView(viewCombo->currentIndex() < 0 ? 0 : viewCombo->currentIndex());
        if (row >= 0) table->selectRow(row);
    }
}

void ResultsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QSplitter::changeEvent(event);
}

void ResultsView::ShowFolder(const QString& folder) {
    folder_ = folder;
    folderLabel->setVisible(!folder.isEmpty());
    folderButton->setVisible(!folder.isEmpty());
    folderLabel->setText(tr("Mentve ide: %1").arg(folder));
    folderLabel->setToolTip(folder);
}

bool ResultsView::OpenOutputFolder() { return OpenFolder(folder_); }

// Returns true when the opener reports success. folderNotOpened is for a failed attempt: an empty
// folder or an unset opener gives false without the signal.
bool ResultsView::OpenFolder(const QString& folder) {
    if (folder.isEmpty() || !openFolder_) return false;
    if (openFolder_(folder)) return true;
    emit folderNotOpened(folder);
    return false;
}

// Restores what ShowRun and ShowRuns build on: an empty combo, no merge, and the results model in
// the table. With samplesToo false the map keeps its samples but still loses its bands.
void ResultsView::Clear(bool samplesToo) {
    if (samplesToo) tapeMap->Clear();
    viewCombo->blockSignals(true);
    viewCombo->clear();
    viewCombo->blockSignals(false);
    viewLabel->hide();
    viewCombo->hide();
    runs_.clear();
    hasMerge_ = false;
    mergeLog_.clear();
    merged->Clear();
    // Comes before ShowResult, whose FitColumns measures the model that is in the table.
    SetTableModel(results);
    innerHeadersCheck->setEnabled(true);
    ShowResult(nullptr);
    logPane->clear();
    logShown_ = 0;
    summaryLabel->clear();
    ShowFolder(QString());
    tapeStrip->SetRows({});
}

void ResultsView::AppendLog(const QString& lines) {
    if (lines.isEmpty() || logShown_ >= kLogShownChars) return;
    // Takes what still fits: with 10 characters left, a text of 25 gives its first 10, and later
    // calls return at the test above.
    QString text = lines.left(kLogShownChars - logShown_);
    logShown_ += text.size();
    // appendPlainText starts a paragraph of its own: the pane's last line is ended here.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    logPane->appendPlainText(text);
}

// Expects the state Clear leaves, since it resets neither hasMerge_ nor the table's model. It sets
// bands but no samples, so the map must already hold this recording. After the move the run is
// read from runs_, not from the parameter.
void ResultsView::ShowRun(RecordingRun run) {
    runs_.clear();
    runs_.push_back(std::move(run));
    const RecordingRun& shown = runs_.front();
    ShowResult(shown.failed ? nullptr : &shown.result);
    ShowLog(shown.logText);
}

// Moves the runs and the merge out of outcome, so the caller must not count on them afterwards.
// Items are added to the combo without clearing it, which is why Clear has to come first.
void ResultsView::ShowRuns(ConvertOutcome& outcome) {
    runs_ = std::move(outcome.runs);
    hasMerge_ = outcome.merge.has_value();
    if (hasMerge_) {
        std::vector<RecordingInfo> recordings;
        for (const RecordingRun& run : runs_) recordings.push_back(run.result.recording);
        merged->SetMerge(std::move(*outcome.merge), std::move(recordings));
        mergeLog_ = outcome.mergeLog;
    }
    // The first item added to an empty combo becomes current and would signal ShowView before the
    // list and the folder are ready. ShowView(0) at the end draws the view once.
    viewCombo->blockSignals(true);
    if (hasMerge_) viewCombo->addItem(tr("Összefésülés"));
    // Entries of recordings_ are read by run index, so it must hold at least as many as runs_.
    // With a merge as item 0, run i is item i + 1; ShowView takes this shift off again.
    for (size_t i = 0; i < runs_.size() && recordings_; ++i) {
        viewCombo->addItem(
            tr("%1. felvétel: %2").arg(i + 1).arg(QFileInfo((*recordings_)[i].file).fileName()));
    }
    viewCombo->setCurrentIndex(0);
    viewCombo->blockSignals(false);
    viewLabel->show();
    viewCombo->show();
    // Where the files went: the merge's, else the first recording's.
    QString file;
    if (hasMerge_ && !merged->Merge().programs.empty()) {
        file = QString::fromStdString(merged->Merge().programs.front().file);
    }
    // Goes on until a run gives a path: failed runs are passed over, and a run that saved no
    // program offers the place of its log file instead.
    for (size_t i = 0; file.isEmpty() && i < runs_.size(); ++i) {
        const ConversionResult& r = runs_[i].result;
        if (runs_[i].failed) continue;
        file = QString::fromStdString(r.programs.empty() ? r.logFile : r.programs.front().file);
    }
    if (!file.isEmpty()) ShowFolder(QFileInfo(file).absolutePath());
    ShowView(0);
}

// An index outside recordings_ leaves the map as it is. A failed run still gets its samples drawn,
// but without bands.
void ResultsView::ShowMapOf(size_t recording) {
    if (!recordings_ || recording >= recordings_->size()) return;
    const SampleBuffer& samples = (*recordings_)[recording].samples;
    // Samples are loaded again for a different recording or an empty map, so moving between rows
    // of one take does not repeat the work.
    if (recording != mapRecording_ || tapeMap->Overview().SampleCount() == 0) {
        tapeMap->SetSamples(samples.data(), samples.SampleCount, samples.SampleRate);
        mapRecording_ = recording;
    }
    if (recording < runs_.size() && !runs_[recording].failed) {
        tapeMap->SetBands(TapeMap::BandsOf(runs_[recording].result));
    } else {
        tapeMap->SetBands({});
    }
    // The strip's rows are lined up with the take on the map, so they are made anew whenever that
    // may have changed.
    if (hasMerge_ && table->model() == merged) ShowTakeRows();
}

// One row per run, numbered from 1. The take on the map shows its own bands, and the others are
// aligned to its result. A failed run keeps its label without bands; if the take on the map failed
// there is nothing to align to, and no row has bands.
void ResultsView::ShowTakeRows() {
    std::vector<TapeStrip::Row> rows;
    const bool shownRead = mapRecording_ < runs_.size() && !runs_[mapRecording_].failed;
    for (size_t t = 0; t < runs_.size(); ++t) {
        TapeStrip::Row row;
        row.label = QStringLiteral("%1.").arg(t + 1);
        if (shownRead && !runs_[t].failed) {
            row.bands = t == mapRecording_
                            ? TapeMap::BandsOf(runs_[t].result)
                            : AlignedBands(runs_[t].result, runs_[mapRecording_].result);
        }
        rows.push_back(std::move(row));
    }
    tapeStrip->SetRows(std::move(rows));
}

void ResultsView::SetTableModel(QAbstractItemModel* model) {
    // Setting the same model again would lose the selection for nothing.
    if (table->model() == model) return;
    // The view makes a selection model per model and leaves the old one to its caller.
    QItemSelectionModel* old = table->selectionModel();
    table->setModel(model);
    // Deleted after setModel, when the view no longer uses it; its connection to RowChosen goes
    // with it.
    delete old;
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ResultsView::RowChosen);
}

// Turns a combo index into a run. With a merge, index 0 is the merge and index 2 is run 1; without
// one, index 2 is run 2. An index of -1, or a call before there are runs, changes nothing.
void ResultsView::ShowView(int index) {
    if (index < 0 || runs_.empty()) return;
    if (hasMerge_ && index == 0) {
        SetTableModel(merged);
        // Headers inside a block are no blocks of the tape; the merge never has them.
        innerHeadersCheck->setEnabled(false);
        // This is the index of no run, so ShowMapOf(0) finds a difference and loads the first
        // take's samples.
        mapRecording_ = runs_.size();  // the rows follow, whichever take comes first
        ShowMapOf(0);
        summaryLabel->setText(MergeSummaryLine(merged->Merge(), runs_.size()));
        FitColumns();
        logPane->setPlainText(mergeLog_);
        return;
    }
    const size_t r = static_cast<size_t>(index - (hasMerge_ ? 1 : 0));
    if (r >= runs_.size()) return;
    // Has to come before ShowMapOf, which would fill the strip with take rows again while the
    // merge's model is still in the table.
    SetTableModel(results);
    innerHeadersCheck->setEnabled(true);
    tapeStrip->SetRows({});
    ShowMapOf(r);
    const RecordingRun& run = runs_[r];
    if (run.failed) {
        results->Clear();
        FitColumns();
        ShowLog(run.logText);
        summaryLabel->setText(run.cancelled ? QStringLiteral("A konvertálás megszakítva.")
                                            : QStringLiteral("A konvertálás hibával megszakadt: ") +
                                                  run.failure);
    } else {
        // The model gets a copy, because the map's bands, row lookups and later switches of view
        // read the result in runs_.
        results->SetResult(run.result);
        results->SetShowInner(innerHeadersCheck->isChecked());
        summaryLabel->setText(SummaryText(run.result));
        FitColumns();
        ShowLog(run.logText);
    }
}

// Runs for a click in the table, for selectRow and for a current row that has gone; in the last
// case the index is invalid, both panes are emptied and the map stays.
void ResultsView::RowChosen(const QModelIndex& current) {
    // The chosen program's listing; a row that saved none clears the pane.
    const bool inMerge = table->model() == merged;
    listingPane->ShowFile(!current.isValid() ? QString()
                          : inMerge          ? merged->FileOfRow(current.row())
                                             : results->FileOfRow(current.row()));
    detailPane->setPlainText(!current.isValid() ? QString()
                             : inMerge          ? merged->DetailOfRow(current.row())
                                                : results->DetailOfRow(current.row()));
    if (!current.isValid()) return;
    if (table->model() != merged) {
        tapeMap->ShowPlace(results->PlaceOfRow(current.row()));
        return;
    }
    // A merged program on the map of the take its file is made of.
    const size_t take = merged->TakeOfRow(current.row());
    if (take >= runs_.size()) return;
    ShowMapOf(take);
    // A merge row knows its take and a position but no place index, so PlaceAt looks the place up
    // in that take's result. If it finds none, the map shows the take without moving to a block.
    const auto place = PlaceAt(runs_[take].result, merged->ProgramOfRow(current.row()).position);
    if (place) tapeMap->ShowPlace(*place);
}

// The way back from RowChosen. In the merge the clicked place becomes a position in the take on
// the map, and RowAt looks for its row; in a single run RowOfPlace does. A place without a row
// gives -1, and the selection stays. Selecting a new row calls RowChosen in turn.
void ResultsView::PlaceClicked(size_t place) {
    int row = -1;
    if (table->model() == merged) {
        if (mapRecording_ >= runs_.size()) return;
        const auto& places = runs_[mapRecording_].result.places;
        if (place < places.size()) row = merged->RowAt(mapRecording_, places[place].position);
    } else {
        row = results->RowOfPlace(place);
    }
    if (row >= 0) table->selectRow(row);
}

// Null empties the bands and the rows but leaves the summary and the folder, which Clear handles
// itself.
void ResultsView::ShowResult(const ConversionResult* result) {
    if (result) {
        tapeMap->SetBands(TapeMap::BandsOf(*result));
        results->SetResult(*result);
        results->SetShowInner(innerHeadersCheck->isChecked());
        summaryLabel->setText(SummaryText(*result));
        // With no program saved, the log file tells the folder; if that is empty too, the folder
        // line is hidden.
        const std::string& written =
            result->programs.empty() ? result->logFile : result->programs.front().file;
        ShowFolder(written.empty() ? QString()
                                   : QFileInfo(QString::fromStdString(written)).absolutePath());
    } else {
        tapeMap->SetBands({});
        results->Clear();
    }
    FitColumns();
}

// Fits the columns to their contents first and then only narrows, so a short column keeps its
// natural width.
void ResultsView::FitColumns() {
    table->resizeColumnsToContents();
    // A name read from noise may be long, and so may a file's; time, name, outcome and
    // file together fit the table's least width, so that none of them is out of sight.
    const int c = fontMetrics().averageCharWidth();
    // The order is that of the first four columns in both models. Name, outcome and file take at
    // most 14 + 26 + 30 = 70 characters of the table's least width of 86, which leaves 16 for the
    // time; further columns get up to 12.
    const int widest[] = {c * 1000, c * 14, c * 26, c * 30};
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        const int most = column < int(std::size(widest)) ? widest[column] : c * 12;
        if (table->columnWidth(column) > most) table->setColumnWidth(column, most);
    }
}

// Replaces the pane's text and sets logShown_ to its length, so a later AppendLog counts on from
// there towards the same limit.
void ResultsView::ShowLog(const QString& text) {
    QString shown = text.left(kLogShownChars);
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);  // no empty line under the last
    logPane->setPlainText(shown);
    logShown_ = shown.size();
}

// Opens the folder of the row's own file, which need not be the one named above the table. A row
// without a file does nothing.
void ResultsView::OpenFolderOf(const QModelIndex& index) {
    if (!index.isValid()) return;
    const QString file =
        table->model() == merged ? merged->FileOfRow(index.row()) : results->FileOfRow(index.row());
    if (file.isEmpty()) return;
    OpenFolder(QFileInfo(file).absolutePath());
}

}  // namespace zantor::app
