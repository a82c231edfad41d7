/*
 * Each recorder takes one kind of report and appends its text, in order of arrival, to a public
 * vector that a test reads afterwards; nothing is displayed, filtered or cleared between calls.
 */
#pragma once
// Sinks that remember what the core reported.

#include <string>
#include <vector>

#include "core/reporting.h"

namespace zantor::test {

struct StatusRecorder : StatusSink {
    std::vector<std::string> texts;
    int pumps = 0;
    void ReportStatus(const std::string& text) override { texts.push_back(text); }
    void PumpMessages() override { ++pumps; }
};

struct LogRecorder : LogSink {
    std::vector<std::string> lines;
    void LogLine(const std::string& text) override { lines.push_back(text); }
};

struct MessageRecorder : MessageSink {
    std::vector<std::string> messages;
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

}  // namespace zantor::test
