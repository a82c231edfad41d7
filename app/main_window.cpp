#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "app/listing_pane.h"
#include "app/results_view.h"
#include "app/settings_panel.h"
#include "app/tape_map.h"
#include "tape/htp_reader.h"
#include "ui/about_box.h"
#include "ui/label.h"

namespace zantor::app {

namespace {

constexpr const char* kLastFolderKey = "lastFolder";
constexpr int kProgressSteps = 1000;

QSettings UserSettings() { return QSettings(QStringLiteral("Zantor"), QStringLiteral("zantor")); }

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The local files a drag carries; none when it carries anything else.
QStringList DroppedFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    QStringList files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}

}  // namespace

OpenDialog::OpenDialog(DialogProvider& provider, QWidget* owner)
    : provider_(provider), owner_(owner) {}

bool OpenDialog::Execute() {
    OpenFileRequest request{fileName, defaultExt, filter, QString(), multiple};
    if (fileName.isEmpty()) request.directory = initialDir;
    QStringList chosen;
    if (multiple) {
        const auto names = provider_.GetOpenFileNames(owner_, request);
        if (!names || names->isEmpty()) return false;
        chosen = *names;
    } else {
        const auto name = provider_.GetOpenFileName(owner_, request);
        if (!name) return false;
        chosen << *name;
    }
    // Absolute, so that the names still hold whatever the current directory becomes.
    files.clear();
    for (const QString& file : chosen) files << QFileInfo(file).absoluteFilePath();
    fileName = files.first();
    return true;
}

MainWindow::MainWindow(DialogProvider& dialogs, QWidget* parent)
    : QWidget(parent), openDialog(dialogs, this), dialogs_(dialogs) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Zantor v1.01"));
    setAcceptDrops(true);

    convertButton = MakeButton(this, "convertButton", QStringLiteral("&Konvertál"));
    convertButton->setEnabled(false);
    loadButton = MakeButton(this, "loadButton", QStringLiteral("&Betölt"));
    cancelButton = MakeButton(this, "cancelButton", QStringLiteral("Mégse"));
    cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelButton->setEnabled(false);
    auto* status = new ui::StatusLabel(QStringLiteral("Wav file nincs betöltve"), this);
    status->setObjectName(QStringLiteral("statusLabel"));
    status->setTextFormat(Qt::PlainText);
    statusLabel = status;
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, kProgressSteps);
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    progressBar->setFormat(QString());
    progressBar->setMinimumWidth(fontMetrics().averageCharWidth() * 36);
    aboutButton = MakeButton(this, "aboutButton", QStringLiteral("Névjegy"));
    hintLabel = ui::MakeLabel(
        this, "hintLabel",
        QStringLiteral("Csak töltsd be akár a teljes régi kazettádat, és konvertálj!"));
    acceptedFilesLabel = ui::MakeLabel(this, "acceptedFilesLabel", QString());
    settingsPanel = new SettingsPanel(this);

    // Hints and status on the left, the buttons in a column on the right, as they always
    // stood; the progress and Mégse on the status line, the settings under it, About at
    // their bottom.
    auto* top = new QGridLayout;
    top->addWidget(hintLabel, 0, 0, 1, 2);
    top->addWidget(acceptedFilesLabel, 1, 0, 1, 2);
    top->addWidget(loadButton, 0, 2);
    top->addWidget(convertButton, 1, 2);
    top->addWidget(statusLabel, 2, 0);
    top->addWidget(progressBar, 2, 1);
    top->addWidget(cancelButton, 2, 2);
    top->addWidget(settingsPanel, 3, 0);
    top->addWidget(aboutButton, 3, 2, Qt::AlignBottom);
    top->setColumnStretch(0, 1);

    // What the hint line says follows the check box: without the noise-tolerant decoding
    // only the classic recording is taken.
    const auto showAccepted = [this](bool any) {
        acceptedFilesLabel->setText(
            any ? QStringLiteral("WAV, FLAC, AIFF, Ogg hangfájl, bármely mintavétellel.")
                : QStringLiteral("WAV fájl, 8 bites, mono, 44100Hz mintavétellel."));
    };
    showAccepted(true);
    connect(settingsPanel->noiseTolerantCheck, &QCheckBox::toggled, this, showAccepted);

    resultsView = new ResultsView(this);
    resultsView->SetRecordings(&loaded_);
    SetFolderOpener(
        [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(resultsView, 1);

    std::vector<QWidget*> order{loadButton, convertButton, cancelButton};
    for (QLineEdit* edit : settingsPanel->Edits()) order.push_back(edit);
    for (QWidget* w : std::initializer_list<QWidget*>{
             settingsPanel->noiseTolerantCheck, settingsPanel->channelCombo,
             settingsPanel->mergeCheck, aboutButton, resultsView->viewCombo, resultsView->table,
             resultsView->innerHeadersCheck, resultsView->logPane}) {
        order.push_back(w);
    }
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    resultsView->listingPane->ChainTabOrder(resultsView->innerHeadersCheck, resultsView->logPane);

    for (QLineEdit* edit : settingsPanel->Edits()) edit->installEventFilter(this);
    resultsView->logPane->viewport()->installEventFilter(this);
    resultsView->table->viewport()->installEventFilter(this);

    worker_ = new RunWorker(this);
    connect(worker_, &RunWorker::statusChanged, this, &MainWindow::ShowRunStatus);
    connect(worker_, &RunWorker::progressChanged, this, &MainWindow::ShowProgress);
    connect(worker_, &RunWorker::logLinesWaiting, this, &MainWindow::TakeLogLines);

    connect(convertButton, &QPushButton::clicked, this, &MainWindow::Convert);
    connect(loadButton, &QPushButton::clicked, this, &MainWindow::ChooseAndLoad);
    connect(cancelButton, &QPushButton::clicked, this, &MainWindow::Cancel);
    connect(aboutButton, &QPushButton::clicked, this, &MainWindow::ShowAbout);

    // Room for the results from the start, within the screen.
    QSize size = sizeHint().expandedTo(QSize(920, 680));
    if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size() * 0.9);
    resize(size.expandedTo(minimumSizeHint()));
}

