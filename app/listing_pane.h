#pragma once
// The chosen program's listing beside the results table: its BASIC lines, disassembly or
// hex dump as zantor-list shows them, saved as .bas or .txt.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zantor::app {

class ListingPane : public QWidget {
    Q_OBJECT

  public:
    // Asks where to save: the suggested path and the dialog's filter; empty when cancelled.
    using SaveNameAsker =
        std::function<QString(QWidget* parent, const QString& suggested, const QString& filter)>;

    explicit ListingPane(QWidget* parent = nullptr);

    // Lists the HTP file a program was saved in; an empty name clears the pane.
    void ShowFile(const QString& htpFile);
    void Clear();
    void SetSaveNameAsker(SaveNameAsker asker) { askSaveName_ = std::move(asker); }
    // Puts the pane's text and buttons between before and after in the window's tab order.
    void ChainTabOrder(QWidget* before, QWidget* after);

    // What is shown, and what a .bas file gets (empty without BASIC lines).
    QString ListingText() const { return listing_; }
    QString BasText() const { return bas_; }
    // Writes the text to path whole or not at all; false when it could not (the pane says
    // why).
    bool SaveTo(const QString& path, const QString& text);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Retranslate();
    void Save(const QString& suffix, const QString& filter, const QString& text);

    QLabel* title_;
    QPlainTextEdit* text_;
    QPushButton* saveBas_;
    QPushButton* saveTxt_;
    QLabel* status_;
    QString file_;
    QString listing_;
    QString bas_;
    SaveNameAsker askSaveName_;
};

}  // namespace zantor::app
