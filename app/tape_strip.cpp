/*
 * Draws a whole recording in one widget and turns mouse positions back into samples, bands and
 * tooltips. Samples and view come from the shared map; the bands come from rows_ or, when that is
 * empty, from the map. XOf and SampleAt convert between samples and pixels, and painting and hit
 * testing rest on them. AlignedBands is independent of the widget: it moves one take's bands onto
 * another take's samples, the scale that rows need before they are set.
 */
#include "app/tape_strip.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace zantor::app {

namespace {

using BlockKey = std::tuple<std::string, uint16_t, uint16_t>;

// The tape blocks of result with a whole header, each with its key and its occurrence.
std::map<std::pair<BlockKey, int>, int64_t> KeyedPositions(const ConversionResult& result) {
    std::map<std::pair<BlockKey, int>, int64_t> keyed;
    std::map<BlockKey, int> seen;
    for (const Place& p : result.places) {
        // A key needs all three header fields, so places with an unfinished header, or inside
        // another block, can't be matched.
        if (p.insideBlock || !p.best.nameDone || !p.best.startDone || !p.best.lengthDone) continue;
        const BlockKey key{p.nameText, p.best.start, p.best.length};
        // The counter starts at 0 for a new key, so two blocks with the same header get
        // occurrences 0 and 1 in the order of places and don't overwrite each other.
        keyed[{key, seen[key]++}] = p.position;
    }
    return keyed;
}

}  // namespace

std::vector<TapeMap::Band> AlignedBands(const ConversionResult& from,
                                        const ConversionResult& onto) {
    // Matched blocks as (position in from, position in onto), in tape order.
    std::vector<std::pair<double, double>> anchors;
    const auto there = KeyedPositions(onto);
    // A block found in only one take gives no anchor; its bands are placed from the anchors around
    // it.
    for (const auto& [key, position] : KeyedPositions(from)) {
        const auto match = there.find(key);
        if (match != there.end()) anchors.emplace_back(double(position), double(match->second));
    }
    // The map yields blocks in key order, while the binary search below needs them by position.
    std::sort(anchors.begin(), anchors.end());
    // An unknown sample rate (0) on either side leaves distances unscaled.
    const double ratio = from.recording.sampleRate && onto.recording.sampleRate
                             ? double(onto.recording.sampleRate) / from.recording.sampleRate
                             : 1.0;
    // Maps a sample of from to a sample of onto. With anchors (1000, 1100) and (3000, 3300),
    // sample 2000 is halfway and lands on 2200; 3500 lies past the last one and, at ratio 1, lands
    // on 3800.
    const auto place = [&](int64_t sample) -> int64_t {
        const double s = double(sample);
        if (anchors.empty()) return std::llround(s * ratio);
        // The very low second value sorts before any real position, so an anchor exactly at s is
        // found as next and s lands exactly on its partner.
        const auto next =
            std::lower_bound(anchors.begin(), anchors.end(), std::make_pair(s, -1e300));
        if (next == anchors.begin()) return std::llround(next->second + (s - next->first) * ratio);
        const auto before = std::prev(next);
        if (next == anchors.end() || next->first == before->first) {
            return std::llround(before->second + (s - before->first) * ratio);
        }
        const double t = (s - before->first) / (next->first - before->first);
        return std::llround(before->second + t * (next->second - before->second));
    };
    std::vector<TapeMap::Band> bands = TapeMap::BandsOf(from);
    for (TapeMap::Band& b : bands) {
        // The order matters: the end is held at least one sample after the new start, and failAt
        // is then clamped between the two, which needs them in order. A negative failAt is left as
        // it is.
        b.from = place(b.from);
        b.to = std::max(place(b.to), b.from + 1);
        if (b.failAt >= 0) b.failAt = std::clamp(place(b.failAt), b.from, b.to);
        for (TapeMap::Weak& w : b.weak) {
            w.from = place(w.from);
            w.to = std::max(place(w.to), w.from + 1);
        }
    }
    return bands;
}

