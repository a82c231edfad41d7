#pragma once
// How the core talks outward. Texts are UTF-8; the log writer turns them into
// Windows-1250 bytes.

#include <string>

namespace zantor {

class StatusSink {
  public:
    virtual ~StatusSink() = default;
    // Shows the text as the current stage, then lets the front end handle pending events.
    virtual void ReportStatus(const std::string& text) = 0;
    // Lets the front end handle pending events without changing the status.
    virtual void PumpMessages() = 0;
    // The share of the run done, 0 to 1, as a stage starts (for a progress bar).
    virtual void ReportProgress(double /*done*/) {}
};

class LogSink {
  public:
    virtual ~LogSink() = default;
    // Appends one line. Throws IoError when it cannot be written.
    virtual void LogLine(const std::string& text) = 0;
};

// Receives the WAV reader's refusals (a message box in the window, stderr on the
// command line).
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace zantor
