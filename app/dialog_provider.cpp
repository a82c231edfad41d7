#include "app/dialog_provider.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

QString QtDialogProvider::Title() { return QStringLiteral("Zantor"); }

void QtDialogProvider::ConfigureOpenDialog(QFileDialog& dialog, const OpenFileRequest& request) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile: a typed name that does not exist comes back as typed and fails as a load.
    // The desktop's own open dialogs refuse such names, hence Qt's dialog.
    // Several files can only be chosen among those that exist.
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setNameFilters(request.nameFilters);
    if (!request.nameFilters.isEmpty()) dialog.selectNameFilter(request.nameFilters.first());
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    } else if (!request.directory.isEmpty()) {
        dialog.setDirectory(request.directory);
    }
}

std::optional<QString> QtDialogProvider::GetOpenFileName(QWidget* parent,
                                                         const OpenFileRequest& request) {
    QFileDialog dialog(parent);
    ConfigureOpenDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

std::optional<QStringList> QtDialogProvider::GetOpenFileNames(QWidget* parent,
                                                              const OpenFileRequest& request) {
    QFileDialog dialog(parent);
    ConfigureOpenDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files;
}

void QtDialogProvider::ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, parent);
    box.exec();
}

void QtDialogProvider::ShowError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogProvider::Ask(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, Title(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    // Qt's own words come without a translation here: the window's language for them too.
    box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("QtDialogProvider", "&Igen"));
    box.button(QMessageBox::No)->setText(QCoreApplication::translate("QtDialogProvider", "&Nem"));
    return box.exec() == QMessageBox::Yes;
}
