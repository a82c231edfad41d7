#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace zantor::ui {

// A label at a fixed place that sizes itself to its one line of plain text, kept under
// the buttons so that a long text runs beneath them instead of over them.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const QString& text);

}  // namespace zantor::ui
