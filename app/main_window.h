#pragma once
// The main window, laid out around the tape: the menu and the toolbar (open, recent files,
// merge takes, convert, cancel, settings, about), the settings a user changes (the expert
// ones folded away), the status line with the progress bar and, below them, what the last
// run found: the tape map, the results table and the chosen block. Before anything is
// loaded, that area says what to do. Loading and converting run on the worker's thread;
// the window repaints and answers meanwhile, and Mégse (Esc) stops them.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/dialog_provider.h"
#include "app/run_worker.h"
#include "core/language.h"
#include "core/settings.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QToolButton;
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
    // The dialog's filters, in the window's language.
    static QStringList Filters();

    QString defaultExt = QStringLiteral("WAV");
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

    QMenuBar* menuBar;
    QToolBar* toolBar;
    QAction* openAction;
    QAction* mergeAction;  // several takes of one tape: opens them to be merged
    QAction* convertAction;
    QAction* cancelAction;    // Mégse: stops a load or a run
    QAction* settingsAction;  // unfolds the expert settings
    QAction* aboutAction;
    QAction* quitAction;
    QAction* hungarianAction;
    QAction* englishAction;
    QMenu* recentMenu;
    // The toolbar's buttons of those actions.
    QToolButton* loadButton;
    QToolButton* convertButton;
    QToolButton* cancelButton;
    QToolButton* aboutButton;
    OpenDialog openDialog;
    QLabel* statusLabel;
    QProgressBar* progressBar;  // the run's share done, shown while one goes on
    // What the window shows before a recording is loaded: what to do, and what is taken.
    QWidget* emptyPage;
    QLabel* hintLabel;
    QLabel* acceptedFilesLabel;
    QPushButton* emptyOpenButton;
    SettingsPanel* settingsPanel;
    ResultsView* resultsView;
    QStackedWidget* pages;  // emptyPage or resultsView

    // Converts the recordings loaded on the worker's thread. Nothing while busy.
    void Convert();
    // Asks for recordings and loads them. Nothing while busy.
    void ChooseAndLoad();
    // Asks for several takes of one tape and loads them to be merged.
    void ChooseTakes();
    void ShowAbout();
    // Stops the load or run under way; nothing when idle.
    void Cancel();

    // Loads fileName as Load does after its dialog (a dropped file, the command line).
    // Does nothing while busy.
    void LoadFile(const QString& fileName);
    // Loads every file (the same file named twice counts once), or none when one of them
    // cannot be loaded: the recordings loaded before then stay. Does nothing while busy.
    void LoadFiles(const QStringList& fileNames);
    // The recordings loaded, as absolute paths, in the order they were given.
    QStringList LoadedFiles() const;
    // The files loaded last, the latest first (kept across runs of the program).
    QStringList RecentFiles() const;

    // The window's language: its texts switch at once, and the choice is kept.
    void SetLanguage(Language language);
    Language CurrentLanguage() const { return language_; }

    // The About box shown by ShowAbout; the window does not own it.
    void SetAboutBox(AboutBox* about) { about_ = about; }
    // What opening a folder of saved programs does (the desktop's file manager by
    // default); false when nothing answered.
    void SetFolderOpener(std::function<bool(const QString& folder)> opener);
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
    void changeEvent(QEvent* event) override;
    // One local file dropped on the window is loaded.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A file dropped on a field or a pane is a recording for the window too, not text.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // main_window_ui.cpp: the menus, the toolbar, the empty page and their texts.
    void BuildActions();
    void BuildMenus();
    QWidget* BuildEmptyPage();
    void Retranslate();
    void UpdateTitle();
    void RememberRecent(const QStringList& files);
    void FillRecentMenu();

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
    // The status line once a run is over: what was saved, and where.
    void ShowDone();

    DialogProvider& dialogs_;
    AboutBox* about_ = nullptr;
    RunWorker* worker_;
    std::vector<Recording> loaded_;
    RecognitionSettings settings_;
    Language language_ = Language::Hungarian;
    bool running_ = false;
    bool loading_ = false;
    bool closeRequested_ = false;
};

}  // namespace zantor::app
