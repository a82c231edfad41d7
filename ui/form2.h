#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box. Created once, hidden, and shown modally on every About click.
class TForm2 : public QDialog {
    Q_OBJECT

  public:
    explicit TForm2(QWidget* parent = nullptr);

    QPushButton* Button1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
};
