#include "ui/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/label.h"

namespace {

using zantor::ui::MakeLabel;

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("Program infó"));

    okButton = new QPushButton(QStringLiteral("Ok"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Neither default nor cancel button: Enter does not close the box by itself.
    okButton->setAutoDefault(false);
    okButton->setDefault(false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    titleLabel =
        MakeLabel(this, "titleLabel", QStringLiteral("Homelab kazetta HTP formátumra alakítása"));
    authorLabel = MakeLabel(this, "authorLabel",
                            QStringLiteral("Szerző: Zantor project (zantor@example.org)"));
    versionLabel = MakeLabel(this, "versionLabel", QStringLiteral("Verzió: 1.01"));
    dateLabel = MakeLabel(this, "dateLabel", QStringLiteral("Dátum: 2005.04.21"));

    auto* layout = new QVBoxLayout(this);
    // The box is as large as its text needs, whatever the font.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const int indent = fontMetrics().averageCharWidth() * 4;
    layout->setContentsMargins(indent, layout->contentsMargins().top(), indent,
                               layout->contentsMargins().bottom());
    layout->setSpacing(fontMetrics().leading() + 3);
    for (QLabel* label : {titleLabel, versionLabel, authorLabel, dateLabel})
        layout->addWidget(label);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(okButton, 0, Qt::AlignHCenter);
}
