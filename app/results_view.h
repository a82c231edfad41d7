#pragma once
// What the last run found: the tape map on top (the whole tape in a strip, the detail view
// under it), below it the results table with its summary and the folder the files went to,
// and beside the table the chosen block's details, its listing and the log, each in a tab.

#include <QSplitter>
#include <functional>
#include <vector>

#include "app/run_worker.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QAbstractItemModel;

namespace zantor::app {

class ListingPane;

class MergeModel;
class ResultsModel;
class TapeMap;
class TapeStrip;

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
    // What opening a folder does (a double click on a saved program, the folder button);
    // false when nothing answered.
    void SetFolderOpener(std::function<bool(const QString& folder)> opener) {
        openFolder_ = std::move(opener);
    }
    // The folder the last run wrote its files to; empty before a run.
    QString OutputFolder() const { return folder_; }
    // Opens the folder the last run wrote to; false when nothing answered.
    bool OpenOutputFolder();

    QLabel* summaryLabel;
    QLabel* folderLabel;           // where the files went
    QPushButton* folderButton;     // opens that folder
    QCheckBox* innerHeadersCheck;  // rows also for headers read inside another block
    TapeStrip* tapeStrip;
    TapeMap* tapeMap;
    QTableView* table;
    QTabWidget* tabs;            // the block's details, its listing, the log
    QPlainTextEdit* detailPane;  // the chosen block at length
    QPlainTextEdit* logPane;
    ListingPane* listingPane;  // the chosen program's content
    ResultsModel* results;
    // After a Convert of several recordings: which result the table, map and log show (the
    // merge, when there is one, first; then each recording's own).
    QLabel* viewLabel;
    QComboBox* viewCombo;
    MergeModel* merged;  // the table's model while the merge is shown

  signals:
    // A folder was to be opened and nothing answered.
    void folderNotOpened(const QString& folder);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QWidget* BuildMapArea();
    QWidget* BuildTableArea();
    void BuildTabs();
    void Retranslate();
    void ShowView(int index);
    void ShowResult(const ConversionResult* result);
    void ShowLog(const QString& text);
    void ShowFolder(const QString& folder);
    void FitColumns();
    void OpenFolderOf(const QModelIndex& index);
    bool OpenFolder(const QString& folder);
    void RowChosen(const QModelIndex& current);
    void PlaceClicked(size_t place);
    void SetTableModel(QAbstractItemModel* model);
    // The merge's takes, each on a row of the strip, aligned to the take the map shows.
    void ShowTakeRows();

    const std::vector<Recording>* recordings_ = nullptr;
    std::function<bool(const QString&)> openFolder_;
    std::vector<RecordingRun> runs_;  // of the last Convert
    bool hasMerge_ = false;
    QString mergeLog_;
    QString folder_;
    size_t mapRecording_ = 0;  // whose samples the map shows
    qint64 logShown_ = 0;      // characters in the pane during a run
};

}  // namespace zantor::app
