#pragma once
// Ctrl-C, kill and a closed terminal as a request to stop: the run ends cleanly (its
// temporary files removed) instead of the process dying in the middle of a write.

#include "core/cancel_token.h"

namespace zantor {

// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the process: each cancels token,
// and Signal() tells which came first. One at a time in a process; the handlers that were
// there before come back when it goes.
class StopOnSignals {
  public:
    explicit StopOnSignals(CancelToken& token);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // The first signal that came, 0 for none.
    int Signal() const;
    // What a shell expects of a process a signal stopped: 128 + the signal.
    int ExitStatus() const { return 128 + Signal(); }
};

}  // namespace zantor
