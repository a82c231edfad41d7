#pragma once
// The programs a merge of several takes saved and the blocks it could not get, as a table:
// one row each, with the take it came from. A plain model, like ResultsModel.

#include <QAbstractTableModel>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "assemble/take_merge.h"
#include "core/conversion_result.h"

namespace zantor::app {

// The place of result that starts at position (not one read inside another block), if any.
std::optional<size_t> PlaceAt(const ConversionResult& result, int64_t position);

// One line: how many programs the merge saved from how many takes, how many of them were
// repaired, and how many blocks no take gave.
QString MergeSummaryLine(const MergeResult& merge, size_t takes);

class MergeModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // The order of ResultsModel's columns, the take in place of the block number.
    enum Column { Time, Name, Outcome, File, Start, Length, Take, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // takes: the recordings in the order they were merged (file and rate of each).
    void SetMerge(MergeResult merge, std::vector<RecordingInfo> takes);
    void Clear();
    const MergeResult& Merge() const { return merge_; }

    // The saved programs first, in tape order, then the failed blocks.
    const MergedProgram& ProgramOfRow(int row) const;
    bool IsFailedRow(int row) const { return row >= int(merge_.programs.size()); }
    // The take the row's tape time is in (for a saved program the one its file is made of).
    size_t TakeOfRow(int row) const { return ProgramOfRow(row).take; }
    // The row of the program or failed block at position in take, or -1.
    int RowAt(size_t take, int64_t position) const;
    // The full path of the file written from the row's program; empty for a failed block.
    QString FileOfRow(int row) const;
    // The row at length, one fact a line, as ResultsModel::DetailOfRow.
    QString DetailOfRow(int row) const;
    // The file name (without folder) of take.
    QString TakeName(size_t take) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    QString Text(int row, int column) const;
    // The outcome at length: how the program was got, with the number of voted bytes.
    QString OutcomeDetail(int row) const;
    QString TakeNames(const std::vector<size_t>& takes) const;

    MergeResult merge_;
    std::vector<RecordingInfo> takes_;
};

}  // namespace zantor::app