MainWindow::~MainWindow() {
    // The worker reads the samples: it stops before they go.
    delete worker_;
}

void MainWindow::SetFolderOpener(std::function<void(const QString& folder)> opener) {
    resultsView->SetFolderOpener(std::move(opener));
}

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
    progressBar->setFormat(text + QStringLiteral("  %p%"));
}

void MainWindow::ShowProgress(double done) {
    if (!IsBusy()) return;
    if (done < 0) {
        progressBar->setRange(0, 0);  // going on, how far unknown
        return;
    }
    progressBar->setRange(0, kProgressSteps);
    progressBar->setValue(static_cast<int>(done * kProgressSteps + 0.5));
}

void MainWindow::SetBusy(bool loading, bool running) {
    loading_ = loading;
    running_ = running;
    const bool busy = loading || running;
    loadButton->setEnabled(!busy);
    // The samples are still loaded after a run: a failed one may be tried again (after
    // freeing room on the disk, say).
    convertButton->setEnabled(!busy && !loaded_.empty());
    cancelButton->setEnabled(busy);
    progressBar->setRange(0, kProgressSteps);
    progressBar->setValue(0);
    progressBar->setFormat(busy ? QStringLiteral("%p%") : QString());
}

void MainWindow::TakeLogLines() { resultsView->AppendLog(worker_->TakeLogLines()); }

void MainWindow::Cancel() {
    if (IsBusy()) worker_->Cancel();
}

void MainWindow::ChooseAndLoad() {
    if (IsBusy()) return;  // the run reads the samples
    openDialog.initialDir = UserSettings().value(kLastFolderKey).toString();
    openDialog.multiple = settingsPanel->mergeCheck->isChecked();
    if (!openDialog.Execute()) return;
    LoadFiles(openDialog.multiple ? openDialog.files : QStringList{openDialog.fileName});
}

