#include "job/stop_signals.h"

#include <signal.h>

namespace zantor {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler: set before it is installed, cleared after it is gone.
CancelToken* volatile g_token = nullptr;
volatile sig_atomic_t g_signal = 0;
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

void OnStopSignal(int signal) {
    if (g_signal == 0) g_signal = signal;
    if (CancelToken* token = g_token) token->Cancel();
}

}  // namespace

StopOnSignals::StopOnSignals(CancelToken& token) {
    g_signal = 0;
    g_token = &token;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the run looks at the token between writes
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

StopOnSignals::~StopOnSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_token = nullptr;
}

int StopOnSignals::Signal() const { return g_signal; }

}  // namespace zantor
