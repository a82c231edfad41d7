/*
 * Turns a ConversionResult into what the window shows of it: table rows, colours and outcomes in
 * words. SetResult takes the result over and FillRows picks the places that get a row; rows_ then
 * maps a row to an index into result_.places, and data, DetailOfRow and FileOfRow go through it.
 * Cells, tooltips and the detail text share Text and PlaceOutcomeSentence, so they word a place
 * alike. A change of result or filter runs inside a model reset, after which row numbers held
 * outside no longer count.
 */
#include "app/results_model.h"

#include <QFileInfo>

#include "report/outcome_text.h"
#include "report/saved_content.h"
#include "report/summary.h"
#include "tape/listing_text.h"

namespace zantor::app {

// The program is asked for first, so a block of a saved program counts as Saved even if its own
// outcome is Duplicate or a failure.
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

QColor WeakColor() { return QColor(0xf0, 0xa8, 0x00); }

// Walks back from the place before this one, so the first hit is the nearest. Both bounds are
// exclusive: in a block from 1000 to 5000 a place at 3000 is inside, one at 1000 or 5000 is not.
// An index outside places makes at() throw.
std::optional<size_t> ContainerOf(const ConversionResult& result, size_t place) {
    const int64_t position = result.places.at(place).position;
    // The test comes before the decrement, so i runs from place - 1 down to 0; for place 0 the
    // body does not run.
    for (size_t i = place; i-- > 0;) {
        const Place& p = result.places[i];
        if (!p.insideBlock && p.position < position && position < p.end) return i;
    }
    return std::nullopt;
}

namespace {
// Read anew for each wording; texts already made keep the language they were made in.
Language windowLanguage = Language::Hungarian;
}  // namespace

Language WindowLanguage() { return windowLanguage; }
void SetWindowLanguage(Language language) { windowLanguage = language; }

QString OutcomeText(BlockOutcome outcome) {
    // The words the summary and the labels use, as a sentence.
    QString text = QString::fromUtf8(std::string(OutcomeWords(outcome, WindowLanguage())));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// A place with a saved program returns early, with what is wanting in the program added. For the
// rest insideBlock is asked before unconfirmed, so a place with both marks is worded as a header
// inside a block.
QString PlaceOutcomeSentence(const ConversionResult& result, size_t index) {
    const Place& place = result.places.at(index);
    QString text =
        QString::fromStdString(zantor::PlaceOutcomeText(result, index, WindowLanguage()));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    if (place.program && *place.program < result.programs.size()) {
        const SavedProgram& program = result.programs[*place.program];
        if (!program.complete) text += ResultsModel::tr(", a lánc hiányos");
        if (program.repaired) text += ResultsModel::tr(", több olvasatból javítva");
        return text;
    }
    if (place.insideBlock) {
        const std::optional<size_t> outer = ContainerOf(result, index);
        // Name and outcome go in with one arg call, so that a "%2" read as part of a name is not
        // taken for the second placeholder.
        text = outer ? ResultsModel::tr("Fejléc a(z) %1 blokk adatai közt (%2)")
                           .arg(QString::fromStdString(result.places[*outer].nameText), text)
                     : ResultsModel::tr("Fejléc egy blokk adatai közt (%1)").arg(text);
    } else if (place.unconfirmed) {
        text = ResultsModel::tr("Nem igazolt fejléc (%1)").arg(text);
    }
    return text;
}

QString TapeTimeText(int64_t samples, uint32_t sampleRate) {
    return QString::fromStdString(zantor::TapeTimeText(samples, sampleRate));
}

QString SummaryText(const ConversionResult& result) {
    return QString::fromStdString(SummaryLine(result, WindowLanguage()));
}

// The problems and the rows are both worked out from result_, so it has to be in place before
// them. The inner filter keeps its setting from one result to the next.
void ResultsModel::SetResult(ConversionResult result) {
    beginResetModel();
    result_ = std::move(result);
    hasResult_ = true;
    basicProblems_.clear();
    for (const SavedProgram& program : result_.programs) {
        const std::vector<BasicProblem> problems = SavedContent(result_, program).problems;
        // A program without problems gets an empty entry too, which keeps the indices equal to
        // those of result_.programs: data looks the text up by program index.
        basicProblems_.push_back(
            problems.empty() ? QString()
                             : QString::fromUtf8(kBasicStructureWords) + QStringLiteral(": ") +
                                   QString::fromStdString(BasicProblemsText(problems)));
    }
    FillRows();
    endResetModel();
}

void ResultsModel::Clear() {
    beginResetModel();
    result_ = ConversionResult{};
    hasResult_ = false;
    rows_.clear();
    basicProblems_.clear();
    endResetModel();
}

void ResultsModel::SetShowInner(bool show) {
    // An unchanged setting must not reset the model, since a reset costs the views their
    // selection.
    if (show == showInner_) return;
    beginResetModel();
    showInner_ = show;
    FillRows();
    endResetModel();
}

// Rows keep the order of places. A place whose name was not read gets no row under either setting.
// It changes the row count, so callers run it between beginResetModel and endResetModel.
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

// The pointer goes into result_.programs and holds until the next SetResult or Clear. An index
// past the programs counts as no program.
const SavedProgram* ResultsModel::ProgramOf(const Place& place) const {
    if (!place.program || *place.program >= result_.programs.size()) return nullptr;
    return &result_.programs[*place.program];
}

QString ResultsModel::FileOfRow(int row) const {
    if (row < 0 || row >= rowCount()) return QString();
    const SavedProgram* program = ProgramOf(result_.places[PlaceOfRow(row)]);
    return program ? QString::fromStdString(program->file) : QString();
}

QString ResultsModel::DetailOfRow(int row) const {
    if (row < 0 || row >= rowCount()) return QString();
    const size_t index = PlaceOfRow(row);
    const Place& place = result_.places[index];
    const BlockRead& b = place.best;
    const uint32_t rate = result_.recording.sampleRate;
    QStringList lines;
    lines << tr("Blokk: %1").arg(QString::fromStdString(place.nameText));
    lines << tr("Idő: %1 – %2")
                 .arg(TapeTimeText(place.position, rate), TapeTimeText(place.end, rate));
    if (b.startDone && b.lengthDone) {
        lines << tr("Kezdőcím: %1, hossz: %2 bájt").arg(Text(index, Start)).arg(b.length);
    }
    lines << tr("Eredmény: %1").arg(Text(index, Outcome));
    if (!place.program && !IsInner(index)) {
        // Where the read that got furthest stopped: the failure a collector looks for.
        const QString at = TapeTimeText(b.end, rate);
        // Bytes read are set against the length when that is known and the data broke off, as in
        // 300 / 1024. A read that stopped before the length or after the data gets the time alone.
        if (b.lengthDone && !b.dataDone) {
            lines << tr("Elakadt: %1-nál, %2 / %3 bájt olvasva")
                         .arg(at)
                         .arg(b.data.size())
                         .arg(b.length);
        } else {
            lines << tr("Elakadt: %1-nál").arg(at);
        }
    }
    lines << tr("Olvasatok: %1, ebből %2 helyes ellenőrzőösszeggel")
                 .arg(place.reads)
                 .arg(place.goodReads);
    if (place.repaired) {
        lines << tr("Javítva: %1 bájt több olvasatból szavazva").arg(place.votedBytes.size());
    }
    if (place.vote) {
        lines << tr("Szavazás: %1 szavazó").arg(place.vote->voices.size());
        if (place.vote->Refused()) {
            lines << tr("Javítás sikertelen: %1")
                         .arg(QString::fromStdString(
                             VoteRefusalWords(*place.vote, b.length, WindowLanguage())));
        }
    }
    const QString file = FileOfRow(row);
    if (!file.isEmpty()) {
        // A duplicate may have no file either, but KindOf keeps this advice from it.
        lines << tr("Fájl: %1").arg(file);
    } else if (!IsInner(index) && KindOf(place) == PlaceKind::Failed) {
        lines << tr(
            "Teendő: egy másik felvétel a szalagról (összefésülés), vagy sztereó "
            "felvételnél a másik csatorna segíthet.");
    }
    return lines.join(QLatin1Char('\n'));
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Takes the index into places, not the row, so callers convert with PlaceOfRow first. A start or
// length that was not read gives an empty cell and not a zero.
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
            // Padded with zeros to four hex digits: 256 gives $0100 and 6699 gives $1A2B.
            return b.startDone
                       ? QStringLiteral("$%1").arg(b.start, 4, 16, QLatin1Char('0')).toUpper()
                       : QString();
        case Length:
            return b.lengthDone ? QString::number(b.length) : QString();
        case Blocks: {
            // A program of one block leaves the cell blank. Otherwise k finds this place among the
            // program's blocks, so the second of three reads 2/3.
            if (!program || program->places.size() < 2) return QString();
            size_t k = 0;
            while (k < program->places.size() && program->places[k] != index) ++k;
            return QStringLiteral("%1/%2").arg(k + 1).arg(program->places.size());
        }
        case Outcome:
            return PlaceOutcomeSentence(result_, index);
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
                    text += tr("; javítás sikertelen: ") +
                            QString::fromStdString(
                                VoteRefusalWords(*place.vote, place.best.length, WindowLanguage()));
                }
                // A saved program's BASIC damaged though its checksum is right.
                if (place.program && *place.program < basicProblems_.size() &&
                    !basicProblems_[*place.program].isEmpty()) {
                    text += QStringLiteral("; ") + basicProblems_[*place.program];
                }
                return text;
            }
            return {};
        case Qt::ForegroundRole:
            // Asked before the outcome colour, so an inner place is grey in every column.
            if (IsInner(placeIndex)) return QColor(Qt::gray);
            // The factor 130 divides the brightness by 1.3, so the words are darker than the plain
            // colour of their kind.
            if (index.column() == Outcome) return KindColor(KindOf(place)).darker(130);
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == Length || index.column() == Time) {
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            }
            return {};
        case PlaceRole:
            // Unlike the row number, this index does not shift when the inner filter adds or
            // removes rows.
            return QVariant::fromValue<qulonglong>(placeIndex);
        default:
            return {};
    }
}

// The words are looked up at each call, so the headings follow the translation in force at that
// moment.
QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case Time:
            return tr("Idő");
        case Name:
            return tr("Név");
        case Start:
            return tr("Kezdőcím");
        case Length:
            return tr("Hossz");
        case Blocks:
            return tr("Blokk");
        case Outcome:
            return tr("Eredmény");
        case File:
            return tr("Fájl");
    }
    return {};
}

}  // namespace zantor::app
