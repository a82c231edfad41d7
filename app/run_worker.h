#pragma once
// The one place where the window calls into the core: loading recordings and converting
// them run here, on a thread of their own, so that the window repaints and answers
// meanwhile. Requests come from the GUI thread; what they give back reaches it through
// queued calls, and the run's status, progress and log lines through signals.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assemble/take_merge.h"
#include "core/cancel_token.h"
#include "core/conversion_result.h"
#include "core/sample_buffer.h"
#include "core/settings.h"
#include "input/sound_input.h"
#include "job/render_job.h"

namespace zantor::app {

// A recording loaded.
struct Recording {
    QString file;  // absolute
    SampleBuffer samples;
};

// What a load of one or more files gave.
struct LoadOutcome {
    std::vector<Recording> recordings;  // all of them, or none
    // The loader's texts in the order they came: refusals and warnings, each of several
    // recordings after its name; errors end the load.
    QStringList messages;
    QString error;  // a refusal the classic reader gave silently, or an exception's text
    bool cancelled = false;
};

// What Convert did with one recording.
struct RecordingRun {
    ConversionResult result;
    std::string logFile;
    QString logText;         // the log's lines as the run wrote them
    bool failed = false;     // also when cancelled
    bool cancelled = false;  // stopped by Cancel
    QString failure;
};

// What rendering a tape image to a recording did.
struct RenderOutcome {
    bool written = false;
    bool cancelled = false;
    QString messages;  // the render's own lines: a refusal, a warning, the summary
};

struct ConvertRequest {
    std::vector<const Recording*> recordings;  // held by the window until the run is over
    RecognitionSettings settings;
    ConversionOptions options;
    bool merge = false;  // several recordings are takes of one tape
};

struct ConvertOutcome {
    std::vector<RecordingRun> runs;
    bool settingsRead = false;  // the run got as far as reading the settings
    std::optional<MergeResult> merge;
    QString mergeLog;  // what the log pane shows for the merge
    QString mergeFailure;
    // Two recordings would write one log: nothing was converted.
    QString logClash;
    bool cancelled = false;
};

class RunWorker : public QObject {
    Q_OBJECT

  public:
    explicit RunWorker(QObject* parent = nullptr);
    // Cancels what runs and waits for the thread.
    ~RunWorker() override;

    // Each runs on the worker's thread and calls done on the GUI thread (with the object
    // given as context; nothing when it is gone). One request at a time.
    void Load(const QStringList& files, const SoundInputOptions& input,
              std::function<void(LoadOutcome&)> done, QObject* context);
    void Convert(const ConvertRequest& request, std::function<void(ConvertOutcome&)> done,
                 QObject* context);
    // Renders the job's tape images to its recording, as zantor-render does.
    void Render(const RenderJob& job, std::function<void(RenderOutcome&)> done, QObject* context);
    // From any thread: the load or run under way stops within half a second.
    void Cancel() { cancel_.Cancel(); }
    bool Busy() const { return busy_; }
    // The log lines written since the last call, each ended by a line feed.
    QString TakeLogLines();

  signals:
    void statusChanged(const QString& text);
    // The share of the whole request done, 0 to 1; below 0 while it cannot be told.
    void progressChanged(double done);
    // New log lines wait for TakeLogLines; sent once until they are taken.
    void logLinesWaiting();

  private:
    friend class WorkerSinks;
    friend class LoadObserver;
    friend class ConvertObserver;
    void AddLogLine(const std::string& line);
    // Runs work on the worker's thread, then done with its outcome on the GUI thread (when
    // context still stands).
    template <typename Outcome>
    void Start(std::function<Outcome()> work, std::function<void(Outcome&)> done, QObject* context);
    LoadOutcome DoLoad(const QStringList& files, const SoundInputOptions& input);
    RenderOutcome DoRender(const RenderJob& job);
    ConvertOutcome DoConvert(const ConvertRequest& request);

    QThread thread_;
    QObject* onThread_;  // lives on thread_; requests are queued to it
    CancelToken cancel_;
    std::atomic<bool> busy_{false};
    QMutex logMutex_;
    QString pendingLog_;
    QString* capture_ = nullptr;  // the log text of the run under way (worker thread only)
};

}  // namespace zantor::app
