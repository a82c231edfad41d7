/*
 * Ties the controls, the results view and the background worker together in the main window.
 * Dialog, drop and direct calls all end in LoadFiles, which gives recordings to the worker and a
 * lone .htp file to OpenTapeImage; Convert hands the loaded recordings to the same worker. SetBusy
 * marks the start and end of each job, and while it is set new loads and runs are refused, since
 * the worker reads the samples in loaded_. Results come back through LoadDone and ConvertDone,
 * which clear the busy state before they show any dialog and then carry out a close that was put
 * off.
 */
#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/listing_pane.h"
#include "app/results_view.h"
#include "app/settings_panel.h"
#include "app/startup.h"
#include "app/tape_map.h"
#include "tape/htp_reader.h"
#include "ui/about_box.h"
#include "ui/label.h"

namespace zantor::app {

namespace {

constexpr const char* kLastFolderKey = "lastFolder";
constexpr int kProgressSteps = 1000;

// QSettings cannot be copied; returning it like this works because the object is built directly in
// the caller.
QSettings UserSettings() { return QSettings(QStringLiteral("Zantor"), QStringLiteral("zantor")); }

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The local files a drag carries; none when it carries anything else.
QStringList DroppedFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    QStringList files;
    for (const QUrl& url : mime->urls()) {
        // One address that is not a local file rejects the whole drag, so two recordings and a web
        // link give an empty list, not two files.
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}

}  // namespace

MainWindow::MainWindow(DialogProvider& dialogs, QWidget* parent)
    : QWidget(parent), openDialog(dialogs, this), dialogs_(dialogs) {
    setObjectName(QStringLiteral("mainWindow"));
    setAcceptDrops(true);
    language_ = WindowLanguage();

    settingsPanel = new SettingsPanel(this);
    BuildActions();
    BuildMenus();
    (language_ == Language::English ? englishAction : hungarianAction)->setChecked(true);

    auto* status = new ui::StatusLabel(this);
    status->setObjectName(QStringLiteral("statusLabel"));
    status->setTextFormat(Qt::PlainText);
    statusLabel = status;
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, kProgressSteps);
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    progressBar->setFormat(QString());
    progressBar->setMinimumWidth(fontMetrics().averageCharWidth() * 30);
    progressBar->hide();  // while a load or a run goes on
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(statusLabel, 1);
    statusRow->addWidget(progressBar);

