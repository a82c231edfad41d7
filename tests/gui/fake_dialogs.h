/*
 * Plays the user's part in the window's dialogs, so a test runs without anyone clicking. A test
 * queues its answers before it triggers a dialog; a call records the request, then takes the next
 * answer from the front. With nothing queued the file dialogs count as cancelled and a question as
 * No, so none of them waits. Messages and errors are gathered for the test to compare afterwards.
 */
#pragma once
// Answers the window's dialogs from a script and remembers what they were asked.

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "app/dialog_provider.h"

struct FakeDialogs : DialogProvider {
    std::deque<QString> openAnswers;          // a null QString: cancelled
    std::deque<QStringList> openManyAnswers;  // for several files; an empty list: cancelled
    std::vector<OpenFileRequest> openRequests;
    QStringList messages;
    QStringList errors;
    std::deque<bool> answers;  // to Ask; No when none is left
    QStringList questions;

    std::optional<QString> GetOpenFileName(QWidget*, const OpenFileRequest& request) override {
        openRequests.push_back(request);
        if (openAnswers.empty()) return std::nullopt;
        const QString answer = openAnswers.front();
        openAnswers.pop_front();
        // An empty but non-null string is still passed on as an answer.
        if (answer.isNull()) return std::nullopt;
        return answer;
    }
    std::optional<QStringList> GetOpenFileNames(QWidget*, const OpenFileRequest& request) override {
        openRequests.push_back(request);
        if (openManyAnswers.empty() || openManyAnswers.front().isEmpty()) {
            // A queued cancel is used up like other answers, or it would cancel the later requests
            // too.
            if (!openManyAnswers.empty()) openManyAnswers.pop_front();
            return std::nullopt;
        }
        const QStringList answer = openManyAnswers.front();
        openManyAnswers.pop_front();
        return answer;
    }
    void ShowMessage(QWidget*, const QString& text) override { messages << text; }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    bool Ask(QWidget*, const QString& text) override {
        questions << text;
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
