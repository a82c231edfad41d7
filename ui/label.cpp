/*
 * Creates plain-text labels and implements a status label that shortens its text only while
 * drawing. Painting and the tool tip both ask IsElided, so the tip appears just when the text is
 * cut.
 */
#include "ui/label.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace zantor::ui {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QSize StatusLabel::minimumSizeHint() const {
    // Room for a short text; longer ones are elided rather than widening the window.
    return {fontMetrics().averageCharWidth() * 12, QLabel::minimumSizeHint().height()};
}

bool StatusLabel::IsElided() const {
    // Text exactly as wide as the contents still fits and is drawn whole.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void StatusLabel::paintEvent(QPaintEvent* event) {
    if (!IsElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    // Elided anew on each paint, so it follows the current width while text() stays untouched.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

bool StatusLabel::event(QEvent* event) {
    // A tool tip set explicitly takes precedence and is left to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (IsElided()) {
            QToolTip::showText(help->globalPos(), text(), this);
        } else {
            // Removes a tip still showing from before the text fitted.
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

}  // namespace zantor::ui
