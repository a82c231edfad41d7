#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: what the program does, its version and when it was built. Created once,
// hidden, and shown modally on every About click.
class AboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit AboutBox(QWidget* parent = nullptr);

    QPushButton* okButton;
    QLabel* titleLabel;
    QLabel* descriptionLabel;
    QLabel* versionLabel;
    QLabel* dateLabel;
    QLabel* authorLabel;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Retranslate();
};
