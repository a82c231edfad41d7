/*
 * Carries each request from the GUI thread to a worker thread and brings its outcome back. Load,
 * Convert and Render pack their arguments into a closure for Start, which queues it to an object
 * living on the worker's thread and then queues the done callback back to the worker object
 * itself. Loading and converting go through a Batch, which reports to an observer that fills in
 * the outcome; rendering calls one job function and captures its text. Start resets the cancel
 * token both threads share, and log lines gather under a mutex until they are taken.
 */
#include "app/run_worker.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "job/batch.h"
#include "output/conversion_log.h"
#include "report/summary.h"

namespace zantor::app {

namespace {

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The loader's texts, kept for the window to show once the load is over.
class CollectedMessages : public MessageSink {
  public:
    // The list is held by reference and must outlive the sink, since texts go straight into it.
    CollectedMessages(QStringList& to, QString prefix) : to_(to), prefix_(std::move(prefix)) {}
    void ShowMessage(const std::string& text) override {
        to_ << prefix_ + QString::fromUtf8(text);
        shown = true;
    }
    // LoadObserver::LoadFailed reads this to tell a silent refusal from one already explained.
    bool shown = false;

  private:
    QStringList& to_;
    QString prefix_;
};

}  // namespace

// The run's status texts, its share done and its log lines, passed on from the worker's
// thread; of one of several recordings after its name.
class WorkerSinks : public StatusSink, public LogSink {
  public:
    WorkerSinks(RunWorker& worker, std::string prefix, size_t index, size_t count)
        : worker_(worker), prefix_(std::move(prefix)), index_(index), count_(count) {}
    void ReportStatus(const std::string& text) override {
        emit worker_.statusChanged(QString::fromUtf8(prefix_ + text));
    }
    // Nothing to pump: the work runs off the GUI thread, whose own event loop keeps turning.
    void PumpMessages() override {}
    // Turns one recording's share into that of the whole request: index 1 of 4 with done at 0.5
    // gives (1 + 0.5) / 4 = 0.375. The count must not be 0.
    void ReportProgress(double done) override {
        emit worker_.progressChanged((static_cast<double>(index_) + done) /
                                     static_cast<double>(count_));
    }
    void LogLine(const std::string& text) override { worker_.AddLogLine(text); }