void MainWindow::LoadFile(const QString& fileName) { LoadFiles({fileName}); }

void MainWindow::OpenTapeImage(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    std::vector<HtpBlock> blocks;
    try {
        blocks = LoadHtp(QFile::encodeName(path).toStdString(), HtpCheck::Full);
    } catch (const std::exception& e) {
        dialogs_.ShowError(this, name + QStringLiteral(": nem olvasható HTP fájl: ") +
                                     QString::fromUtf8(e.what()));
        return;
    }
    // The recording loaded before stays; the pane shows the image's blocks and listing.
    resultsView->listingPane->ShowFile(path);
    SetStatus(QStringLiteral("HTP fájl: %1, %2 blokk").arg(name).arg(blocks.size()));
    QString wav = path;
    wav.replace(wav.size() - 4, 4, QStringLiteral(".wav"));
    if (!dialogs_.Ask(this, QStringLiteral("Készüljön belőle hangfelvétel (%1), amelyet egy "
                                           "Homelab betölthet vagy magnóra lehet venni?")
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
            if (outcome.written) {
                SetStatus(QStringLiteral("Hangfelvétel kész: ") + wav);
            } else if (outcome.cancelled) {
                SetStatus(QStringLiteral("Megszakítva."));
            } else {
                SetStatus(QStringLiteral("A hangfelvétel nem készült el."));
                dialogs_.ShowError(this, outcome.messages);
            }
            emit idle();
        },
        this);
}

void MainWindow::LoadFiles(const QStringList& fileNames) {
    if (IsBusy() || fileNames.isEmpty()) return;
    QStringList files;
    for (const QString& name : fileNames) {
        const QString path = QFileInfo(name).absoluteFilePath();
        if (!files.contains(path)) files << path;
    }
    openDialog.fileName = files.first();
    UserSettings().setValue(kLastFolderKey, QFileInfo(openDialog.fileName).absolutePath());
    if (files.size() == 1 && files.first().endsWith(QStringLiteral(".htp"), Qt::CaseInsensitive)) {
        OpenTapeImage(files.first());
        return;
    }
    // The samples go now; the map lets go of them first.
    resultsView->Clear(true);
    loaded_.clear();
    SetBusy(true, false);
    worker_->Load(
        files, settingsPanel->InputOptions(),
        [this, files](LoadOutcome& outcome) { LoadDone(outcome, files); }, this);
}

void MainWindow::LoadDone(LoadOutcome& outcome, const QStringList& files) {
    loaded_ = std::move(outcome.recordings);
    SetBusy(false, false);
    for (const QString& message : outcome.messages) dialogs_.ShowMessage(this, message);
    if (!outcome.error.isEmpty()) dialogs_.ShowError(this, outcome.error);
    if (outcome.cancelled) {
        SetStatus(QStringLiteral("A betöltés megszakítva."));
    } else if (!loaded_.empty()) {
        resultsView->ShowMapOf(0);
        if (files.size() > 1) {
            QStringList names;
            for (const QString& file : files) names << FileNameOf(file);
            SetStatus(QStringLiteral("%1 felvétel betöltve: %2")
                          .arg(files.size())
                          .arg(names.join(QStringLiteral(", "))));
        } else {
            SetStatus(QStringLiteral("File betöltve: ") + openDialog.fileName);
        }
    } else {
        SetStatus(QStringLiteral("nincs betöltött file"));
    }
    emit idle();
    if (closeRequested_) close();
}

void MainWindow::Convert() {
    if (IsBusy() || !convertButton->isEnabled() || loaded_.empty()) return;
    ConvertRequest request;
    for (const Recording& recording : loaded_) request.recordings.push_back(&recording);
    request.settings = settingsPanel->ReadSettings();
    request.options = settingsPanel->Options();
    request.merge = settingsPanel->mergeCheck->isChecked();
    resultsView->Clear(false);
    SetBusy(false, true);
    const RecognitionSettings settings = request.settings;
    worker_->Convert(
        request,
        [this, settings](ConvertOutcome& outcome) {
            if (outcome.settingsRead) settings_ = settings;
            ConvertDone(outcome);
        },
        this);
}

