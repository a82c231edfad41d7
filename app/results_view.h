#pragma once
// What the last run found, below the window's controls: the tape map over the results table
// (with its summary line and, after several recordings, the choice of which result it shows)
// beside the conversion log.

#include <QSplitter>
#include <functional>
#include <vector>

#include "app/run_worker.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QTableView;
class QAbstractItemModel;

namespace zantor::app {

class MergeModel;
class ResultsModel;
class TapeMap;

class ResultsView : public QSplitter {
    Q_OBJECT

  public:
    explicit ResultsView(QWidget* parent = nullptr);

    // The recordings loaded, whose samples the map shows; held by the window.
    void SetRecordings(const std::vector<Recording>* recordings) { recordings_ = recordings; }
    // Forgets every result; with the map's samples too when a load replaces them.
    void Clear(bool samplesToo);
    // The log pane during a run: lines as the run writes them.
    void AppendLog(const QString& lines);
    // The result of a run over one recording (saved programs, or the failure).
    void ShowRun(RecordingRun run);
    // The results of several recordings (and their merge, when there is one), the merge or
    // else the first shown.
    void ShowRuns(ConvertOutcome& outcome);
    // Shows the samples and, once converted, the bands of the recording-th recording.
    void ShowMapOf(size_t recording);
    // What a double click on a saved program does with its folder.
    void SetFolderOpener(std::function<void(const QString& folder)> opener) {
        openFolder_ = std::move(opener);
    }

    QLabel* summaryLabel;
    QCheckBox* innerHeadersCheck;  // rows also for headers read inside another block
    TapeMap* tapeMap;
    QTableView* table;
    QPlainTextEdit* logPane;
    ResultsModel* results;
    // After a Convert of several recordings: which result the table, map and log show (the
    // merge, when there is one, first; then each recording's own).
    QLabel* viewLabel;
    QComboBox* viewCombo;
    MergeModel* merged;  // the table's model while the merge is shown

  private:
    void ShowView(int index);
    void ShowResult(const ConversionResult* result);
    void ShowLog(const QString& text);
    void FitColumns();
    void OpenFolderOf(const QModelIndex& index);
    void RowChosen(const QModelIndex& current);
    void PlaceClicked(size_t place);
    void SetTableModel(QAbstractItemModel* model);

    const std::vector<Recording>* recordings_ = nullptr;
    std::function<void(const QString&)> openFolder_;
    std::vector<RecordingRun> runs_;  // of the last Convert
    bool hasMerge_ = false;
    QString mergeLog_;
    size_t mapRecording_ = 0;  // whose samples the map shows
    qint64 logShown_ = 0;      // characters in the pane during a run
};

}  // namespace zantor::app
