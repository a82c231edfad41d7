#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box. Created once, hidden, and shown modally on every About click.
class AboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit AboutBox(QWidget* parent = nullptr);

    QPushButton* okButton;
    QLabel* titleLabel;
    QLabel* authorLabel;
    QLabel* versionLabel;
    QLabel* dateLabel;
};
