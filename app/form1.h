#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/dialog_provider.h"
#include "core/conversion_result.h"
#include "core/reporting.h"
#include "core/sample_buffer.h"
#include "core/settings.h"

class QCheckBox;
class QComboBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class TForm2;

namespace zantor {
struct ConversionResult;
namespace app {
class MergeModel;
class ResultsModel;
class TapeMap;
}  // namespace app
}  // namespace zantor

// The open dialog's settings and its memory of the last confirmed file.
class TOpenDialog {
  public:
    TOpenDialog(DialogProvider& provider, QWidget* owner);

    // Runs the dialog with FileName filled in, or in InitialDir while FileName is empty.
    // True when a file was confirmed; FileName is then its absolute path. Cancelling leaves
    // FileName as it was. With Multiple, several existing files may be confirmed: Files holds
    // them all and FileName the first.
    bool Execute();

    QString DefaultExt = QStringLiteral("WAV");
    QStringList Filter = {
        QStringLiteral("Hangfelvételek (*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF "
                       "*.w64 *.W64 *.rf64 *.RF64 *.ogg *.OGG *.oga *.opus)"),
        QStringLiteral("Wav files (*.WAV *.wav)"), QStringLiteral("All Files (*)")};
    QString FileName;
    QStringList Files;
    QString InitialDir;
    bool Multiple = false;

  private:
    DialogProvider& provider_;
    QWidget* owner_;
};

// The main window. The conversion runs inside Button1Click on this thread; the status
// updates keep the window alive meanwhile. Below the controls it shows what the last run
// found: a summary line, the tape map, the results table and the conversion log.
class TForm1 : public QWidget, public zantor::StatusSink {
    Q_OBJECT

  public:
    explicit TForm1(DialogProvider& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Button1;  // Convert
    QPushButton* Button2;  // Load
    TOpenDialog OpenDialog1;
    QLabel* lblStatus;
    QPushButton* Button3;  // About
    QLabel* Label1;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    QLineEdit* editMostPossibleLoHiLen;
    QLineEdit* editNoiseMaxLen;
    QLineEdit* editNoiseMaxDiff;
    QLineEdit* editMinLoHi;
    QLineEdit* editMaxLoHi;
    QLineEdit* editMaxPrgSize;
    QCheckBox* chkNoiseTolerant;
    // Which channel of a stereo recording is read: auto, left, right, mix (the order of
    // zantor::ChannelChoice).
    QComboBox* cmbChannel;
    // Several recordings loaded at once are takes of one tape: Convert merges them. Off, they
    // are separate tapes, converted one after the other. On, the open dialog takes several.
    QCheckBox* chkMerge;

    // What the last run found.
    QLabel* lblSummary;
    QCheckBox* chkInnerHeaders;  // rows also for headers read inside another block
    zantor::app::TapeMap* tapeMap;
    QTableView* tableResults;
    QPlainTextEdit* memoLog;
    zantor::app::ResultsModel* results;
    // After a Convert of several recordings: which result the table, map and log show (the
    // merge, when there is one, first; then each recording's own).
    QLabel* lblView;
    QComboBox* cmbView;
    zantor::app::MergeModel* merged;  // the table's model while the merge is shown

    void Button1Click();
    void Button2Click();
    void FormCreate();
    void Button3Click();

    // Loads fileName as Load does after its dialog (a dropped file, the command line).
    // Does nothing during a run.
    void LoadFile(const QString& fileName);
    // Loads every file (the same file named twice counts once), or none when one of them
    // cannot be loaded. Does nothing during a run.
    void LoadFiles(const QStringList& fileNames);
    // The recordings loaded, as absolute paths, in the order they were given.
    QStringList LoadedFiles() const;

    void ReportStatus(const std::string& text) override;
    void PumpMessages() override;

    // The About box shown by Button3Click; the window does not own it.
    void SetAboutBox(TForm2* about) { about_ = about; }
    // What a double click on a saved program does with its folder (the desktop's file
    // manager by default).
    void SetFolderOpener(std::function<void(const QString& folder)> opener) {
        openFolder_ = std::move(opener);
    }
    bool IsRunning() const { return running_; }
    // The samples of the (first) recording loaded.
    const zantor::SampleBuffer& Samples() const;
    // The settings as the last Convert read them from the fields.
    const zantor::RecognitionSettings& Settings() const { return settings_; }

  protected:
    // A close during a run is put off until the run has ended.
    void closeEvent(QCloseEvent* event) override;
    // One local file dropped on the window is loaded.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A file dropped on a field or a pane is a recording for the window too, not text.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    zantor::RecognitionSettings ReadSettings();
    void SetStatus(const QString& text);
    void ShowResult(const zantor::ConversionResult* result, const std::string& logFile);
    void ShowLog(const std::string& logFile);
    void FitColumns();
    void ResultActivated(const QModelIndex& index);
    void RowChosen(const QModelIndex& current);
    void SetTableModel(class QAbstractItemModel* model);
    void ClearViews();
    void RunSeveral();
    void ShowView(int index);
    // Shows the samples and, once converted, the bands of the recording-th recording.
    void ShowMapOf(size_t recording);
    QWidget* BuildResultArea();
    QGroupBox* BuildSettingsBox();

    DialogProvider& dialogs_;
    TForm2* about_ = nullptr;
    std::function<void(const QString&)> openFolder_;
    struct Recording {
        QString file;  // absolute
        zantor::SampleBuffer samples;
    };
    // What Convert did with one of several recordings.
    struct RecordingRun {
        zantor::ConversionResult result;
        std::string logFile;
        bool failed = false;
        QString failure;
    };
    std::vector<Recording> loaded_;
    std::vector<RecordingRun> runs_;  // of the last Convert of several recordings
    bool hasMerge_ = false;
    QString mergeLog_;         // what the log pane shows for the merge
    size_t mapRecording_ = 0;  // whose samples the map shows
    zantor::RecognitionSettings settings_;
    bool running_ = false;
    bool closeRequested_ = false;
};
