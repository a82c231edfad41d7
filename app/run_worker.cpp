#include "app/run_worker.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <exception>

#include "job/convert_job.h"
#include "job/merge_takes.h"
#include "output/conversion_log.h"
#include "report/summary.h"

namespace zantor::app {

namespace {

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The loader's texts, kept for the window to show once the load is over.
class CollectedMessages : public MessageSink {
  public:
    CollectedMessages(QStringList& to, QString prefix) : to_(to), prefix_(std::move(prefix)) {}
    void ShowMessage(const std::string& text) override {
        to_ << prefix_ + QString::fromUtf8(text);
        shown = true;
    }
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
    void PumpMessages() override {}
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

RunWorker::RunWorker(QObject* parent) : QObject(parent), onThread_(new QObject) {
    thread_.setObjectName(QStringLiteral("zantor run"));
    onThread_->moveToThread(&thread_);
    thread_.start();
}

RunWorker::~RunWorker() {
    cancel_.Cancel();
    thread_.quit();
    thread_.wait();
    delete onThread_;
}

void RunWorker::AddLogLine(const std::string& line) {
    const QString text = QString::fromUtf8(line) + QLatin1Char('\n');
    if (capture_) *capture_ += text;
    bool first = false;
    {
        QMutexLocker lock(&logMutex_);
        first = pendingLog_.isEmpty();
        pendingLog_ += text;
    }
    if (first) emit logLinesWaiting();
}

QString RunWorker::TakeLogLines() {
    QMutexLocker lock(&logMutex_);
    QString lines;
    lines.swap(pendingLog_);
    return lines;
}

void RunWorker::Load(const QStringList& files, const SoundInputOptions& input,
                     std::function<void(LoadOutcome&)> done, QObject* context) {
    busy_ = true;
    cancel_.Reset();
    QPointer<QObject> target(context);
    QMetaObject::invokeMethod(onThread_, [this, files, input, done, target] {
        auto outcome = std::make_shared<LoadOutcome>(DoLoad(files, input));
        QMetaObject::invokeMethod(
            this,
            [this, outcome, done, target] {
                busy_ = false;
                if (target) done(*outcome);
            },
            Qt::QueuedConnection);
    });
}

void RunWorker::Convert(const ConvertRequest& request, std::function<void(ConvertOutcome&)> done,
                        QObject* context) {
    busy_ = true;
    cancel_.Reset();
    TakeLogLines();
    QPointer<QObject> target(context);
    QMetaObject::invokeMethod(onThread_, [this, request, done, target] {
        auto outcome = std::make_shared<ConvertOutcome>(DoConvert(request));
        QMetaObject::invokeMethod(
            this,
            [this, outcome, done, target] {
                busy_ = false;
                if (target) done(*outcome);
            },
            Qt::QueuedConnection);
    });
}

LoadOutcome RunWorker::DoLoad(const QStringList& files, const SoundInputOptions& input) {
    LoadOutcome out;
    SoundInputOptions options = input;
    options.cancel = &cancel_;
    const bool several = files.size() > 1;
    emit progressChanged(-1);
    try {
        for (const QString& file : files) {
            // Of several recordings each message names its own.
            const QString prefix = several ? FileNameOf(file) + QStringLiteral(": ") : QString();
            CollectedMessages messages(out.messages, prefix);
            Recording recording{file, {}};
            SoundInputInfo info;
            bool loaded = false;
            try {
                loaded = LoadSound(Encoded(file), recording.samples, messages, options, &info);
                if (loaded && !info.warningText.empty()) {
                    out.messages << prefix + QString::fromUtf8(info.warningText);
                }
                // The classic reader refuses some files silently; of several, the user
                // must learn which one stopped the load.
                if (!loaded && several && !messages.shown) {
                    out.error = prefix + QStringLiteral("a felvételt nem sikerült betölteni.");
                }
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception& e) {
                loaded = false;
                out.error = prefix + QString::fromUtf8(e.what());
            }
            if (!loaded) {
                // Takes of one tape are all there, or none is.
                out.recordings.clear();
                return out;
            }
            out.recordings.push_back(std::move(recording));
        }
    } catch (const Cancelled&) {
        out.recordings.clear();
        out.cancelled = true;
    }
    return out;
}

// Each recording through the job the command line runs; as takes of one tape none saves a
// program by itself and the merge saves them, as `zantor-convert --merge` does.
ConvertOutcome RunWorker::DoConvert(const ConvertRequest& request) {
    ConvertOutcome out;
    ConversionOptions options = request.options;
    options.cancel = &cancel_;
    const size_t count = request.recordings.size();
    const bool several = count > 1;
    const bool merge = several && request.merge;
    for (size_t i = 0; i < count; ++i) {
        const Recording& recording = *request.recordings[i];
        const std::string wavPath = Encoded(recording.file);
        WorkerSinks sinks(*this, several ? FileNameOf(recording.file).toStdString() + ": " : "", i,
                          count);
        RecordingRun& run = out.runs.emplace_back();
        run.logFile = ConversionLog::LogFileName(wavPath);
        capture_ = &run.logText;
        try {
            run.result = RunConversionJob(
                recording.samples, wavPath,
                [&] {
                    out.settingsRead = true;
                    return request.settings;
                },
                options, sinks, {}, !merge, &sinks);
        } catch (const Cancelled&) {
            out.cancelled = true;
            run.cancelled = true;
        } catch (const std::exception& e) {
            run.failed = true;
            run.failure = QString::fromUtf8(e.what());
        }
        capture_ = nullptr;
        // A cancelled run, and a merge without one of its takes, save nothing more: the
        // merge would save what the missing take may have read whole.
        if (out.cancelled) {
            run.failed = true;
            break;
        }
        if (run.failed && merge) break;
    }
    if (merge && !out.cancelled) Merge(request, out);
    return out;
}

void RunWorker::Merge(const ConvertRequest& request, ConvertOutcome& out) {
    std::vector<const ConversionResult*> takes;
    for (const RecordingRun& run : out.runs) {
        if (run.failed) return;
        takes.push_back(&run.result);
    }
    struct Lines : LogSink {
        void LogLine(const std::string& text) override {
            if (!text.empty()) lines += text + "\n";
        }
        std::string lines;
    } notes;
    try {
        MergeResult result =
            MergeAndSave(takes, MergeFolder(Encoded(request.recordings.front()->file)), notes);
        out.mergeLog = QString::fromStdString(MergeSummaryText(result, takes) + notes.lines);
        if (out.mergeLog.endsWith(QLatin1Char('\n'))) out.mergeLog.chop(1);
        out.merge = std::move(result);
    } catch (const std::exception& e) {
        out.mergeFailure = QString::fromUtf8(e.what());
    }
}

}  // namespace zantor::app
