/*
 * Shows a recording's waveform with its blocks as bands, and turns mouse input into zooming,
 * panning and block selection. SetSamples comes first, since it drops the bands; BandsOf then
 * makes bands of a conversion result and SetBands takes them. Painting and hit testing share one
 * visible stretch, viewStart_ and viewLength_, through XOf and SampleAt. Zooming, panning,
 * resizing and jumps to a block all go through SetView, which keeps the stretch inside the
 * recording, repaints and emits viewChanged.
 */
#include "app/tape_map.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zantor::app {

namespace {

// At most this many samples per pixel when a block is shown: a bit cell of about 66
// samples is then over 20 pixels wide.
constexpr double kBlockSamplesPerPixel = 3;

// Tick steps in milliseconds, from fine to coarse.
constexpr int64_t kTickSteps[] = {1,      2,      5,      10,     20,      50,     100,   200,
                                  500,    1000,   2000,   5000,   10000,   15000,  30000, 60000,
                                  120000, 300000, 600000, 900000, 1800000, 3600000};

// Height of the row under the bands where weak bytes are marked.
constexpr int kWeakRow = 6;

// The bytes of a block's header: its name, the name's closing 0, start address and length.
size_t HeaderBytes(const BlockRead& r) { return r.name.size() + 5; }

// Bytes a read reached after its sync byte; 0 where that cannot be told (its header
// unfinished, its data not kept).
size_t BytesReached(const BlockRead& r) {
    // Finished data counts with the header's length, even if its bytes were not kept. A
    // four-letter name, 100 data bytes and a checksum give 9 + 100 + 1 = 110.
    if (!r.lengthDone || (!r.dataDone && r.data.empty())) return 0;
    const size_t data = r.dataDone ? r.length : r.data.size();
    return HeaderBytes(r) + data + (r.checksumDone ? 1 : 0) + (r.endDone ? 1 : 0);
}

// Milliseconds show only for steps below a second: 83450 ms reads 1:23.450 at step 50, but 1:23 at
// step 1000. Minutes are not carried into hours, so one hour is 60:00.
QString TickText(int64_t ms, int64_t step) {
    const QString whole =
        QStringLiteral("%1:%2").arg(ms / 60000).arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
    if (step >= 1000) return whole;
    return whole + QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

}  // namespace

TapeMap::TapeMap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tapeMap"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool TapeMap::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), ToolTipAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}

void TapeMap::changeEvent(QEvent* event) {
    // A repaint is enough for what is drawn here, but the band tips are finished texts: they keep
    // the language they were built in until SetBands brings new ones.
    if (event->type() == QEvent::LanguageChange) update();
    QWidget::changeEvent(event);
}

QString TapeMap::ToolTipAt(QPoint pos) const {
    const int band = BandAt(pos.x());
    if (band >= 0) return bands_[static_cast<size_t>(band)].tip;
    return tr(
        "Görgő: nagyítás, húzás: mozgatás, kattintás egy sávra: a blokk (hibánál a hiba "
        "helye), dupla kattintás: a teljes szalag");
}

void TapeMap::SetSamples(const uint8_t* samples, int64_t count, uint32_t sampleRate) {
    overview_.Build(samples, count);
    // The axis divides by the rate, so a zero must not get through.
    sampleRate_ = sampleRate ? sampleRate : 44100;
    bands_.clear();
    ShowAll();
}

void TapeMap::Clear() {
    overview_.Clear();
    bands_.clear();
    viewStart_ = viewLength_ = 0;
    // No widget has this width, so the next ColumnCache call rebuilds the columns.
    cacheWidth_ = -1;
    update();
}

void TapeMap::SetBands(std::vector<Band> bands) {
    bands_ = std::move(bands);
    // Sorting changes the indices of the bands, which is why each band carries its place number:
    // BandAt returns an index into this order, while ShowPlace and placeClicked work with the
    // place.
    std::sort(bands_.begin(), bands_.end(),
              [](const Band& a, const Band& b) { return a.from < b.from; });
    update();
    emit viewChanged();
}

std::vector<TapeMap::Band> TapeMap::BandsOf(const ConversionResult& result) {
    std::vector<Band> bands;
    const uint32_t rate = result.recording.sampleRate;
    for (size_t i = 0; i < result.places.size(); ++i) {
        const Place& p = result.places[i];
        // Places without a name get no band, so a band's index can differ from its place: if place
        // 1 of three is nameless, the second band has place 2.
        if (!p.best.nameDone) continue;
        Band band;
        band.from = p.position;
        // At least one sample long, so that an empty place still has a band and the clamp of
        // failAt has ordered bounds.
        band.to = std::max(p.end, p.position + 1);
        band.kind = KindOf(p);
        band.place = i;
        band.inner = !p.OfTheTape();
        const bool failed = band.kind == PlaceKind::Failed && p.OfTheTape();
        // The read may have stopped outside the place's stretch; the mark is kept inside its band.
        // For a band from 1000 to 5000, an end at 5200 is marked at 5000.
        if (failed) band.failAt = std::clamp(p.best.end, band.from, band.to);
        QString bytes;
        if (p.best.lengthDone) {
            // With a program present the whole length counts as read, whatever the best read
            // itself kept.
            const size_t read = p.program ? p.best.length : p.best.data.size();
            bytes = tr("%1 / %2 bájt olvasva").arg(read).arg(p.best.length);
        } else {
            bytes = tr("a fejléc sem olvasható végig");
        }
        // The name must stay the first line, as DrawBands cuts it out of the tip for the label.
        // Giving all the texts to one arg call keeps a "%1" inside a name from being filled in by
        // a later text.
        band.tip = QStringLiteral("%1\n%2\n%3 – %4\n%5")
                       .arg(QString::fromStdString(p.nameText), PlaceOutcomeSentence(result, i),
                            TapeTimeText(band.from, rate), TapeTimeText(band.to, rate), bytes);
        if (failed) band.tip += tr("\nElakadt: %1").arg(TapeTimeText(band.failAt, rate));
        band.weak = WeakOf(p);
        if (!p.weakBytes.empty()) {
            band.tip += QLatin1Char('\n') + tr("%1 bizonytalan bájt").arg(RangeBytes(p.weakBytes));
        }
        bands.push_back(std::move(band));
    }
    return bands;
}

std::vector<TapeMap::Weak> TapeMap::WeakOf(const Place& place) {
    if (place.weakBytes.empty()) return {};
    // A repaired block's best read is the voted one, its end some read's: only the reads
    // themselves tell the pace. Those of a merge's other takes lie elsewhere.
    const BlockRead* paced = nullptr;
    size_t reached = 0;
    const auto consider = [&](const BlockRead& r) {
        const size_t n = BytesReached(r);
        // Starting from reached = 0, this admits only reads with a known byte count and a positive
        // duration, so the pace below is never a division by zero. Of equally long reads the first
        // is kept.
        if (n > reached && r.end > r.position && std::llabs(r.position - place.position) <= 500) {
            paced = &r;
            reached = n;
        }
    };
    if (!place.repaired) consider(place.best);
    for (const BlockRead& r : place.allReads) consider(r);
    // With no usable read there is no pace, and so no marks, though the weak bytes are still
    // counted in the tip.
    if (!paced) return {};
    // A read from sample 10000 to 65000 that reached 110 bytes takes 500 samples a byte. With a
    // four-letter name the header is 9 bytes, so the data begins at 14500, and two weak bytes from
    // offset 20 lie at 24500 to 25500.
    const double perByte = static_cast<double>(paced->end - paced->position) / reached;
    const double data = paced->position + HeaderBytes(*paced) * perByte;
    std::vector<Weak> weak;
    for (const ByteRange& r : place.weakBytes) {
        weak.push_back({std::llround(data + r.first * perByte),
                        std::llround(data + (r.first + r.count) * perByte), r.count});
    }
    return weak;
}

// The closest zoom is 8 pixels a sample, 100 samples at a width of 800, but never fewer than 16
// samples.
double TapeMap::MinViewLength() const { return std::max(16.0, width() / 8.0); }

void TapeMap::SetView(double start, double length) {
    const double count = static_cast<double>(overview_.SampleCount());
    // A recording shorter than the minimum view lowers the lower bound to its own length, as clamp
    // needs ordered bounds. The length is settled before the start, whose upper bound depends on
    // it: with 1000 samples, SetView(900, 300) starts at 700.
    length = std::clamp(length, std::min(MinViewLength(), count), count);
    start = std::clamp(start, 0.0, count - length);
    // An unchanged view emits nothing, so a listener that sets the same view again does not start
    // a loop.
    if (start == viewStart_ && length == viewLength_) return;
    viewStart_ = start;
    viewLength_ = length;
    update();
    emit viewChanged();
}

void TapeMap::ShowAll() { SetView(0, static_cast<double>(overview_.SampleCount())); }

void TapeMap::ShowPlace(size_t place) {
    // Searches the inner bands too, which BandAt passes over, so a block inside another can still
    // be shown on request.
    const auto band =
        std::find_if(bands_.begin(), bands_.end(), [&](const Band& b) { return b.place == place; });
    if (band == bands_.end()) return;
    // At a width of 800 this is 2400 samples, with a margin of 120 on each side. A failed block of
    // 1000 samples is then shown as 1240 samples around its failure.
    const double maxLength = std::max(width(), 200) * kBlockSamplesPerPixel;
    if (band->failAt >= 0) {
        // The failure in the middle, its pulses as large as a short block's.
        const double shown =
            std::min(maxLength, static_cast<double>(band->to - band->from) + 2 * maxLength * 0.05);
        SetView(band->failAt - shown / 2, shown);
        return;
    }
    const double length = static_cast<double>(band->to - band->from);
    // A little of the leader before the block stays in sight.
    const double margin = maxLength * 0.05;
    // At that width a block of 2000 samples fits whole, in a view of 2240. One of 2200 would need
    // 2440, so the view shows 2400 samples from 120 before its start.
    if (length + 2 * margin <= maxLength) {
        SetView(band->from - margin, length + 2 * margin);
    } else {
        SetView(band->from - margin, maxLength);
    }
}

// Near either end of the recording SetView shifts the view back inside, and the sample is then off
// the middle.
void TapeMap::CentreOn(double sample) { SetView(sample - viewLength_ / 2, viewLength_); }

// The fallback covers a widget without width. With no samples the view length is 0 and XOf would
// divide by zero, so drawing starts only after paintEvent has checked the sample count.
double TapeMap::SamplesPerPixel() const { return width() > 0 ? viewLength_ / width() : 1; }
double TapeMap::XOf(double sample) const { return (sample - viewStart_) / SamplesPerPixel(); }
double TapeMap::SampleAt(double x) const { return viewStart_ + x * SamplesPerPixel(); }

int TapeMap::BandAt(int x) const {
    // A narrow band is still hit within a few pixels.
    const double slack = 3 * SamplesPerPixel();
    // Measured from the middle of the pixel. At 10 samples a pixel the slack is 30, so a band that
    // starts 20 samples to the right is still hit.
    const double s = SampleAt(x + 0.5);
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < bands_.size(); ++i) {
        const Band& b = bands_[i];
        if (b.inner) continue;
        const double d = s < b.from ? b.from - s : (s > b.to ? s - b.to : 0);
        // The nearest band wins, with distance 0 inside it; on a tie the one that starts first is
        // kept.
        if (d <= slack && (best < 0 || d < bestDistance)) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

int TapeMap::AxisHeight() const { return fontMetrics().height() + 6; }

// kWeakRow is part of the lane; DrawBands takes it off again to get the height of the coloured
// box.
int TapeMap::LaneHeight() const { return fontMetrics().height() + 6 + kWeakRow; }

QSize TapeMap::sizeHint() const {
    return {640, 14 * fontMetrics().height() + AxisHeight() + LaneHeight()};
}

QSize TapeMap::minimumSizeHint() const {
    return {160, 4 * fontMetrics().height() + AxisHeight() + LaneHeight()};
}

const std::vector<TapeOverview::Range>& TapeMap::ColumnCache() {
    // Exact comparison of doubles works here because the key is a plain copy of the view's values.
    if (cacheWidth_ != width() || cacheStart_ != viewStart_ || cacheLength_ != viewLength_) {
        // Rounded outwards, so that samples partly in view at either edge are included.
        const auto from = static_cast<int64_t>(std::floor(viewStart_));
        const auto to = static_cast<int64_t>(std::ceil(viewStart_ + viewLength_));
        columns_ = overview_.Columns(from, to, width());
        cacheWidth_ = width();
        cacheStart_ = viewStart_;
        cacheLength_ = viewLength_;
    }
    return columns_;
}

void TapeMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect lane(0, 0, width(), LaneHeight());
    // QRect's bottom() is its last row, hence the + 1. The lane, the waveform and the axis
    // together fill the widget's height.
    const QRect wave(0, lane.bottom() + 1, width(), height() - AxisHeight() - LaneHeight());
    painter.fillRect(rect(), palette().window());
    painter.fillRect(wave, palette().base());
    // Nothing below may run without samples, as XOf needs a nonzero view; yOf needs 4 rows for its
    // margins.
    if (overview_.SampleCount() == 0 || wave.height() < 4) return;
    DrawBands(painter, lane);
    // Weak bytes tint the waveform behind it too, so that their pulses can be found.
    for (const Band& b : bands_) {
        if (b.inner) continue;
        for (const Weak& w : b.weak) {
            const double x0 = XOf(static_cast<double>(w.from));
            // At least 3 pixels wide, so that a few weak bytes remain visible when the whole tape
            // is shown.
            const double x1 = std::max(XOf(static_cast<double>(w.to)), x0 + 3);
            if (x1 >= 0 && x0 <= width()) {
                painter.fillRect(
                    QRectF(x0, wave.top(), x1 - x0, wave.height()),
                    QColor(WeakColor().red(), WeakColor().green(), WeakColor().blue(), 60));
            }
        }
    }

    // Maps levels 0 to 255 upwards, with 2 pixels free at top and bottom: in a wave area from y 20
    // with height 204, level 255 lies at 22 and level 0 at 222.
    const auto yOf = [&](double level) {
        return wave.top() + 2 + (255.0 - level) * (wave.height() - 4) / 255.0;
    };
    // The lightness of the palette's text tells a light theme from a dark one, and the pen is
    // chosen to contrast with the base colour.
    const bool darkText = palette().color(QPalette::Text).lightness() < 128;
    painter.setPen(darkText ? QColor(45, 65, 110) : QColor(170, 190, 230));
    const double spp = SamplesPerPixel();
    if (spp < 2) {
        // Close enough to draw every sample: the pulses themselves.
        const uint8_t* s = overview_.Samples();
        const auto first = static_cast<int64_t>(std::floor(viewStart_));
        // The rounded-up end of the view can equal the sample count, so it is held to the last
        // valid index.
        const auto last = std::min<int64_t>(
            overview_.SampleCount() - 1, static_cast<int64_t>(std::ceil(viewStart_ + viewLength_)));
        QPolygonF line;
        line.reserve(static_cast<int>(last - first + 1));
        // A sample is drawn at the middle of its width, hence i + 0.5.
        for (int64_t i = first; i <= last; ++i) line << QPointF(XOf(i + 0.5), yOf(s[i]));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPolyline(line);
        painter.setRenderHint(QPainter::Antialiasing, false);
    } else {
        const auto& columns = ColumnCache();
        for (int x = 0; x < static_cast<int>(columns.size()); ++x) {
            const TapeOverview::Range r = columns[static_cast<size_t>(x)];
            // A range with min above max holds no level to draw, and its column stays blank.
            if (r.min > r.max) continue;
            painter.drawLine(QPointF(x + 0.5, yOf(r.max)), QPointF(x + 0.5, yOf(r.min)));
        }
    }
    DrawFailures(painter, wave);
    DrawAxis(painter, QRect(0, wave.bottom() + 1, width(), AxisHeight()));
}

void TapeMap::DrawBands(QPainter& painter, const QRect& lane) {
    for (const Band& b : bands_) {
        if (b.inner) continue;
        const double x0 = XOf(static_cast<double>(b.from));
        const double x1 = XOf(static_cast<double>(b.to));
        if (x1 < 0 || x0 > width()) continue;
        // Rounded outwards and at least 2 pixels wide, so that a short block does not vanish at a
        // coarse zoom.
        const int left = static_cast<int>(std::floor(x0));
        const int right = std::max(left + 2, static_cast<int>(std::ceil(x1)));
        const QRect box(left, lane.top() + 1, right - left, lane.height() - 2 - kWeakRow);
        painter.fillRect(box, KindColor(b.kind));
        DrawWeak(painter, b, box);
        // The name inside the band, where there is room for it.
        const QString name = b.tip.section(QLatin1Char('\n'), 0, 0);
        // The label is placed in the part of the band on screen, so a block whose start has
        // scrolled away still shows its name. The 6 pixels below are 3 of margin on each side.
        const QRect visible = box.intersected(lane.adjusted(2, 0, -2, 0));
        if (fontMetrics().horizontalAdvance(name) + 6 <= visible.width()) {
            painter.setPen(Qt::white);
            painter.drawText(visible.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
        }
        if (b.failAt >= 0) {
            // Where it failed: a notch in the lane (and, over the waveform, DrawFailures).
            const double x = XOf(static_cast<double>(b.failAt));
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            // The triangle is half as high as the box and as wide as it is high, its tip pointing
            // up at the failure position.
            const double h = box.height() / 2.0;
            painter.drawPolygon(
                QPolygonF({QPointF(x - h / 2, box.bottom()), QPointF(x + h / 2, box.bottom()),
                           QPointF(x, box.bottom() - h)}));
            painter.setBrush(Qt::NoBrush);
        }
    }
}

void TapeMap::DrawWeak(QPainter& painter, const Band& band, const QRect& box) {
    // In the row under the band, and as a rim along the band's foot: at least 3 pixels
    // wide, so that a single weak byte of a long block still shows.
    for (const Weak& w : band.weak) {
        const double x0 = XOf(static_cast<double>(w.from));
        // The weak stretches are in tape order, so the rest lie further right still.
        if (x0 > width()) break;
        const int left = static_cast<int>(std::floor(x0));
        const int right = std::max(left + 3, static_cast<int>(std::ceil(XOf(double(w.to)))));
        if (right < 0) continue;
        // Starts 2 pixels above the box's last row and is 8 high: three rows of the band's foot
        // and five of the row below.
        painter.fillRect(QRect(left, box.bottom() - 2, right - left, kWeakRow + 2), WeakColor());
    }
}

void TapeMap::DrawFailures(QPainter& painter, const QRect& wave) {
    painter.setPen(QPen(KindColor(PlaceKind::Failed).darker(140), 2, Qt::DashLine));
    for (const Band& b : bands_) {
        if (b.inner || b.failAt < 0) continue;
        const double x = XOf(static_cast<double>(b.failAt));
        // The 2 pixels of tolerance keep a line at the very edge, whose pen is 2 wide, from
        // disappearing too early.
        if (x >= -2 && x <= width() + 2) {
            painter.drawLine(QPointF(x, wave.top()), QPointF(x, wave.bottom()));
        }
    }
}

void TapeMap::DrawAxis(QPainter& painter, const QRect& area) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(area.topLeft(), area.topRight());
    const double pixelsPerMs = sampleRate_ / 1000.0 / SamplesPerPixel();
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00.000")) + 16;
    // The coarsest step, one hour, stays in force when no step gives its labels enough room.
    int64_t step = kTickSteps[std::size(kTickSteps) - 1];
    for (int64_t s : kTickSteps) {
        // Picks the finest step whose labels do not crowd. From a second up the labels lack the
        // milliseconds, so 0.7 of the width will do: with labelWidth 70 and 0.05 pixels a ms, 500
        // ms gives 25 pixels and fails, while 1000 ms gives 50, above the needed 49.
        if (s * pixelsPerMs >= (s >= 1000 ? labelWidth * 0.7 : labelWidth)) {
            step = s;
            break;
        }
    }
    const double msStart = viewStart_ * 1000.0 / sampleRate_;
    const double msEnd = (viewStart_ + viewLength_) * 1000.0 / sampleRate_;
    // Starts at the first multiple of step inside the view, so ticks keep their places on the tape
    // while panning: from 1234 ms with step 500 the first is 1500.
    for (auto ms = static_cast<int64_t>(std::ceil(msStart / step)) * step; ms <= msEnd;
         ms += step) {
        const double x = XOf(ms * sampleRate_ / 1000.0);
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.top() + 4));
        const QString label = TickText(ms, step);
        // A label that would run past the right edge is left out; its tick is already drawn.
        if (x + 3 + fontMetrics().horizontalAdvance(label) > area.right()) continue;
        painter.drawText(QPointF(x + 3, area.top() + 3 + fontMetrics().ascent()), label);
    }
}

