#include "app/results_model.h"

#include <QFileInfo>

#include "report/outcome_text.h"
#include "report/summary.h"

namespace zantor::app {

PlaceKind KindOf(const Place& place) {
    if (place.program) return PlaceKind::Saved;
    if (place.outcome == BlockOutcome::Duplicate) return PlaceKind::Duplicate;
    return PlaceKind::Failed;
}

QColor KindColor(PlaceKind kind) {
    switch (kind) {
        case PlaceKind::Saved:
            return QColor(0x2e, 0xa0, 0x43);
        case PlaceKind::Duplicate:
            return QColor(0x4a, 0x7f, 0xc1);
        case PlaceKind::Failed:
            break;
    }
    return QColor(0xd2, 0x3c, 0x28);
}

std::optional<size_t> ContainerOf(const ConversionResult& result, size_t place) {
    const int64_t position = result.places.at(place).position;
    for (size_t i = place; i-- > 0;) {
        const Place& p = result.places[i];
        if (!p.insideBlock && p.position < position && position < p.end) return i;
    }
    return std::nullopt;
}

QString OutcomeText(BlockOutcome outcome) {
    // The words the summary and the labels use, as a sentence.
    QString text = QString::fromUtf8(std::string(OutcomeWords(outcome)));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QString TapeTimeText(int64_t samples, uint32_t sampleRate) {
    return QString::fromStdString(zantor::TapeTimeText(samples, sampleRate));
}

QString SummaryText(const ConversionResult& result) {
    return QString::fromStdString(SummaryLine(result));
}

void ResultsModel::SetResult(ConversionResult result) {
    beginResetModel();
    result_ = std::move(result);
    hasResult_ = true;
    FillRows();
    endResetModel();
}

void ResultsModel::Clear() {
    beginResetModel();
    result_ = ConversionResult{};
    hasResult_ = false;
    rows_.clear();
    endResetModel();
}

void ResultsModel::SetShowInner(bool show) {
    if (show == showInner_) return;
    beginResetModel();
    showInner_ = show;
    FillRows();
    endResetModel();
}

void ResultsModel::FillRows() {
    rows_.clear();
    for (size_t i = 0; i < result_.places.size(); ++i) {
        if (result_.places[i].best.nameDone && (showInner_ || !IsInner(i))) rows_.push_back(i);
    }
}

int ResultsModel::RowOfPlace(size_t place) const {
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r] == place) return static_cast<int>(r);
    }
    return -1;
}

const SavedProgram* ResultsModel::ProgramOf(const Place& place) const {
    if (!place.program || *place.program >= result_.programs.size()) return nullptr;
    return &result_.programs[*place.program];
}

QString ResultsModel::FileOfRow(int row) const {
    if (row < 0 || row >= rowCount()) return QString();
    const SavedProgram* program = ProgramOf(result_.places[PlaceOfRow(row)]);
    return program ? QString::fromStdString(program->file) : QString();
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ResultsModel::Text(size_t index, int column) const {
    const Place& place = result_.places[index];
    const BlockRead& b = place.best;
    const SavedProgram* program = ProgramOf(place);
    switch (column) {
        case Time:
            return TapeTimeText(place.position, result_.recording.sampleRate);
        case Name:
            return QString::fromStdString(place.nameText);
        case Start:
            return b.startDone
                       ? QStringLiteral("$%1").arg(b.start, 4, 16, QLatin1Char('0')).toUpper()
                       : QString();
        case Length:
            return b.lengthDone ? QString::number(b.length) : QString();
        case Blocks: {
            if (!program || program->places.size() < 2) return QString();
            size_t k = 0;
            while (k < program->places.size() && program->places[k] != index) ++k;
            return QStringLiteral("%1/%2").arg(k + 1).arg(program->places.size());
        }
        case Outcome: {
            if (program) {
                // A block of a program saved, whatever its own end byte said.
                QString text = OutcomeText(BlockOutcome::Saved);
                if (!program->complete) text += QStringLiteral(", a lánc hiányos");
                if (program->repaired) text += QStringLiteral(", több olvasatból javítva");
                return text;
            }
            QString text = OutcomeText(place.outcome);
            if (IsInner(index)) {
                const std::optional<size_t> outer = ContainerOf(result_, index);
                text = outer
                           ? QStringLiteral("Fejléc a(z) %1 blokk adatai közt (%2)")
                                 .arg(QString::fromStdString(result_.places[*outer].nameText), text)
                           : QStringLiteral("Fejléc egy blokk adatai közt (%1)").arg(text);
            }
            return text;
        }
        case File:
            return program ? QFileInfo(QString::fromStdString(program->file)).fileName()
                           : QString();
    }
    return QString();
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) {
        return {};
    }
    const size_t placeIndex = PlaceOfRow(index.row());
    const Place& place = result_.places[placeIndex];
    switch (role) {
        case Qt::DisplayRole:
            return Text(placeIndex, index.column());
        case Qt::ToolTipRole:
            if (index.column() == File) return FileOfRow(index.row());
            if (index.column() == Outcome) {
                QString text = Text(placeIndex, Outcome);
                if (place.vote && place.vote->Refused()) {
                    text +=
                        QStringLiteral("; javítás sikertelen: ") +
                        QString::fromStdString(VoteRefusalWords(*place.vote, place.best.length));
                }
                return text;
            }
            return {};
        case Qt::ForegroundRole:
            if (IsInner(placeIndex)) return QColor(Qt::gray);
            if (index.column() == Outcome) return KindColor(KindOf(place)).darker(130);
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == Length || index.column() == Time) {
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            }
            return {};
        case PlaceRole:
            return QVariant::fromValue<qulonglong>(placeIndex);
        default:
            return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case Time:
            return QStringLiteral("Idő");
        case Name:
            return QStringLiteral("Név");
        case Start:
            return QStringLiteral("Kezdőcím");
        case Length:
            return QStringLiteral("Hossz");
        case Blocks:
            return QStringLiteral("Blokk");
        case Outcome:
            return QStringLiteral("Eredmény");
        case File:
            return QStringLiteral("Fájl");
    }
    return {};
}

}  // namespace zantor::app
