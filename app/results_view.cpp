#include "app/results_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "app/merge_model.h"
#include "app/results_model.h"
#include "app/tape_map.h"

namespace zantor::app {

namespace {

// More log than this is not shown in the pane (the file keeps it all).
constexpr qint64 kLogShownChars = qint64{64} << 20;

}  // namespace

ResultsView::ResultsView(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setObjectName(QStringLiteral("resultSplitter"));
    results = new ResultsModel(this);
    merged = new MergeModel(this);
    tapeMap = new TapeMap(this);

    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setWordWrap(true);
    QFont bold = summaryLabel->font();
    bold.setBold(true);
    summaryLabel->setFont(bold);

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
    // The header and a few rows at the least.
    table->setMinimumSize(fontMetrics().averageCharWidth() * 30, fontMetrics().height() * 8);
    table->resizeColumnsToContents();
    connect(table, &QTableView::doubleClicked, this, &ResultsView::OpenFolderOf);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ResultsView::RowChosen);
    connect(tapeMap, &TapeMap::placeClicked, this, &ResultsView::PlaceClicked);

    logPane = new QPlainTextEdit(this);
    logPane->setObjectName(QStringLiteral("logPane"));
    logPane->setReadOnly(true);
    logPane->setLineWrapMode(QPlainTextEdit::NoWrap);
    logPane->setMinimumSize(fontMetrics().averageCharWidth() * 20, fontMetrics().height() * 8);

    innerHeadersCheck =
        new QCheckBox(QStringLiteral("Blokkok adatai közt olvasott fejlécek is"), this);
    innerHeadersCheck->setObjectName(QStringLiteral("innerHeadersCheck"));
    innerHeadersCheck->setToolTip(
        QStringLiteral("Egy-egy menet a blokkok adataiban is talál fejlécet (A5): ezek nem a "
                       "szalag blokkjai. A napló mindet felsorolja."));
    connect(innerHeadersCheck, &QCheckBox::toggled, this, [this](bool on) {
        results->SetShowInner(on);
        FitColumns();
    });

    viewLabel = new QLabel(QStringLiteral("&Eredmény:"), this);
    viewLabel->setObjectName(QStringLiteral("viewLabel"));
    viewCombo = new QComboBox(this);
    viewCombo->setObjectName(QStringLiteral("viewCombo"));
    viewCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    viewLabel->setBuddy(viewCombo);
    connect(viewCombo, &QComboBox::currentIndexChanged, this, &ResultsView::ShowView);
    auto* viewRow = new QHBoxLayout;
    viewRow->addWidget(viewLabel);
    viewRow->addWidget(viewCombo);
    viewRow->addStretch(1);
    viewLabel->hide();
    viewCombo->hide();

    auto* tableArea = new QWidget(this);
    auto* tableLayout = new QVBoxLayout(tableArea);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addLayout(viewRow);
    tableLayout->addWidget(summaryLabel);
    tableLayout->addWidget(table, 1);
    tableLayout->addWidget(innerHeadersCheck);

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->setChildrenCollapsible(false);
    lower->addWidget(tableArea);
    lower->addWidget(logPane);
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 2);

    setChildrenCollapsible(false);
    addWidget(tapeMap);
    addWidget(lower);
    setStretchFactor(0, 1);
    setStretchFactor(1, 1);
}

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
    SetTableModel(results);
    innerHeadersCheck->setEnabled(true);
    ShowResult(nullptr);
    logPane->clear();
    logShown_ = 0;
    summaryLabel->clear();
}

void ResultsView::AppendLog(const QString& lines) {
    if (lines.isEmpty() || logShown_ >= kLogShownChars) return;
    QString text = lines.left(kLogShownChars - logShown_);
    logShown_ += text.size();
    // appendPlainText starts a paragraph of its own: the pane's last line is ended here.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    logPane->appendPlainText(text);
}

void ResultsView::ShowRun(RecordingRun run) {
    runs_.clear();
    runs_.push_back(std::move(run));
    const RecordingRun& shown = runs_.front();
    ShowResult(shown.failed ? nullptr : &shown.result);
    ShowLog(shown.logText);
}