  private:
    RunWorker& worker_;
    std::string prefix_;
    size_t index_, count_;
};

// onThread_ gets no parent, because Qt refuses to move an object with a parent to another thread.
RunWorker::RunWorker(QObject* parent) : QObject(parent), onThread_(new QObject) {
    thread_.setObjectName(QStringLiteral("zantor run"));
    onThread_->moveToThread(&thread_);
    thread_.start();
}

// The order matters: Cancel lets running work end early, quit ends the event loop once the current
// call has returned, and wait blocks until then. Only after that can onThread_ be deleted from
// this thread.
RunWorker::~RunWorker() {
    cancel_.Cancel();
    thread_.quit();
    thread_.wait();
    delete onThread_;
}

void RunWorker::AddLogLine(const std::string& line) {
    const QString text = QString::fromUtf8(line) + QLatin1Char('\n');
    // Needs no lock, as only the worker's thread touches capture_. The run's own copy keeps its
    // lines even after the window has taken the pending ones.
    if (capture_) *capture_ += text;
    bool first = false;
    {
        QMutexLocker lock(&logMutex_);
        // Only a line that finds the buffer empty sends the signal: three lines before a take give
        // one signal, and the first line after the take gives the next.
        first = pendingLog_.isEmpty();
        pendingLog_ += text;
    }
    // Sent after the lock is released, so a slot called directly can use TakeLogLines without
    // locking the mutex twice.
    if (first) emit logLinesWaiting();
}

QString RunWorker::TakeLogLines() {
    QMutexLocker lock(&logMutex_);
    QString lines;
    // The swap leaves the buffer empty, which lets the next line signal again.
    lines.swap(pendingLog_);
    return lines;
}

template <typename Outcome>
void RunWorker::Start(std::function<Outcome()> work, std::function<void(Outcome&)> done,
                      QObject* context) {
    // Both are set before the work is queued: Busy is true as soon as Start returns, and a Cancel
    // made while the work still waits in the queue is not wiped by the reset.
    busy_ = true;
    cancel_.Reset();
    // Becomes null when the context is destroyed, so done is skipped if its receiver went away
    // during the work.
    QPointer<QObject> target(context);
    QMetaObject::invokeMethod(onThread_, [this, work, done, target] {
        // The shared pointer lets both closures be copied without copying the outcome, and lets
        // done change it or move from it.
        auto outcome = std::make_shared<Outcome>(work());
        QMetaObject::invokeMethod(
            this,
            [this, outcome, done, target] {
                // Cleared before done is called, so that done may start the next request.
                busy_ = false;
                if (target) done(*outcome);
            },
            Qt::QueuedConnection);
    });
}

void RunWorker::Load(const QStringList& files, const SoundInputOptions& input,
                     std::function<void(LoadOutcome&)> done, QObject* context) {
    Start<LoadOutcome>([this, files, input] { return DoLoad(files, input); }, std::move(done),
                       context);
}

// The request is copied, but its recordings are pointers: the samples themselves are not, and must
// stay in place until the run is over.
void RunWorker::Convert(const ConvertRequest& request, std::function<void(ConvertOutcome&)> done,
                        QObject* context) {
    // Drops lines left from an earlier run; with the buffer empty, the first new line signals.
    TakeLogLines();
    Start<ConvertOutcome>([this, request] { return DoConvert(request); }, std::move(done), context);
}

void RunWorker::Render(const RenderJob& job, std::function<void(RenderOutcome&)> done,
                       QObject* context) {
    Start<RenderOutcome>([this, job] { return DoRender(job); }, std::move(done), context);
}

RenderOutcome RunWorker::DoRender(const RenderJob& job) {
    RenderOutcome outcome;
    // The job writes its lines as the command line shows them; they are kept for the window
    // to show.
    char* text = nullptr;
    std::size_t size = 0;
    // The stream writes into a heap buffer that grows as needed. If it cannot be opened nothing is
    // rendered, and the outcome keeps its defaults.
    if (std::FILE* lines = ::open_memstream(&text, &size)) {
        const int status = RunRenderJob(job, cancel_, lines);
        // Closing flushes the stream and settles text and size, so both are read only after this.
        std::fclose(lines);
        outcome.written = status == kRenderWritten;
        outcome.cancelled = status == kRenderInterrupted;
        outcome.messages = QString::fromUtf8(text, qsizetype(size)).trimmed();
        // The buffer belongs to the caller; the QString already holds its own copy.
        std::free(text);
    }
    return outcome;
}

// What the batch tells of a load, kept for the window to show once the load is over.
class LoadObserver final : public BatchObserver {
  public:
    LoadObserver(RunWorker& worker, const QStringList& files, LoadOutcome& out)
        : worker_(worker), files_(files), out_(out), status_(worker, "", 0, 1) {}
    StatusSink& Status(std::size_t) override { return status_; }
    // Each call builds a fresh sink with shown false, so a text shown for one recording does not
    // count for the next. The sink returned before is destroyed.
    MessageSink& Messages(std::size_t index) override {
        messages_.emplace(out_.messages, Prefix(index));
        return *messages_;
    }
    void Warning(std::size_t index, const SoundInputInfo& info) override {
        out_.messages << Prefix(index) + QString::fromUtf8(info.warningText);
    }
    void LoadFailed(std::size_t index, const std::string&) override {
        // The classic reader refuses some files silently; of several, the user must learn
        // which one stopped the load.
        if (files_.size() > 1 && !(messages_ && messages_->shown)) {
            out_.error = Prefix(index) + QStringLiteral("a felvételt nem sikerült betölteni.");
        }
    }
    void RunFailed(std::size_t index, const std::string& what) override {
        out_.error = Prefix(index) + QString::fromUtf8(what);
    }
    void Cancelled(std::size_t) override { out_.cancelled = true; }
    void Converted(std::size_t, const ConversionResult&) override {}
    void Merged(const MergeResult&, const std::vector<const ConversionResult*>&,
                const std::vector<std::string>&) override {}
    void MergeFailed(std::size_t, const std::string&) override {}