    emptyPage = BuildEmptyPage();
    resultsView = new ResultsView(this);
    // The view keeps working from this vector, so LoadDone clears the view before it replaces the
    // contents.
    resultsView->SetRecordings(&loaded_);
    SetFolderOpener([](const QString& folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    // The message names the folder, so the user can still find the files when no file manager
    // opens.
    connect(resultsView, &ResultsView::folderNotOpened, this, [this](const QString& folder) {
        dialogs_.ShowMessage(this, tr("Nem nyílt meg fájlkezelő. A fájlok ebben a mappában "
                                      "vannak:\n%1")
                                       .arg(folder));
    });
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->addWidget(emptyPage);
    pages->addWidget(resultsView);

    auto* outer = new QVBoxLayout(this);
    outer->setMenuBar(menuBar);
    outer->setSpacing(4);
    outer->addWidget(toolBar);
    outer->addWidget(settingsPanel);
    outer->addLayout(statusRow);
    outer->addWidget(pages, 1);

    // What the empty page says follows the check box: without the noise-tolerant decoding
    // only the classic recording is taken.
    connect(settingsPanel->noiseTolerantCheck, &QCheckBox::toggled, this, &MainWindow::Retranslate);
    // The menu action and the panel's own toggle follow each other. QAction::setChecked emits
    // toggled only when the state changes, which stops the two connections from calling each other
    // endlessly.
    connect(settingsAction, &QAction::toggled, settingsPanel, &SettingsPanel::ShowAdvanced);
    connect(settingsPanel, &SettingsPanel::advancedToggled, settingsAction, &QAction::setChecked);

    // Tab order runs from the buttons through the settings to the results. Each widget is linked
    // to the one before it in this list, so a new control needs only its place here.
    std::vector<QWidget*> order{loadButton,
                                convertButton,
                                cancelButton,
                                aboutButton,
                                settingsPanel->noiseTolerantCheck,
                                settingsPanel->channelCombo,
                                settingsPanel->mergeCheck,
                                settingsPanel->advancedToggle};
    for (QLineEdit* edit : settingsPanel->Edits()) order.push_back(edit);
    for (QWidget* w : std::initializer_list<QWidget*>{
             settingsPanel->defaultsButton, emptyOpenButton, resultsView->viewCombo,
             resultsView->folderButton, resultsView->table, resultsView->innerHeadersCheck,
             resultsView->tabs}) {
        order.push_back(w);
    }
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // These widgets would receive a drop themselves, before the window. For the panes and the
    // table the filter sits on the viewport, because that is the widget a scroll area gets its
    // drops on.
    for (QLineEdit* edit : settingsPanel->Edits()) edit->installEventFilter(this);
    resultsView->logPane->viewport()->installEventFilter(this);
    resultsView->detailPane->viewport()->installEventFilter(this);
    resultsView->table->viewport()->installEventFilter(this);

    worker_ = new RunWorker(this);
    connect(worker_, &RunWorker::statusChanged, this, &MainWindow::ShowRunStatus);
    connect(worker_, &RunWorker::progressChanged, this, &MainWindow::ShowProgress);
    connect(worker_, &RunWorker::logLinesWaiting, this, &MainWindow::TakeLogLines);
    Retranslate();

    // Room for the tape and the results from the start, within the screen.
    QSize size = sizeHint().expandedTo(QSize(1100, 760));
    // At most 90% of the usable screen: with 1000 by 800 available, 1100 by 760 becomes 900 by
    // 720. The minimum size is applied last and wins even over the screen limit.
    if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size() * 0.9);
    resize(size.expandedTo(minimumSizeHint()));
}

MainWindow::~MainWindow() {
    // The worker reads the samples: it stops before they go.
    delete worker_;
}

void MainWindow::SetFolderOpener(std::function<bool(const QString& folder)> opener) {
    resultsView->SetFolderOpener(std::move(opener));
}

// With nothing loaded this refers to an empty static buffer. Otherwise it refers into loaded_, so
// the reference must not be kept across a load that succeeds.
const SampleBuffer& MainWindow::Samples() const {
    static const SampleBuffer none;
    return loaded_.empty() ? none : loaded_.front().samples;
}

QStringList MainWindow::LoadedFiles() const {
    QStringList files;
    for (const Recording& r : loaded_) files << r.file;
    return files;
}

void MainWindow::SetStatus(const QString& text) { statusLabel->setText(text); }

void MainWindow::ShowRunStatus(const QString& text) {
    SetStatus(text);
    // QProgressBar replaces %p with the percentage, so the bar reads as the status text followed
    // by, say, 25%.
    progressBar->setFormat(text + QStringLiteral("  %p%"));
}

void MainWindow::ShowProgress(double done) {
    // A report that arrives after the job has ended must not move the bar that SetBusy has reset.
    if (!IsBusy()) return;
    if (done < 0) {
        progressBar->setRange(0, 0);  // going on, how far unknown
        return;
    }
    // The range is set again each time, since an earlier report of unknown length may have left it
    // at 0, 0. A share of 0.25 then gives step 250 of 1000.
    progressBar->setRange(0, kProgressSteps);
    progressBar->setValue(static_cast<int>(done * kProgressSteps + 0.5));
}

// Loading and rendering pass (true, false), a conversion (false, true), and the end of a job
// (false, false). Convert is enabled from loaded_, so loaded_ has to be up to date before this is
// called.
void MainWindow::SetBusy(bool loading, bool running) {
    loading_ = loading;
    running_ = running;
    const bool busy = loading || running;
    openAction->setEnabled(!busy);
    mergeAction->setEnabled(!busy);
    recentMenu->setEnabled(!busy);
    emptyOpenButton->setEnabled(!busy);
    // The samples are still loaded after a run: a failed one may be tried again (after
    // freeing room on the disk, say).
    convertAction->setEnabled(!busy && !loaded_.empty());
    cancelAction->setEnabled(busy);
    progressBar->setRange(0, kProgressSteps);
    progressBar->setValue(0);
    progressBar->setFormat(busy ? QStringLiteral("%p%") : QString());
    progressBar->setVisible(busy);
}

void MainWindow::TakeLogLines() { resultsView->AppendLog(worker_->TakeLogLines()); }

// Only asks the worker to stop. The window stays busy until the job's completion callback calls
// SetBusy(false, false).
void MainWindow::Cancel() {
    if (IsBusy()) worker_->Cancel();
}

void MainWindow::ChooseAndLoad() {
    if (IsBusy()) return;  // the run reads the samples
    openDialog.initialDir = UserSettings().value(kLastFolderKey).toString();
    // Several files can be picked only while merging is on; otherwise the single name is wrapped
    // in a list of one.
    openDialog.multiple = settingsPanel->mergeCheck->isChecked();
    if (!openDialog.Execute()) return;
    LoadFiles(openDialog.multiple ? openDialog.files : QStringList{openDialog.fileName});
}

void MainWindow::ChooseTakes() {
    // Tested before the box is ticked, so a refused call does not change the merge setting during
    // a job.
    if (IsBusy()) return;
    settingsPanel->mergeCheck->setChecked(true);
    ChooseAndLoad();
}

void MainWindow::LoadFile(const QString& fileName) { LoadFiles({fileName}); }

// Checks and lists an HTP file, then offers to render it to a WAV file beside it. A file that
// cannot be read ends here with an error, and loaded_ is not touched on any path.
void MainWindow::OpenTapeImage(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    std::vector<HtpBlock> blocks;
    try {
        blocks = LoadHtp(QFile::encodeName(path).toStdString(), HtpCheck::Full);
    } catch (const HtpError& e) {
        // HtpError can give its reason in the window's language, so it is handled apart from other
        // exceptions.
        dialogs_.ShowError(this,
                           tr("%1: nem olvasható HTP fájl: %2")
                               .arg(name, QString::fromStdString(e.Reason(WindowLanguage()))));
        return;
    } catch (const std::exception& e) {
        dialogs_.ShowError(
            this, tr("%1: nem olvasható HTP fájl: %2").arg(name, QString::fromUtf8(e.what())));
        return;
    }
    // The recording loaded before stays; the pane shows the image's blocks and listing.
    resultsView->listingPane->ShowFile(path);
    SetStatus(tr("HTP fájl: %1, %2 blokk").arg(name).arg(blocks.size()));
    QString wav = path;
    // Swaps the last four characters, which is right only because LoadFiles sends names ending in
    // .htp, in any case: Game.HTP becomes Game.wav.
    wav.replace(wav.size() - 4, 4, QStringLiteral(".wav"));
    if (!dialogs_.Ask(this, tr("Készüljön belőle hangfelvétel (%1), amelyet egy Homelab "
                               "betölthet vagy magnóra lehet venni?")
                                .arg(QFileInfo(wav).fileName()))) {
        return;
    }
    RenderJob job;
    job.inputs = {QFile::encodeName(path).toStdString()};
    job.output = QFile::encodeName(wav).toStdString();
    SetBusy(true, false);
    worker_->Render(
        job,
        [this, wav](RenderOutcome& outcome) {
            SetBusy(false, false);
            // Three endings: written, stopped by the user, or failed. Only a failure opens a
            // dialog.
            if (outcome.written) {
                SetStatus(tr("Hangfelvétel kész: %1").arg(wav));
            } else if (outcome.cancelled) {
                SetStatus(tr("Megszakítva."));
            } else {
                SetStatus(tr("A hangfelvétel nem készült el."));
                dialogs_.ShowError(this, outcome.messages);
            }
            emit idle();
        },
        this);
}

// The entry point for every kind of load. An empty list or a call during a job changes nothing,
// not even the remembered folder.
void MainWindow::LoadFiles(const QStringList& fileNames) {
    if (IsBusy() || fileNames.isEmpty()) return;
    QStringList files;
    for (const QString& name : fileNames) {
        const QString path = QFileInfo(name).absoluteFilePath();
        // Names are compared as absolute paths: with /tapes as the working folder, a.wav and
        // /tapes/a.wav count once. The first occurrence keeps its place.
        if (!files.contains(path)) files << path;
    }
    openDialog.fileName = files.first();
    // Stored before the load is tried, so the next dialog opens in this folder even when the file
    // turns out to be unreadable.
    UserSettings().setValue(kLastFolderKey, QFileInfo(openDialog.fileName).absolutePath());
    // Only a lone .htp file is treated as a tape image; in a list of several it goes to the worker
    // with the others.
    if (files.size() == 1 && files.first().endsWith(QStringLiteral(".htp"), Qt::CaseInsensitive)) {
        OpenTapeImage(files.first());
        return;
    }
    // The recordings loaded so far stay until the new ones are in: a file that cannot be
    // read loses nothing.
    SetBusy(true, false);
    worker_->Load(
        files, settingsPanel->InputOptions(),
        [this, files](LoadOutcome& outcome) { LoadDone(outcome, files); }, this);
}

// Ends a load. loaded_ changes only when the outcome brings recordings, so a failed load leaves
// the earlier ones in use, and the status line says which of the cases applied.
void MainWindow::LoadDone(LoadOutcome& outcome, const QStringList& files) {
    const bool replaced = !outcome.recordings.empty();
    if (replaced) {
        // The map lets go of the old samples before they go.
        resultsView->Clear(true);
        loaded_ = std::move(outcome.recordings);
    }
    // Follows the change of loaded_, from which it decides whether Convert is enabled, and
    // precedes the dialogs, so they open over a window that is no longer busy.
    SetBusy(false, false);
    for (const QString& message : outcome.messages) dialogs_.ShowMessage(this, message);
    if (!outcome.error.isEmpty()) dialogs_.ShowError(this, outcome.error);
    if (outcome.cancelled) {
        SetStatus(tr("A betöltés megszakítva."));
    } else if (replaced) {
        RememberRecent(files);
        pages->setCurrentWidget(resultsView);
        resultsView->ShowMapOf(0);
        if (files.size() > 1) {
            QStringList names;
            for (const QString& file : files) names << FileNameOf(file);
            SetStatus(tr("%1 felvétel betöltve: %2. Indulhat a konvertálás (F5).")
                          .arg(files.size())
                          .arg(names.join(QStringLiteral(", "))));
        } else {
            SetStatus(tr("Betöltve: %1. Indulhat a konvertálás (F5).").arg(openDialog.fileName));
        }
    } else if (!loaded_.empty()) {
        SetStatus(tr("A betöltés nem sikerült; a korábbi felvétel maradt: %1")
                      .arg(FileNameOf(loaded_.front().file)));
    } else {
        SetStatus(tr("Nincs betöltött felvétel."));
    }
    // LoadFiles had already put the requested name here. After a failed load this goes back to the
    // recording that is really loaded.
    if (!loaded_.empty()) openDialog.fileName = loaded_.front().file;
    UpdateTitle();
    emit idle();
    // The window is no longer busy, so closeEvent now lets the close through.
    if (closeRequested_) close();
}

void MainWindow::Convert() {
    if (IsBusy() || !convertAction->isEnabled() || loaded_.empty()) return;
    ConvertRequest request;
    // The request holds pointers into loaded_, so the vector must not change until the run is
    // over. The busy checks in the load methods ensure that.
    for (const Recording& recording : loaded_) request.recordings.push_back(&recording);
    request.settings = settingsPanel->ReadSettings();
    request.options = settingsPanel->Options();
    request.merge = settingsPanel->mergeCheck->isChecked();
    resultsView->Clear(false);
    pages->setCurrentWidget(resultsView);
    SetBusy(false, true);
    // The callback keeps this copy, so settings_ gets the values the run was started with, even if
    // the fields are edited meanwhile. It is stored only when the outcome says the settings were
    // read.
    const RecognitionSettings settings = request.settings;
    worker_->Convert(
        request,
        [this, settings](ConvertOutcome& outcome) {
            if (outcome.settingsRead) settings_ = settings;
            ConvertDone(outcome);
        },
        this);
}

void MainWindow::ShowDone() {
    const QString folder = resultsView->OutputFolder();
    SetStatus(folder.isEmpty() ? tr("Kész.") : tr("Kész. A fájlok helye: %1").arg(folder));
}

void MainWindow::ConvertDone(ConvertOutcome& outcome) {
    // Collects the lines still waiting in the worker, so the log is complete before the result is
    // shown.
    TakeLogLines();
    SetBusy(false, false);
    // Tested first, because the branches below rely on the outcome's runs; the one for a single
    // recording takes the front element and needs it to exist.
    if (!outcome.logClash.isEmpty()) {
        SetStatus(tr("A konvertálás elmaradt."));
        dialogs_.ShowError(this, outcome.logClash);
    } else if (loaded_.size() > 1) {
        ShowSeveral(outcome);
    } else {
        RecordingRun run = std::move(outcome.runs.front());
        // Copied out before the run is moved into the view, because both are needed for the
        // messages afterwards.
        const QString failure = run.failure;
        const bool failed = run.failed && !run.cancelled;
        resultsView->ShowRun(std::move(run));
        if (outcome.cancelled) {
            SetStatus(tr("Megszakítva."));
            // Set after ShowRun, so that this text is the one left standing in the summary.
            resultsView->summaryLabel->setText(tr("A konvertálás megszakítva."));
        } else if (failed) {
            resultsView->summaryLabel->setText(
                tr("A konvertálás hibával megszakadt: %1").arg(failure));
            dialogs_.ShowError(this, failure);
        } else {
            ShowDone();
        }
    }
    emit idle();
    if (closeRequested_) close();
}

// Reports a run over several recordings. Errors are gathered first, then the views are filled, and
// at most one error dialog follows.
void MainWindow::ShowSeveral(ConvertOutcome& outcome) {
    const bool merge = settingsPanel->mergeCheck->isChecked();
    QStringList failures;
    for (size_t i = 0; i < outcome.runs.size(); ++i) {
        // Runs stand in the order in which Convert listed the recordings, so index i names the
        // file in loaded_ as well.
        const RecordingRun& run = outcome.runs[i];
        if (run.failed && !run.cancelled) {
            failures << FileNameOf(loaded_[i].file) + QStringLiteral(": ") + run.failure;
        }
    }
    // Copied before ShowRuns, which receives the outcome as a modifiable reference.
    const QString mergeFailure = outcome.mergeFailure;
    resultsView->ShowRuns(outcome);
    // A cancelled run ends here without a dialog, even if some recordings had failed before it was
    // stopped.
    if (outcome.cancelled) {
        SetStatus(tr("Megszakítva."));
        return;
    }
    if (failures.isEmpty() && mergeFailure.isEmpty()) ShowDone();
    // With merging on, one failed recording stops the merge, so naming the first is enough.
    // Without it the recordings are independent, and the last branch lists each failure on its own
    // line.
    if (merge && !failures.isEmpty()) {
        dialogs_.ShowError(this, tr("A konvertálás hibával megszakadt: %1\n\n"
                                    "Az összefésülés elmaradt, egy program sem lett mentve.")
                                     .arg(failures.first()));
    } else if (!mergeFailure.isEmpty()) {
        const QString text = tr("Az összefésülés mentése hibával megszakadt: %1").arg(mergeFailure);
        resultsView->summaryLabel->setText(text);
        dialogs_.ShowError(this, text);
    } else if (!failures.isEmpty()) {
        dialogs_.ShowError(
            this,
            tr("A konvertálás hibával megszakadt:\n%1").arg(failures.join(QLatin1Char('\n'))));
    }
}

void MainWindow::ShowAbout() {
    if (!about_) return;
    // Over the window, wherever it stands now.
    about_->ensurePolished();
    // A box that has not been shown yet has no final size; it is polished and sized first so that
    // centring uses the real one.
    about_->adjustSize();
    QRect box = about_->frameGeometry();
    box.moveCenter(frameGeometry().center());
    about_->move(box.topLeft());
    about_->exec();
}

// While a job runs, the close is refused and the user is asked. After a yes, the wish is kept in
// closeRequested_ and the job is cancelled; after a no, the job goes on untouched.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!IsBusy()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (closeRequested_) return;  // stopping already
    const QString question = running_
                                 ? tr("A konvertálás még tart. Megszakítod, és bezárod az ablakot?")
                                 : tr("A betöltés még tart. Megszakítod, és bezárod az ablakot?");
    if (!dialogs_.Ask(this, question)) return;
    if (!IsBusy()) {
        // Enters closeEvent again through a new event, this time with nothing running; the present
        // event stays ignored.
        close();  // it ended while the question was open
        return;
    }
    // Set before the cancel, so the completion handler finds it however soon the job ends.
    closeRequested_ = true;
    worker_->Cancel();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!IsBusy() && !DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Drags without local files go on to the widget, so text can still be dragged into a
            // field.
            if (DroppedFiles(drag->mimeData()).isEmpty()) break;
            // A file drag during a job is refused but still consumed; passed on, the field could
            // take the path as text.
            if (IsBusy()) {
                drag->ignore();
            } else {
                drag->acceptProposedAction();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (DroppedFiles(drop->mimeData()).isEmpty()) break;
            dropEvent(drop);
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    // Checked again here, since a job may have started after the drag entered, and eventFilter
    // calls this without testing for one.
    if (IsBusy() || files.isEmpty()) return;
    event->acceptProposedAction();
    LoadFiles(files);
}

}  // namespace zantor::app