// The same stretch stays in view at a new scale, but the shortest view allowed depends on the
// width, so it must be clamped again.
void TapeMap::resizeEvent(QResizeEvent*) { SetView(viewStart_, viewLength_); }

void TapeMap::wheelEvent(QWheelEvent* event) {
    if (overview_.SampleCount() == 0) return;
    // A usual wheel notch is 120 units; each notch up shortens the view to 0.8 of its length, each
    // notch down lengthens it by a quarter.
    const double steps = event->angleDelta().y() / 120.0;
    const double x = event->position().x();
    const double anchor = SampleAt(x);
    const double length = viewLength_ * std::pow(0.8, steps);
    // Clamped here as well as in SetView, because the start must be worked out from the length
    // really used; otherwise the view would slide sideways at the zoom limits.
    const double clamped =
        std::clamp(length, std::min(MinViewLength(), double(overview_.SampleCount())),
                   double(overview_.SampleCount()));
    // Keeps the sample under the pointer where it is: at width 800, x 200 and a view of 8000 from
    // 0, the anchor is 2000; one notch gives 6400 samples starting at 400, and x 200 is again
    // sample 2000.
    SetView(anchor - x / std::max(width(), 1) * clamped, clamped);
    event->accept();
}

void TapeMap::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    moved_ = false;
    pressPos_ = event->position().toPoint();
    // Drags are measured from this start and the press position, not from the last move, so
    // rounding and clamping do not add up.
    pressViewStart_ = viewStart_;
}

