/*
 * Builds a dialog of five labels above an OK button and keeps its texts in the current language.
 * The constructor creates the widgets without text and lays them out, then Retranslate fills them
 * in; changeEvent calls it again when the language changes.
 */
#include "ui/about_box.h"

#include <QEvent>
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

    okButton = new QPushButton(this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Neither default nor cancel button: Enter does not close the box by itself.
    okButton->setAutoDefault(false);
    okButton->setDefault(false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    titleLabel = MakeLabel(this, "titleLabel", QString());
    // font() gives a read-only reference, so the weight is changed on a copy and set back.
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    descriptionLabel = new QLabel(this);
    descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    descriptionLabel->setTextFormat(Qt::PlainText);
    descriptionLabel->setWordWrap(true);
    // Wrapped text has no single natural size; fixing the width settles where lines break, and
    // with that the height the layout must reserve.
    descriptionLabel->setFixedWidth(fontMetrics().averageCharWidth() * 52);
    versionLabel = MakeLabel(this, "versionLabel", QString());
    dateLabel = MakeLabel(this, "dateLabel", QString());
    authorLabel = MakeLabel(this, "authorLabel", QString());

    auto* layout = new QVBoxLayout(this);
    // The box is as large as its text needs, whatever the font.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const int indent = fontMetrics().averageCharWidth() * 4;
    // Only the side margins change; top and bottom keep the style's values.
    layout->setContentsMargins(indent, layout->contentsMargins().top(), indent,
                               layout->contentsMargins().bottom());
    layout->setSpacing(fontMetrics().leading() + 3);
    for (QLabel* label : {titleLabel, descriptionLabel, versionLabel, dateLabel, authorLabel})
        layout->addWidget(label);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(okButton, 0, Qt::AlignHCenter);
    // Must come after all the widgets exist, because it writes to every label and the button.
    Retranslate();
}

void AboutBox::Retranslate() {
    setWindowTitle(tr("A Zantor névjegye"));
    titleLabel->setText(tr("Zantor: Homelab kazetták HTP formátumra"));
    descriptionLabel->setText(
        tr("Homelab számítógép kazettáiról készült hangfelvételekből .Htp szalagképeket "
           "készít: menti a programokat, és megmutatja, melyik blokk hol romlott el a "
           "szalagon."));
    versionLabel->setText(tr("Verzió: %1").arg(QStringLiteral(ZANTOR_VERSION)));
    dateLabel->setText(tr("Készült: %1").arg(QStringLiteral(ZANTOR_BUILD_DATE)));
    authorLabel->setText(tr("A Zantor projekt munkája"));
    okButton->setText(tr("OK"));
}

void AboutBox::changeEvent(QEvent* event) {
    // Other changes, such as font or style, arrive here too and leave the texts alone. The base
    // class gets every event either way.
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QDialog::changeEvent(event);
}
