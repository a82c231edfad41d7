/*
 * Shows the outcome of merging several takes of a tape as a table, one row per program. Saved
 * programs fill the first rows and failed ones follow, and the row lookups rest on that order.
 * SetMerge replaces the merge and its takes together, because the programs refer to takes by
 * index. Views then ask data, which checks the index and passes it to Text for the cells or to
 * OutcomeDetail for the longer tool tips, while DetailOfRow gathers the same texts into a
 * description of one row.
 */
#include "app/merge_model.h"

#include <QFileInfo>
#include <QStringList>

#include "app/results_model.h"
#include "report/outcome_text.h"

namespace zantor::app {

// Looks for an exact match of the position, passes over places lying inside a block, and gives the
// index of the first hit in result.places.
std::optional<size_t> PlaceAt(const ConversionResult& result, int64_t position) {
    for (size_t i = 0; i < result.places.size(); ++i) {
        const Place& p = result.places[i];
        if (!p.insideBlock && p.position == position) return i;
    }
    return std::nullopt;
}

// For 12 programs, 2 of them repaired, from 3 takes with 1 failed block it gives "12 program
// mentve 3 felvételből (2 javítva), 1 blokkot egyik felvételből sem sikerült kiolvasni." The
// repaired ones are part of the 12, and the failed part is added even when nothing was saved.
QString MergeSummaryLine(const MergeResult& merge, size_t takes) {
    size_t repaired = 0;
    for (const MergedProgram& m : merge.programs) repaired += m.repaired ? 1 : 0;
    QString text;
    if (merge.programs.empty()) {
        text = MergeModel::tr("Egy programot sem sikerült menteni a(z) %1 felvételből").arg(takes);
    } else {
        text = MergeModel::tr("%1 program mentve %2 felvételből")
                   .arg(merge.programs.size())
                   .arg(takes);
        if (repaired) text += MergeModel::tr(" (%1 javítva)").arg(repaired);
    }
    if (!merge.failed.empty()) {
        text += MergeModel::tr(", %1 blokkot egyik felvételből sem sikerült kiolvasni")
                    .arg(merge.failed.size());
    }
    return text + QLatin1Char('.');
}

// Both members change between the two reset calls, so no view reads new programs against old
// takes. The reset makes earlier indexes invalid, and references from ProgramOfRow do not survive
// it either.
void MergeModel::SetMerge(MergeResult merge, std::vector<RecordingInfo> takes) {
    beginResetModel();
    merge_ = std::move(merge);
    takes_ = std::move(takes);
    endResetModel();
}

void MergeModel::Clear() { SetMerge({}, {}); }

// With 3 saved and 2 failed programs, rows 0 to 2 are saved and row 3 is failed.at(0). Row 5 or a
// negative row makes at() throw, so callers check the range first.
const MergedProgram& MergeModel::ProgramOfRow(int row) const {
    const auto r = static_cast<size_t>(row);
    return r < merge_.programs.size() ? merge_.programs.at(r)
                                      : merge_.failed.at(r - merge_.programs.size());
}

// Both values must match, because a position counts within its own take and the same number can
// occur in another. Failed rows are searched too; -1 means no such row.
int MergeModel::RowAt(size_t take, int64_t position) const {
    for (int row = 0; row < rowCount(); ++row) {
        const MergedProgram& m = ProgramOfRow(row);
        if (m.take == take && m.position == position) return row;
    }
    return -1;
}

QString MergeModel::FileOfRow(int row) const {
    // The range is tested first, so the -1 of RowAt may be passed straight in and gives an empty
    // name.
    if (row < 0 || row >= rowCount() || IsFailedRow(row)) return QString();
    return QString::fromStdString(ProgramOfRow(row).file);
}

QString MergeModel::TakeName(size_t take) const {
    if (take >= takes_.size()) return QString();
    return QFileInfo(QString::fromStdString(takes_[take].file)).fileName();
}

QString MergeModel::TakeNames(const std::vector<size_t>& takes) const {
    QStringList names;
    for (size_t t : takes) names << TakeName(t);
    return names.join(QStringLiteral(" + "));
}

// A table has no children, so a valid parent has no rows; the same holds for the columns.
int MergeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(merge_.programs.size() + merge_.failed.size());
}

int MergeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Does not check the row itself: data and DetailOfRow do so before calling.
QString MergeModel::Text(int row, int column) const {
    const MergedProgram& m = ProgramOfRow(row);
    const bool failed = IsFailedRow(row);
    switch (column) {
        case Name:
            return QString::fromStdString(m.nameText);
        case Start:
            // Four hex digits padded with zeros: 12 becomes $000C. The upper-casing is needed
            // because arg writes hex digits in lower case.
            return QStringLiteral("$%1").arg(m.start, 4, 16, QLatin1Char('0')).toUpper();
        case Length:
            return QString::number(m.length);
        case Take:
            // A block voted across takes, or one none gave, belongs to every take that met it.
            return failed || m.acrossTakes ? TakeNames(m.metIn) : TakeName(m.take);
        case Time:
            // The position is turned into time with the rate of the take it was found in, as takes
            // may be sampled at different rates.
            return m.take < takes_.size() ? TapeTimeText(m.position, takes_[m.take].sampleRate)
                                          : QString();
        case Outcome: {
            // Short, for the table's width; the tool tip says more.
            if (failed) return tr("Nem sikerült");
            QString text = m.repaired
                               ? (m.acrossTakes ? tr("Javított (felvételekből)") : tr("Javított"))
                               : OutcomeText(BlockOutcome::Saved);
            // Added to either kind of saved program, so a repaired one may read "Javított,
            // hiányos".
            if (!m.complete) text += tr(", hiányos");
            return text;
        }
        case File:
            return failed ? QString() : QFileInfo(QString::fromStdString(m.file)).fileName();
    }
    return QString();
}

QString MergeModel::OutcomeDetail(int row) const {
    const MergedProgram& m = ProgramOfRow(row);
    if (IsFailedRow(row)) {
        QString text =
            tr("Egyik felvételből sem sikerült kiolvasni (olvasva: %1).").arg(TakeNames(m.metIn));
        // The vote is optional, so its presence is tested before it is asked; the reason appears
        // only where a vote was held and refused.
        if (m.vote && m.vote->Refused()) {
            text += tr(" Javítás sikertelen: %1.")
                        .arg(QString::fromStdString(
                            VoteRefusalWords(*m.vote, m.length, WindowLanguage())));
        }
        return text;
    }
    QString text;
    // One of three sentences: read whole from a single take, voted across the takes that met it,
    // or voted from the readings of one take. The byte count is the number of voted bytes, not the
    // program's length.
    if (!m.repaired) {
        text = tr("Mentve, a(z) %1 épen olvasta.").arg(TakeName(m.take));
    } else if (m.acrossTakes) {
        text = tr("Mentve, javított: %1 bájt a felvételek (%2) olvasataiból szavazva.")
                   .arg(m.votedBytes.size())
                   .arg(TakeNames(m.metIn));
    } else {
        text = tr("Mentve, javított: %1 bájt a(z) %2 olvasataiból szavazva.")
                   .arg(m.votedBytes.size())
                   .arg(TakeName(m.take));
    }
    if (!m.complete) text += tr(" A programnak hiányzik egy blokkja.");
    return text;
}

QString MergeModel::DetailOfRow(int row) const {
    if (row < 0 || row >= rowCount()) return QString();
    const MergedProgram& m = ProgramOfRow(row);
    QStringList lines;
    lines << tr("Program: %1").arg(QString::fromStdString(m.nameText));
    // Names m.take even where the Take column lists several, because the time is measured in that
    // take alone.
    lines << tr("Idő: %1 (%2)").arg(Text(row, Time), TakeName(m.take));
    lines << tr("Kezdőcím: %1, hossz: %2 bájt").arg(Text(row, Start)).arg(m.length);
    lines << tr("Eredmény: %1").arg(OutcomeDetail(row));
    const QString file = FileOfRow(row);
    if (!file.isEmpty()) lines << tr("Fájl: %1").arg(file);
    return lines.join(QLatin1Char('\n'));
}

QVariant MergeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) {
        return {};
    }
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
            return Text(row, index.column());
        case Qt::ToolTipRole:
            // The cell shows only the file's name, so the tool tip gives the whole stored path; on
            // a failed row it is empty.
            if (index.column() == File) return FileOfRow(row);
            if (index.column() == Outcome) return OutcomeDetail(row);
            if (index.column() == Take) return Text(row, Take);
            return {};
        case Qt::ForegroundRole:
            if (index.column() == Outcome) {
                // Darkening by 130 divides the colour's brightness by 1.3, so 130 becomes 100 and
                // the text stands out better on a light background.
                return KindColor(IsFailedRow(row) ? PlaceKind::Failed : PlaceKind::Saved)
                    .darker(130);
            }
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == Length || index.column() == Time) {
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            }
            return {};
        default:
            return {};
    }
}

QVariant MergeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // Row headers and other roles are left to the base class, which numbers the rows from 1.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Matched by column name, so the order here does not matter, but a new column needs a case
    // both here and in Text or it stays blank.
    switch (section) {
        case Name:
            return tr("Név");
        case Start:
            return tr("Kezdőcím");
        case Length:
            return tr("Hossz");
        case Outcome:
            return tr("Eredmény");
        case Take:
            return tr("Felvétel");
        case Time:
            return tr("Idő");
        case File:
            return tr("Fájl");
    }
    return {};
}

}  // namespace zantor::app
