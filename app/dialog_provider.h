#pragma once
// The window's modal dialogs behind one seam, so that tests can answer them.

#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QWidget;

// What the open dialog is asked for.
struct OpenFileRequest {
    QString fileName;       // filled in when the dialog opens; may be empty
    QString defaultSuffix;  // added to a typed name that has none
    QStringList nameFilters;
    QString directory;      // where the dialog starts when fileName is empty; may be empty
    bool multiple = false;  // several existing files may be chosen (GetOpenFileNames)
};

class DialogProvider {
  public:
    virtual ~DialogProvider() = default;
    // The confirmed file name, or nullopt when the dialog was cancelled.
    virtual std::optional<QString> GetOpenFileName(QWidget* parent,
                                                   const OpenFileRequest& request) = 0;
    // The confirmed file names (one or more), or nullopt when the dialog was cancelled.
    virtual std::optional<QStringList> GetOpenFileNames(QWidget* parent,
                                                        const OpenFileRequest& request) = 0;
    // A plain message with one OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // An error that ended a command, with one OK button.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Ask(QWidget* parent, const QString& text) = 0;
};

// QFileDialog and QMessageBox.
class QtDialogProvider : public DialogProvider {
  public:
    std::optional<QString> GetOpenFileName(QWidget* parent,
                                           const OpenFileRequest& request) override;
    std::optional<QStringList> GetOpenFileNames(QWidget* parent,
                                                const OpenFileRequest& request) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text) override;
    bool Ask(QWidget* parent, const QString& text) override;

    // Title of the message boxes.
    static QString Title();
    // Sets up dialog for request: an open dialog that also returns names that do not exist,
    // or, for several files, one that returns existing files only.
    static void ConfigureOpenDialog(QFileDialog& dialog, const OpenFileRequest& request);
};