void ResultsView::ShowRuns(ConvertOutcome& outcome) {
    runs_ = std::move(outcome.runs);
    hasMerge_ = outcome.merge.has_value();
    if (hasMerge_) {
        std::vector<RecordingInfo> recordings;
        for (const RecordingRun& run : runs_) recordings.push_back(run.result.recording);
        merged->SetMerge(std::move(*outcome.merge), std::move(recordings));
        mergeLog_ = outcome.mergeLog;
    }
    viewCombo->blockSignals(true);
    if (hasMerge_) viewCombo->addItem(QStringLiteral("Összefésülés"));
    for (size_t i = 0; i < runs_.size() && recordings_; ++i) {
        viewCombo->addItem(QStringLiteral("%1. felvétel: %2")
                               .arg(i + 1)
                               .arg(QFileInfo((*recordings_)[i].file).fileName()));
    }
    viewCombo->setCurrentIndex(0);
    viewCombo->blockSignals(false);
    viewLabel->show();
    viewCombo->show();
    ShowView(0);
}

void ResultsView::ShowMapOf(size_t recording) {
    if (!recordings_ || recording >= recordings_->size()) return;
    const SampleBuffer& samples = (*recordings_)[recording].samples;
    if (recording != mapRecording_ || tapeMap->Overview().SampleCount() == 0) {
        tapeMap->SetSamples(samples.data(), samples.SampleCount, samples.SampleRate);
        mapRecording_ = recording;
    }
    if (recording < runs_.size() && !runs_[recording].failed) {
        tapeMap->SetBands(TapeMap::BandsOf(runs_[recording].result));
    } else {
        tapeMap->SetBands({});
    }
}

void ResultsView::SetTableModel(QAbstractItemModel* model) {
    if (table->model() == model) return;
    // The view makes a selection model per model and leaves the old one to its caller.
    QItemSelectionModel* old = table->selectionModel();
    table->setModel(model);
    delete old;
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ResultsView::RowChosen);
}

void ResultsView::ShowView(int index) {
    if (index < 0 || runs_.empty()) return;
    if (hasMerge_ && index == 0) {
        SetTableModel(merged);
        // Headers inside a block are no blocks of the tape; the merge never has them.
        innerHeadersCheck->setEnabled(false);
        ShowMapOf(0);
        summaryLabel->setText(MergeSummaryLine(merged->Merge(), runs_.size()));
        FitColumns();
        logPane->setPlainText(mergeLog_);
        return;
    }
    const size_t r = static_cast<size_t>(index - (hasMerge_ ? 1 : 0));
    if (r >= runs_.size()) return;
    SetTableModel(results);
    innerHeadersCheck->setEnabled(true);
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
        results->SetResult(run.result);
        results->SetShowInner(innerHeadersCheck->isChecked());
        summaryLabel->setText(SummaryText(run.result));
        FitColumns();
        ShowLog(run.logText);
    }
}

void ResultsView::RowChosen(const QModelIndex& current) {
    if (!current.isValid()) return;
    if (table->model() != merged) {
        tapeMap->ShowPlace(results->PlaceOfRow(current.row()));
        return;
    }
    // A merged program on the map of the take its file is made of.
    const size_t take = merged->TakeOfRow(current.row());
    if (take >= runs_.size()) return;
    ShowMapOf(take);
    const auto place = PlaceAt(runs_[take].result, merged->ProgramOfRow(current.row()).position);
    if (place) tapeMap->ShowPlace(*place);
}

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

void ResultsView::ShowResult(const ConversionResult* result) {
    if (result) {
        tapeMap->SetBands(TapeMap::BandsOf(*result));
        results->SetResult(*result);
        results->SetShowInner(innerHeadersCheck->isChecked());
        summaryLabel->setText(SummaryText(*result));
    } else {
        tapeMap->SetBands({});
        results->Clear();
    }
    FitColumns();
}

void ResultsView::FitColumns() {
    table->resizeColumnsToContents();
    // A name read from noise may be long; the other columns keep their room.
    const int widest = fontMetrics().averageCharWidth() * 36;
    for (int c = 0; c < table->model()->columnCount(); ++c) {
        if (table->columnWidth(c) > widest) table->setColumnWidth(c, widest);
    }
}

void ResultsView::ShowLog(const QString& text) {
    QString shown = text.left(kLogShownChars);
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);  // no empty line under the last
    logPane->setPlainText(shown);
    logShown_ = shown.size();
}

void ResultsView::OpenFolderOf(const QModelIndex& index) {
    if (!index.isValid()) return;
    const QString file =
        table->model() == merged ? merged->FileOfRow(index.row()) : results->FileOfRow(index.row());
    if (file.isEmpty() || !openFolder_) return;
    openFolder_(QFileInfo(file).absolutePath());
}

}  // namespace zantor::app
