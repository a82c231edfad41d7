#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace zantor::ui {

// A label of one line of plain text, for a layout.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text);

// A one-line label that never widens the window beyond its other controls: text() is kept
// whole, and where the room is too narrow for it (a long path) it is drawn with its middle
// elided and shown whole in the tool tip.
class StatusLabel : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    // Whether the text is drawn elided at the current width.
    bool IsElided() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace zantor::ui
