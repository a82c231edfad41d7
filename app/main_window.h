#pragma once
// The main window: the load and convert buttons, the status line and progress bar, the
// settings box and, below them, what the last run found. Loading and converting run on
// the worker's thread; the window repaints and answers meanwhile, and Mégse (Esc) stops
// them.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/dialog_provider.h"
#include "app/run_worker.h"
#include "core/settings.h"

class QLabel;
class QProgressBar;
class QPushButton;
class AboutBox;

namespace zantor::app {

class ResultsView;
class SettingsPanel;

// The open dialog's settings and its memory of the last confirmed file.
class OpenDialog {
  public:
    OpenDialog(DialogProvider& provider, QWidget* owner);

    // Runs the dialog with fileName filled in, or in initialDir while fileName is empty.
    // True when a file was confirmed; fileName is then its absolute path. Cancelling leaves
    // fileName as it was. With multiple, several existing files may be confirmed: files
    // holds them all and fileName the first.
    bool Execute();

    QString defaultExt = QStringLiteral("WAV");
    QStringList filter = {
        QStringLiteral("Hangfelvételek (*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF "
                       "*.w64 *.W64 *.rf64 *.RF64 *.ogg *.OGG *.oga *.opus)"),
        QStringLiteral("Wav files (*.WAV *.wav)"), QStringLiteral("All Files (*)")};
    QString fileName;
    QStringList files;
    QString initialDir;
    bool multiple = false;

  private:
    DialogProvider& provider_;
    QWidget* owner_;
};

class MainWindow : public QWidget {
    Q_OBJECT

  public:
    explicit MainWindow(DialogProvider& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    QPushButton* convertButton;
    QPushButton* loadButton;
    QPushButton* cancelButton;  // Mégse: stops a load or a run
    QPushButton* aboutButton;
    OpenDialog openDialog;
    QLabel* statusLabel;
    QProgressBar* progressBar;  // the run's share done, shown while one goes on
    QLabel* hintLabel;
    QLabel* acceptedFilesLabel;  // what kind of recording is taken
    SettingsPanel* settingsPanel;
    ResultsView* resultsView;

    // Converts the recordings loaded on the worker's thread. Nothing while busy.
    void Convert();
    // Asks for recordings and loads them. Nothing while busy.
    void ChooseAndLoad();
    void ShowAbout();
    // Stops the load or run under way; nothing when idle.
    void Cancel();

    // Loads fileName as Load does after its dialog (a dropped file, the command line).
    // Does nothing while busy.
    void LoadFile(const QString& fileName);
    // Loads every file (the same file named twice counts once), or none when one of them
    // cannot be loaded. Does nothing while busy.
    void LoadFiles(const QStringList& fileNames);
    // The recordings loaded, as absolute paths, in the order they were given.
    QStringList LoadedFiles() const;

    // The About box shown by ShowAbout; the window does not own it.
    void SetAboutBox(AboutBox* about) { about_ = about; }
    // What a double click on a saved program does with its folder (the desktop's file
    // manager by default).
    void SetFolderOpener(std::function<void(const QString& folder)> opener);
    // A conversion runs.
    bool IsRunning() const { return running_; }
    // A load or a conversion runs.
    bool IsBusy() const { return running_ || loading_; }
    // The samples of the (first) recording loaded.
    const SampleBuffer& Samples() const;
    // The settings as the last Convert read them from the fields.
    const RecognitionSettings& Settings() const { return settings_; }
    // A status text of the run, as the core reported it: the status line and the progress
    // bar show it.
    virtual void ShowRunStatus(const QString& text);

  signals:
    // A load or a conversion is over (done, failed or cancelled) and its results shown.
    void idle();

  protected:
    // A close during a load or a run asks, then stops it and closes once it has stopped.
    void closeEvent(QCloseEvent* event) override;
    // One local file dropped on the window is loaded.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A file dropped on a field or a pane is a recording for the window too, not text.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetStatus(const QString& text);
    void SetBusy(bool loading, bool running);
    void ShowProgress(double done);
    void LoadDone(LoadOutcome& outcome, const QStringList& files);
    // A tape image given instead of a recording: its listing, and a recording of it when
    // the user wants one.
    void OpenTapeImage(const QString& path);
    void ConvertDone(ConvertOutcome& outcome);
    void ShowSeveral(ConvertOutcome& outcome);
    void TakeLogLines();

    DialogProvider& dialogs_;
    AboutBox* about_ = nullptr;
    RunWorker* worker_;
    std::vector<Recording> loaded_;
    RecognitionSettings settings_;
    bool running_ = false;
    bool loading_ = false;
    bool closeRequested_ = false;
};

}  // namespace zantor::app
