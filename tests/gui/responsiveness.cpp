// Measures how the window answers during a load and a conversion of a recording: a timer on
// the GUI thread that ticks every 10 ms records its own lateness (the longest gap between
// its ticks is the longest time the window could not repaint), and, for each time given,
// a conversion cancelled that long after its start: how long after Mégse the window was
// idle again.
//   QT_QPA_PLATFORM=offscreen build/tests/gui/gui_responsiveness FILE [--cancel-after MS,...]
// The log and the programs go beside the recording, as the window's do.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "app/main_window.h"
#include "fake_dialogs.h"

namespace {

// Ticks every 10 ms and keeps the longest time between two ticks.
class LatenessProbe : public QObject {
  public:
    LatenessProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
            ++ticks_;
        });
    }
    void Start() {
        longest_ = 0;
        ticks_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void Stop() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        timer_.stop();
    }
    double LongestMs() const { return longest_ / 1e6; }
    double ElapsedMs() const { return clock_.nsecsElapsed() / 1e6; }
    int Ticks() const { return ticks_; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    int ticks_ = 0;
};

// CPU time of the whole process (all its threads) so far: on a busy machine the time a stop
// takes depends on the share of the cores it gets; this is the work it needs.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: gui_responsiveness FILE [--cancel-after MS,MS,...]\n");
        return 2;
    }
    QList<int> cancelAfter;
    const int cancelAt = args.indexOf("--cancel-after");
    if (cancelAt > 0 && cancelAt + 1 < args.size()) {
        for (const QString& ms : args[cancelAt + 1].split(',')) cancelAfter << ms.toInt();
    }
    FakeDialogs dialogs;
    zantor::app::MainWindow window(dialogs);
    window.show();
    LatenessProbe probe;
    QEventLoop wait;
    QObject::connect(&window, &zantor::app::MainWindow::idle, &wait, &QEventLoop::quit);

    probe.Start();
    window.LoadFile(args[1]);
    wait.exec();
    probe.Stop();
    std::printf("load: %.0f ms, longest gap between ticks %.0f ms (%d ticks)\n", probe.ElapsedMs(),
                probe.LongestMs(), probe.Ticks());

    probe.Start();
    window.convertButton->click();
    wait.exec();
    probe.Stop();
    std::printf("conversion: %.0f ms, longest gap between ticks %.0f ms (%d ticks); %s\n",
                probe.ElapsedMs(), probe.LongestMs(), probe.Ticks(),
                qPrintable(window.statusLabel->text()));

    for (int ms : cancelAfter) {
        QElapsedTimer clicked;
        double cpuAtClick = 0;
        QString stage;
        probe.Start();
        window.convertButton->click();
        QTimer cancel;
        cancel.setSingleShot(true);
        QObject::connect(&cancel, &QTimer::timeout, &window, [&] {
            stage = window.statusLabel->text();
            clicked.start();
            cpuAtClick = CpuMs();
            window.cancelButton->click();
        });
        cancel.start(ms);
        wait.exec();
        const double latency = clicked.isValid() ? clicked.nsecsElapsed() / 1e6 : -1;
        const double cpu = clicked.isValid() ? CpuMs() - cpuAtClick : -1;
        probe.Stop();
        std::printf(
            "cancel after %d ms (at \"%s\"): stopped %.0f ms after Mégse (the process used "
            "%.0f ms of CPU time meanwhile); longest gap %.0f ms; %s\n",
            ms, qPrintable(stage), latency, cpu, probe.LongestMs(),
            qPrintable(window.statusLabel->text()));
    }
    return 0;
}