void TapeMap::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const int dx = event->position().toPoint().x() - pressPos_.x();
    // Up to 3 pixels of shake still count as a click. Once passed, moved_ stays set until the next
    // press, even if the pointer returns.
    if (std::abs(dx) > 3) moved_ = true;
    if (moved_) {
        setCursor(Qt::ClosedHandCursor);
        // Dragging right brings earlier tape into view: 50 pixels at 10 samples each move the
        // start back by 500.
        SetView(pressViewStart_ - dx * SamplesPerPixel(), viewLength_);
    }
}

void TapeMap::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    unsetCursor();
    // Clicks act on release, since only then is it known that the press was no drag.
    if (moved_) return;
    const int band = BandAt(event->position().toPoint().x());
    if (band < 0) return;
    // Copied out first: ShowPlace emits viewChanged, and a listener could replace bands_ before
    // placeClicked is sent.
    const size_t place = bands_[static_cast<size_t>(band)].place;
    ShowPlace(place);
    emit placeClicked(place);
}

void TapeMap::mouseDoubleClickEvent(QMouseEvent* event) {
    // On a band the double click does nothing more, as its first click has already zoomed there.
    // Qt sends this event in place of the second press, so dragging_ stays false and the second
    // release is ignored.
    if (event->button() == Qt::LeftButton && BandAt(event->position().toPoint().x()) < 0) {
        ShowAll();
    }
}

}  // namespace zantor::app
