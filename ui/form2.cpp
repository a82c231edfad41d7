#include "ui/form2.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "ui/label.h"

namespace {

using zantor::ui::MakeLabel;

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Program infó"));
    QFont small = font();  // the size the fixed layout was drawn for
    small.setPointSize(8);
    setFont(small);
    // 329 x 144 outside; the client area is what is left inside a normal frame.
    resize(313, 105);
    move(380, 107);

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(128, 80, 75, 25);
    // Neither default nor cancel button: Enter does not close the box by itself.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    Label1 = MakeLabel(this, "Label1", 40, 8,
                       QStringLiteral("Homelab kazetta HTP formátumra alakítása"));
    Label2 = MakeLabel(this, "Label2", 40, 40,
                       QStringLiteral("Szerző: Zantor project (zantor@example.org)"));
    Label3 = MakeLabel(this, "Label3", 40, 24, QStringLiteral("Verzió: 1.01"));
    Label4 = MakeLabel(this, "Label4", 40, 56, QStringLiteral("Dátum: 2005.04.21"));
}