void MainWindow::ConvertDone(ConvertOutcome& outcome) {
    TakeLogLines();
    SetBusy(false, false);
    if (!outcome.logClash.isEmpty()) {
        SetStatus(QStringLiteral("A konvertálás elmaradt."));
        dialogs_.ShowError(this, outcome.logClash);
    } else if (loaded_.size() > 1) {
        ShowSeveral(outcome);
    } else {
        RecordingRun run = std::move(outcome.runs.front());
        const QString failure = run.failure;
        const bool failed = run.failed && !run.cancelled;
        resultsView->ShowRun(std::move(run));
        if (outcome.cancelled) {
            SetStatus(QStringLiteral("Megszakítva."));
            resultsView->summaryLabel->setText(QStringLiteral("A konvertálás megszakítva."));
        } else if (failed) {
            resultsView->summaryLabel->setText(
                QStringLiteral("A konvertálás hibával megszakadt: ") + failure);
            dialogs_.ShowError(this, failure);
        }
    }
    emit idle();
    if (closeRequested_) close();
}

void MainWindow::ShowSeveral(ConvertOutcome& outcome) {
    const bool merge = settingsPanel->mergeCheck->isChecked();
    QStringList failures;
    for (size_t i = 0; i < outcome.runs.size(); ++i) {
        const RecordingRun& run = outcome.runs[i];
        if (run.failed && !run.cancelled) {
            failures << FileNameOf(loaded_[i].file) + QStringLiteral(": ") + run.failure;
        }
    }
    const QString mergeFailure = outcome.mergeFailure;
    if (outcome.cancelled) {
        SetStatus(QStringLiteral("Megszakítva."));
    } else if (failures.isEmpty() && mergeFailure.isEmpty()) {
        SetStatus(QStringLiteral("Kész!"));
    }
    resultsView->ShowRuns(outcome);
    if (outcome.cancelled) return;
    if (merge && !failures.isEmpty()) {
        dialogs_.ShowError(this, QStringLiteral("A konvertálás hibával megszakadt: %1\n\n"
                                                "Az összefésülés elmaradt, egy program sem "
                                                "lett mentve.")
                                     .arg(failures.first()));
    } else if (!mergeFailure.isEmpty()) {
        resultsView->summaryLabel->setText(
            QStringLiteral("Az összefésülés mentése hibával megszakadt: ") + mergeFailure);
        dialogs_.ShowError(this, QStringLiteral("Az összefésülés mentése hibával "
                                                "megszakadt: ") +
                                     mergeFailure);
    } else if (!failures.isEmpty()) {
        dialogs_.ShowError(this, QStringLiteral("A konvertálás hibával megszakadt:\n") +
                                     failures.join(QLatin1Char('\n')));
    }
}

void MainWindow::ShowAbout() {
    if (!about_) return;
    // Over the window, wherever it stands now.
    about_->ensurePolished();
    about_->adjustSize();
    QRect box = about_->frameGeometry();
    box.moveCenter(frameGeometry().center());
    about_->move(box.topLeft());
    about_->exec();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!IsBusy()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (closeRequested_) return;  // stopping already
    const QString question =
        running_ ? QStringLiteral("A konvertálás még tart. Megszakítod, és bezárod az ablakot?")
                 : QStringLiteral("A betöltés még tart. Megszakítod, és bezárod az ablakot?");
    if (!dialogs_.Ask(this, question)) return;
    if (!IsBusy()) {
        close();  // it ended while the question was open
        return;
    }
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
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DroppedFiles(drag->mimeData()).isEmpty()) break;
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
    if (IsBusy() || files.isEmpty()) return;
    event->acceptProposedAction();
    LoadFiles(files);
}

}  // namespace zantor::app