// The map is kept as a plain pointer and read on each paint and mouse action, so it must outlive
// that use.
TapeStrip::TapeStrip(TapeMap* map, QWidget* parent) : QWidget(parent), map_(map) {
    setObjectName(QStringLiteral("tapeStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(map_, &TapeMap::viewChanged, this, qOverload<>(&QWidget::update));
}

void TapeStrip::SetRows(std::vector<Row> rows) {
    rows_ = std::move(rows);
    // The height hint depends on the number of rows, so the layout has to ask again.
    updateGeometry();
    update();
}

// Without rows there is still one, for the map's own bands.
int TapeStrip::RowCount() const { return rows_.empty() ? 1 : static_cast<int>(rows_.size()); }

// With rows set, row must be below RowCount(); the reference holds only until the rows are
// replaced.
const std::vector<TapeMap::Band>& TapeStrip::BandsOfRow(int row) const {
    return rows_.empty() ? map_->Bands() : rows_[static_cast<size_t>(row)].bands;
}

int TapeStrip::RowHeight() const { return fontMetrics().height() * 2 / 3 + 4; }
int TapeStrip::WaveHeight() const { return fontMetrics().height() * 2; }

// With a font height of 18 the waveform takes 36 pixels and a row 16, so one row gives 54 with the
// 2 spare pixels.
QSize TapeStrip::sizeHint() const { return {640, WaveHeight() + RowCount() * RowHeight() + 2}; }
QSize TapeStrip::minimumSizeHint() const { return {160, sizeHint().height()}; }

// Works in doubles for fractional pixels; an empty recording puts everything at 0.
double TapeStrip::XOf(double sample) const {
    const auto count = static_cast<double>(map_->Overview().SampleCount());
    return count > 0 ? sample * width() / count : 0;
}

double TapeStrip::SampleAt(int x) const {
    const auto count = static_cast<double>(map_->Overview().SampleCount());
    // Takes the middle of the pixel: with 1,000,000 samples over 500 pixels, x = 0 gives sample
    // 1000. An x outside the widget gives a sample outside the recording.
    return width() > 0 ? (x + 0.5) * count / width() : 0;
}

std::pair<int, int> TapeStrip::BandAt(QPoint pos) const {
    const int row = (pos.y() - WaveHeight()) / RowHeight();
    // The waveform needs its own test because division rounds toward zero: at y = 30, with a
    // 36-pixel waveform and 16-pixel rows, the row would come out as 0.
    if (pos.y() < WaveHeight() || row >= RowCount()) return {-1, -1};
    const double s = SampleAt(pos.x());
    // About three pixels' worth of samples, so that narrow bands can still be hit.
    const double slack = 3 * map_->Overview().SampleCount() / std::max(width(), 1);
    const auto& bands = BandsOfRow(row);
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        // Inner bands are not painted here, so they can't be hit either.
        if (bands[i].inner) continue;
        const double d =
            s < bands[i].from ? bands[i].from - s : (s > bands[i].to ? s - bands[i].to : 0);
        // The nearest band wins, at distance 0 when s is inside it; on a tie the earlier one
        // stays.
        if (d <= slack && (best < 0 || d < bestDistance)) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return {best < 0 ? -1 : row, best};
}

QString TapeStrip::ToolTipAt(QPoint pos) const {
    const auto [row, band] = BandAt(pos);
    if (band >= 0) {
        const QString& tip = BandsOfRow(row)[static_cast<size_t>(band)].tip;
        return rows_.empty() || rows_[size_t(row)].label.isEmpty()
                   ? tip
                   : rows_[size_t(row)].label + QLatin1Char('\n') + tip;
    }
    return tr("A teljes szalag: kattintás vagy húzás viszi oda a nagyított nézetet.");
}

bool TapeStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), ToolTipAt(help->pos()), this);
        return true;
    }
    // Everything else must go on to QWidget, which dispatches the paint and mouse handlers.
    return QWidget::event(event);
}

void TapeStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect wave(0, 0, width(), WaveHeight());
    painter.fillRect(wave, palette().base());
    const TapeOverview& overview = map_->Overview();
    if (overview.SampleCount() == 0) return;

    // Failed stretches and weak bytes first, across the waveform: they stand out at any
    // length of tape.
    const auto stretch = [&](int64_t from, int64_t to) {
        const int left = static_cast<int>(std::floor(XOf(double(from))));
        // At least 3 pixels wide: 200 samples out of 1,000,000 on a 500-pixel strip would cover
        // only a tenth of a pixel.
        const int right = std::max(left + 3, static_cast<int>(std::ceil(XOf(double(to)))));
        return QRect(left, wave.top(), right - left, wave.height());
    };
    const QColor failed = KindColor(PlaceKind::Failed);
    const QColor weak = WeakColor();
    for (int row = 0; row < RowCount(); ++row) {
        for (const TapeMap::Band& b : BandsOfRow(row)) {
            if (b.inner) continue;
            if (b.kind == PlaceKind::Failed) {
                painter.fillRect(stretch(b.from, b.to),
                                 QColor(failed.red(), failed.green(), failed.blue(), 90));
            }
            for (const TapeMap::Weak& w : b.weak) {
                painter.fillRect(stretch(w.from, w.to),
                                 QColor(weak.red(), weak.green(), weak.blue(), 150));
            }
        }
    }
    const auto columns = overview.Columns(0, overview.SampleCount(), width());
    const bool darkText = palette().color(QPalette::Text).lightness() < 128;
    painter.setPen(darkText ? QColor(45, 65, 110) : QColor(170, 190, 230));
    for (int x = 0; x < static_cast<int>(columns.size()); ++x) {
        const TapeOverview::Range r = columns[static_cast<size_t>(x)];
        // With more pixels than samples some columns are empty; their 255 and 0 would draw a
        // full-height line.
        if (r.min > r.max) continue;
        // Level 255 is at the top and 0 at the bottom, one pixel inside the edges: y runs from 1
        // to 35 in a 36-pixel waveform.
        const auto y = [&](int level) { return 1 + (255 - level) * (wave.height() - 2) / 255.0; };
        painter.drawLine(QPointF(x + 0.5, y(r.max)), QPointF(x + 0.5, y(r.min)));
    }
    for (int row = 0; row < RowCount(); ++row) {
        const int top = WaveHeight() + row * RowHeight() + 1;
        for (const TapeMap::Band& b : BandsOfRow(row)) {
            if (b.inner) continue;
            const int left = static_cast<int>(std::floor(XOf(double(b.from))));
            const int right = std::max(left + 2, static_cast<int>(std::ceil(XOf(double(b.to)))));
            painter.fillRect(QRect(left, top, right - left, RowHeight() - 2), KindColor(b.kind));
            // The weak bytes along the band's foot.
            for (const TapeMap::Weak& w : b.weak) {
                const int wl = static_cast<int>(std::floor(XOf(double(w.from))));
                const int wr = std::max(wl + 3, static_cast<int>(std::ceil(XOf(double(w.to)))));
                // About half the band's height, so the kind's colour still shows above it.
                const int h = std::max(2, (RowHeight() - 2) / 2);
                painter.fillRect(QRect(wl, top + RowHeight() - 2 - h, wr - wl, h), weak);
            }
        }
        // Drawn after the row's bands, so that they don't cover the label.
        if (!rows_.empty() && !rows_[size_t(row)].label.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            QFont small = font();
            small.setPointSizeF(small.pointSizeF() * 0.75);
            painter.setFont(small);
            painter.drawText(QRect(2, top - 1, width(), RowHeight()), Qt::AlignVCenter,
                             rows_[size_t(row)].label);
            painter.setFont(font());
        }
    }
    // The detail view's stretch, framed.
    const double x0 = XOf(map_->ViewStart());
    const double x1 = XOf(map_->ViewStart() + map_->ViewLength());
    // Drawn last, over everything, and at least 3 pixels wide so that a deep zoom stays visible.
    const QRectF view(x0, 0.5, std::max(x1 - x0, 3.0), height() - 1.0);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(view);
}

void TapeStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        map_->CentreOn(SampleAt(event->position().toPoint().x()));
    }
}

void TapeStrip::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports held buttons in buttons(); its button() names none.
    if (event->buttons() & Qt::LeftButton) {
        map_->CentreOn(SampleAt(event->position().toPoint().x()));
    }
}

}  // namespace zantor::app