  private:
    // Of several recordings each message names its own.
    QString Prefix(std::size_t index) const {
        // With two files, index 1 and "/t/b.wav" give "b.wav: "; a single file gives an empty
        // prefix.
        return files_.size() > 1
                   ? FileNameOf(files_[static_cast<qsizetype>(index)]) + QStringLiteral(": ")
                   : QString();
    }
    RunWorker& worker_;
    const QStringList& files_;
    LoadOutcome& out_;
    WorkerSinks status_;
    std::optional<CollectedMessages> messages_;
};

LoadOutcome RunWorker::DoLoad(const QStringList& files, const SoundInputOptions& input) {
    LoadOutcome out;
    BatchOptions options;
    for (const QString& file : files) options.files.push_back(Encoded(file));
    options.input = input;
    // Set on the copy, so that this worker's Cancel reaches the loader whatever token the caller's
    // options held.
    options.input.cancel = &cancel_;
    Batch batch(std::move(options));
    LoadObserver observer(*this, files, out);
    // The share is unknown until the loader reports one.
    emit progressChanged(-1);
    for (qsizetype i = 0; i < files.size(); ++i) {
        Recording recording{files[i], {}};
        if (!batch.Load(static_cast<std::size_t>(i), recording.samples, observer)) {
            // Takes of one tape are all there, or none is.
            out.recordings.clear();
            return out;
        }
        out.recordings.push_back(std::move(recording));
    }
    return out;
}

// What the batch tells of a run, gathered for the window.
class ConvertObserver final : public BatchObserver {
  public:
    // out.runs must have an entry for each recording before any event comes, as the handlers index
    // it unchecked.
    ConvertObserver(RunWorker& worker, const ConvertRequest& request, ConvertOutcome& out)
        : worker_(worker), request_(request), out_(out) {}
    StatusSink& Status(std::size_t index) override { return Sinks(index); }
    MessageSink& Messages(std::size_t) override { return none_; }
    // The same sink serves status and log, so copied lines end up in AddLogLine.
    LogSink* LogCopy(std::size_t index) override { return &Sinks(index); }
    void Warning(std::size_t, const SoundInputInfo&) override {}
    void LoadFailed(std::size_t, const std::string&) override {}
    void RunFailed(std::size_t index, const std::string& what) override {
        out_.runs[index].failed = true;
        out_.runs[index].failure = QString::fromUtf8(what);
    }
    void Converted(std::size_t, const ConversionResult&) override {}
    // Also counts as failed, so a reader testing only that flag sees the run did not complete; the
    // failure text stays empty.
    void Cancelled(std::size_t index) override {
        out_.cancelled = true;
        out_.runs[index].cancelled = true;
        out_.runs[index].failed = true;
    }
    void Merged(const MergeResult& merge, const std::vector<const ConversionResult*>& takes,
                const std::vector<std::string>& notes) override {
        std::string text = MergeSummaryText(merge, takes);
        for (const std::string& note : notes) text += note + "\n";
        out_.mergeLog = QString::fromStdString(text);
        // Each note ends with a line feed; the last is cut, so "a\nb\n" becomes "a\nb".
        if (out_.mergeLog.endsWith(QLatin1Char('\n'))) out_.mergeLog.chop(1);
        out_.merge = merge;
    }
    void MergeFailed(std::size_t take, const std::string& what) override {
        // A failed take is shown as the take's failure; saving is the merge's own.
        if (take == kNoTake) out_.mergeFailure = QString::fromUtf8(what);
    }

  private:
    WorkerSinks& Sinks(std::size_t index) {
        // Rebuilt only when the recording changes. index_ starts at 0, so the first call for
        // recording 0 needs the test for an empty sinks_.
        if (!sinks_ || index_ != index) {
            const std::size_t count = request_.recordings.size();
            const QString& file = request_.recordings[index]->file;
            sinks_.emplace(worker_, count > 1 ? FileNameOf(file).toStdString() + ": " : "", index,
                           count);
            index_ = index;
        }
        return *sinks_;
    }
    struct NoMessages final : MessageSink {
        void ShowMessage(const std::string&) override {}
    } none_;
    RunWorker& worker_;
    const ConvertRequest& request_;
    ConvertOutcome& out_;
    std::optional<WorkerSinks> sinks_;
    std::size_t index_ = 0;
};

// Each recording through the engine the command line runs; as takes of one tape none saves a
// program by itself and the merge saves them, as `zantor-convert --merge` does.
ConvertOutcome RunWorker::DoConvert(const ConvertRequest& request) {
    ConvertOutcome out;
    const size_t count = request.recordings.size();
    BatchOptions options;
    for (const Recording* recording : request.recordings) {
        options.files.push_back(Encoded(recording->file));
    }
    options.settings = request.settings;
    options.conversion = request.options;
    options.conversion.cancel = &cancel_;
    // A single recording is never merged, even when the request asks for it.
    options.merge = count > 1 && request.merge;
    Batch batch(std::move(options));
    if (const auto clash = batch.FindLogClash()) {
        out.logClash =
            QStringLiteral("%1 és %2 ugyanazt a naplót írná: %3")
                .arg(QString::fromStdString(clash->first), QString::fromStdString(clash->second),
                     QString::fromStdString(clash->log));
        return out;
    }
    // Sized once before the loop: capture_ points into an element, so the vector must not
    // reallocate while a recording is converted.
    out.runs.resize(count);
    ConvertObserver observer(*this, request, out);
    // settingsRead stays false if the batch never asks for the settings.
    const auto readSettings = [&] {
        out.settingsRead = true;
        return request.settings;
    };
    for (size_t i = 0; i < count; ++i) {
        out.runs[i].logFile = ConversionLog::LogFileName(batch.Options().files[i]);
        capture_ = &out.runs[i].logText;
        const bool converted =
            batch.Convert(i, request.recordings[i]->samples, readSettings, observer);
        // Lines logged after this belong to no single recording's text.
        capture_ = nullptr;
        // A cancelled run, and a merge without one of its takes, save nothing more: the
        // merge would save what the missing take may have read whole.
        if (out.cancelled || (!converted && batch.Options().merge)) {
            // When the second of four takes fails in a merge, i is 1 and runs 0 and 1 stay.
            // Without a merge, a failure alone does not stop the loop.
            out.runs.resize(i + 1);
            break;
        }
    }
    batch.Finish(observer);
    // Results are moved out only after Finish, since Merged is handed pointers to the takes'
    // results. A run without a result keeps its default one.
    for (size_t i = 0; i < out.runs.size(); ++i) {
        if (auto result = batch.TakeResult(i)) out.runs[i].result = std::move(*result);
    }
    return out;
}

}  // namespace zantor::app
