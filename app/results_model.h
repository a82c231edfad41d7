#pragma once
// The places of a conversion as a table, one row per place where a block header was read
// to a name, and the words the window uses for them. A plain model: no widgets, usable and
// testable without a display.

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/conversion_result.h"
#include "core/language.h"

namespace zantor::app {

// How a place is shown: the table's rows and the map's bands share these.
enum class PlaceKind { Saved, Duplicate, Failed };
PlaceKind KindOf(const Place& place);
QColor KindColor(PlaceKind kind);
// Bytes of a block that were not heard surely (Place::weakBytes), on the tape map.
QColor WeakColor();

// For a place read inside another block's data (Place::insideBlock), the place of that
// block: the nearest one before it, itself a block of the tape, whose reads reach past it.
std::optional<size_t> ContainerOf(const ConversionResult& result, size_t place);

// The language the window's texts are in (Hungarian until another is installed); the texts
// that come from the conversion's own tables follow it too.
Language WindowLanguage();
void SetWindowLanguage(Language language);

// The outcome of a block read in words.
QString OutcomeText(BlockOutcome outcome);

// The outcome of a place as the table, the map and the detail pane word it: a saved
// program's block says so whatever its own end byte said; a header inside another block
// names that block.
QString PlaceOutcomeSentence(const ConversionResult& result, size_t place);

// A tape position as minutes, seconds and milliseconds: "M:SS.mmm" (minutes not wrapped
// at an hour). A rate of 0 counts as 44100.
QString TapeTimeText(int64_t samples, uint32_t sampleRate);

// One line: how many programs were saved and how many places failed (places inside another
// block do not count).
QString SummaryText(const ConversionResult& result);

class ResultsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // What a user needs first (time, name, outcome, file) leads, so that a narrow window
    // still shows it; the merge's table has the same order.
    enum Column { Time, Name, Outcome, File, Start, Length, Blocks, ColumnCount };
    // Qt::UserRole + 1: the row's index into result.places (qulonglong).
    static constexpr int PlaceRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    void SetResult(ConversionResult result);
    void Clear();
    // Whether places inside another block have rows (off at first).
    void SetShowInner(bool show);
    bool ShowsInner() const { return showInner_; }
    // Whether place was read inside another block's data.
    bool IsInner(size_t place) const {
        return place < result_.places.size() && !result_.places[place].OfTheTape();
    }
    bool HasResult() const { return hasResult_; }
    const ConversionResult& Result() const { return result_; }

    size_t PlaceOfRow(int row) const { return rows_.at(static_cast<size_t>(row)); }
    // The row that shows place, or -1 when it has none.
    int RowOfPlace(size_t place) const;
    // The full path of the file written from the row's program; empty when it saved none.
    QString FileOfRow(int row) const;
    // The row's block at length, one fact a line: where it lies, its outcome, its reads,
    // the vote on it, where it failed and what was saved of it.
    QString DetailOfRow(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    const SavedProgram* ProgramOf(const Place& place) const;
    QString Text(size_t place, int column) const;

    void FillRows();

    ConversionResult result_;
    bool hasResult_ = false;
    bool showInner_ = false;
    std::vector<size_t> rows_;  // indices into result_.places
    // For each program, its BASIC structure problems in words; empty when it has none.
    std::vector<QString> basicProblems_;
};

}  // namespace zantor::app
