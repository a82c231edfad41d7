/*
 * Builds a small information dialog with fixed Hungarian texts: four one-line labels above a
 * button that accepts and so closes it. Everything is set in the constructor, and the texts do not
 * pass through tr(), so a language change leaves them as they are.
 */
#include "ui/form2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/label.h"

namespace {

using zantor::ui::MakeLabel;

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Program infó"));

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Neither default nor cancel button: Enter does not close the box by itself.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Homelab kazetta HTP formátumra alakítása"));
    Label2 =
        MakeLabel(this, "Label2", QStringLiteral("Szerző: Zantor project (zantor@example.org)"));
    Label3 = MakeLabel(this, "Label3", QStringLiteral("Verzió: 1.01"));
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Dátum: 2005.04.21"));

    auto* layout = new QVBoxLayout(this);
    // The box is as large as its text needs, whatever the font.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Measured in characters so that the side margins grow with the font: at an average width of 7
    // pixels the indent is 28.
    const int indent = fontMetrics().averageCharWidth() * 4;
    layout->setContentsMargins(indent, layout->contentsMargins().top(), indent,
                               layout->contentsMargins().bottom());
    layout->setSpacing(fontMetrics().leading() + 3);
    // This order sets the rows on screen, and it differs from the numbering: Label3 stands above
    // Label2.
    for (QLabel* label : {Label1, Label3, Label2, Label4}) layout->addWidget(label);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
}
