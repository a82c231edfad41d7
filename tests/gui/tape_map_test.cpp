// The tape map: the overview's minima and maxima, where the bands and the waveform land on
// the screen, and zooming to a place.

#include "app/tape_map.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>
#include <random>

#include "app/tape_strip.h"

using zantor::app::PlaceKind;
using zantor::app::TapeMap;
using zantor::app::TapeOverview;
using zantor::app::TapeStrip;

namespace {

TapeOverview::Range BruteForce(const std::vector<uint8_t>& s, int64_t from, int64_t to) {
    TapeOverview::Range r;
    for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, s.size()); ++i) {
        r.min = std::min(r.min, s[size_t(i)]);
        r.max = std::max(r.max, s[size_t(i)]);
    }
    return r;
}

// Silence at 128 with a full-swing burst at [burstFrom, burstTo).
std::vector<uint8_t> Burst(int64_t count, int64_t burstFrom, int64_t burstTo) {
    std::vector<uint8_t> s(size_t(count), 128);
    for (int64_t i = burstFrom; i < burstTo; ++i) s[size_t(i)] = (i / 20) % 2 ? 250 : 5;
    return s;
}

// A place of a hand-built result: a header read at position, its block reaching to end.
zantor::Place HeaderAt(int64_t position, int64_t end, const char* name, bool saved) {
    zantor::Place p;
    p.position = position;
    p.end = end;
    p.nameText = name;
    p.best.nameDone = p.best.startDone = p.best.lengthDone = true;
    p.best.start = 0x4016;
    p.best.length = 100;
    p.best.end = end;
    p.outcome = saved ? zantor::BlockOutcome::Saved : zantor::BlockOutcome::ChecksumError;
    if (saved) p.program = 0;
    return p;
}

}  // namespace

class TapeMapTest : public QObject {
    Q_OBJECT

  private slots:
    void overviewMatchesEverySample() {
        std::vector<uint8_t> s(200000);
        std::mt19937 gen(7);
        for (auto& v : s) v = uint8_t(100 + gen() % 50);
        s[123457] = 3;  // lone extremes inside whole buckets and partial ones
        s[150000] = 254;
        s[256 * 300 + 5] = 1;
        TapeOverview o;
        o.Build(s.data(), int64_t(s.size()));
        QCOMPARE(o.SampleCount(), int64_t(s.size()));

        const std::pair<int64_t, int64_t> stretches[] = {{0, int64_t(s.size())},
                                                         {123456, 123458},
                                                         {123458, 150000},
                                                         {1, 511},
                                                         {255, 257 + 256 * 700},
                                                         {100000, 100001},
                                                         {199999, 200000},
                                                         {-50, 10},
                                                         {199990, 300000},
                                                         {256 * 300, 256 * 301},
                                                         {5, 5}};
        for (const auto& [from, to] : stretches) {
            QVERIFY2(o.MinMax(from, to) == BruteForce(s, from, to),
                     qPrintable(QString("%1..%2").arg(from).arg(to)));
        }
        // Columns split the stretch exactly: every column against the samples it covers.
        for (int columns : {1, 7, 640, 1999}) {
            const auto cols = o.Columns(1000, 190001, columns);
            QCOMPARE(int(cols.size()), columns);
            for (int c = 0; c < columns; ++c) {
                const int64_t from = 1000 + int64_t(189001) * c / columns;
                const int64_t to = 1000 + int64_t(189001) * (c + 1) / columns;
                QVERIFY(cols[size_t(c)] == BruteForce(s, from, to));
            }
        }
        o.Clear();
        QCOMPARE(o.SampleCount(), int64_t(0));
        QVERIFY(o.MinMax(0, 10) == TapeOverview::Range{});
    }

    // 1000 columns over 100000 samples: 100 samples a column.
    void bandsAndWaveformAtTheirColumns() {
        const auto samples = Burst(100000, 50000, 50300);
        TapeMap map;
        map.resize(1000, 200);
        map.SetSamples(samples.data(), int64_t(samples.size()), 44100);
        QCOMPARE(map.ViewStart(), 0.0);
        QCOMPARE(map.ViewLength(), 100000.0);
        map.SetBands({{20000, 30000, PlaceKind::Saved, 0, false, -1, {}, {}},
                      {60000, 61000, PlaceKind::Failed, 1, false, 60500, {}, {}},
                      {80000, 80050, PlaceKind::Duplicate, 2, false, -1, {}, {}}});
        const QImage image = map.grab().toImage();
        QCOMPARE(image.width(), 1000);

        // The strip on top: each band in its colour from its first column to its last.
        const struct {
            int column;
            PlaceKind kind;  // the band there, or Failed with none = false
            bool band;
        } strip[] = {{199, PlaceKind::Saved, false},    {200, PlaceKind::Saved, true},
                     {250, PlaceKind::Saved, true},     {299, PlaceKind::Saved, true},
                     {301, PlaceKind::Saved, false},    {600, PlaceKind::Failed, true},
                     {609, PlaceKind::Failed, true},    {611, PlaceKind::Failed, false},
                     {800, PlaceKind::Duplicate, true}, {801, PlaceKind::Duplicate, true},
                     {803, PlaceKind::Duplicate, false}};
        for (const auto& p : strip) {
            const QColor pixel = image.pixelColor(p.column, 2);
            const QColor band = zantor::app::KindColor(p.kind);
            QVERIFY2((pixel == band) == p.band, qPrintable(QString::number(p.column)));
        }
        // The bands stand in their lane, beside the waveform: nothing of them under it but
        // the mark where the failed block stopped (column 605).
        const QColor base = map.palette().color(QPalette::Base);
        const int waveTop = map.LaneHeight();
        const int waveBottom = 200 - map.AxisHeight() - 1;
        for (int column : {250, 603, 608}) {
            for (int y : {waveTop + 3, waveTop + 20, waveBottom - 3}) {
                QVERIFY2(image.pixelColor(column, y) == base,
                         qPrintable(QString("%1,%2").arg(column).arg(y)));
            }
        }
        int marked = 0;
        for (int y = waveTop + 1; y < waveBottom; ++y) {
            if (image.pixelColor(605, y).red() > 100 && image.pixelColor(605, y).green() < 60) {
                ++marked;
            }
        }
        QVERIFY2(marked > 10, qPrintable(QString::number(marked)));

        // The burst spans the height in columns 500..502; silence is one line elsewhere.
        const auto inked = [&](int column) {
            int n = 0;
            for (int y = waveTop + 1; y < waveBottom; ++y) {
                if (image.pixelColor(column, y).lightness() < 128) ++n;
            }
            return n;
        };
        for (int column : {500, 501, 502})
            QVERIFY2(inked(column) > 80, qPrintable(QString::number(column)));
        for (int column : {100, 499, 504, 900})
            QVERIFY2(inked(column) <= 2, qPrintable(QString::number(column)));
    }

    void clickZoomsToTheBlockAndWheelAndDragMoveTheView() {
        const auto samples = Burst(441000, 200000, 210000);
        TapeMap map;
        map.resize(800, 160);
        map.SetSamples(samples.data(), int64_t(samples.size()), 44100);
        map.SetBands({{200000, 201500, PlaceKind::Saved, 4, false, -1, {}, {}},
                      {300000, 400000, PlaceKind::Failed, 9, false, -1, {}, {}}});
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QSignalSpy clicked(&map, &TapeMap::placeClicked);

        // The first band sits at 200000 / 441000 * 800 = 362.8 .. 365.5; a click there.
        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(364, 50));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].value<size_t>(), size_t{4});
        // A short block is shown whole, with its pulses: at most 3 samples a pixel.
        QVERIFY(map.ViewStart() <= 200000);
        QVERIFY(map.ViewStart() + map.ViewLength() >= 201500);
        QVERIFY(map.ViewLength() / map.width() <= 3.0);

        // A long block: its beginning at the same scale.
        map.ShowPlace(9);
        QVERIFY(map.ViewStart() < 300000);
        QVERIFY(map.ViewStart() + map.ViewLength() > 300000);
        QVERIFY(map.ViewLength() / map.width() <= 3.0);

        // A click beside every band changes nothing.
        map.ShowAll();
        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(100, 50));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(map.ViewLength(), 441000.0);

        // Wheel forward zooms in around the pointer: the sample under it stays there.
        const QPointF at(200, 50);
        const double before = map.ViewStart() + at.x() * map.ViewLength() / map.width();
        QWheelEvent wheel(at, map.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&map, &wheel);
        QVERIFY(map.ViewLength() < 441000 * 0.7);
        const double after = map.ViewStart() + at.x() * map.ViewLength() / map.width();
        QVERIFY(std::abs(after - before) < 1);

        // Dragging to the left moves the view towards the end of the tape.
        const double start = map.ViewStart();
        const double perPixel = map.ViewLength() / map.width();
        QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(400, 50));
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 50), map.mapToGlobal(QPointF(300, 50)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&map, &move);
        QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(300, 50));
        QCOMPARE(clicked.size(), 1);  // a drag is no click
        QVERIFY(std::abs(map.ViewStart() - (start + 100 * perPixel)) < 1);

        // The view never leaves the tape.
        map.SetView(-5000, 1000);
        QCOMPARE(map.ViewStart(), 0.0);
        map.SetView(440500, 1000);
        QCOMPARE(map.ViewStart() + map.ViewLength(), 441000.0);
    }

    // A failed block is shown centred on where it failed; hovering a band tells its tip,
    // beside the bands the map tells how it is used.
    void failureCentredAndHoverTells() {
        const auto samples = Burst(441000, 200000, 210000);
        TapeMap map;
        map.resize(800, 160);
        map.SetSamples(samples.data(), int64_t(samples.size()), 44100);
        TapeMap::Band failed{300000, 400000, PlaceKind::Failed, 9,
                             false,  370000, "ROSSZ\nhiba",     {}};
        map.SetBands({{200000, 201500, PlaceKind::Saved, 4, false, -1, "JO\nMentve", {}}, failed});
        map.ShowPlace(9);
        const double centre = map.ViewStart() + map.ViewLength() / 2;
        QVERIFY2(std::abs(centre - 370000) <= 1, qPrintable(QString::number(centre)));
        QVERIFY(map.ViewLength() / map.width() <= 3.0);
        // Hovering where it failed, and beside the bands.
        QCOMPARE(map.ToolTipAt(QPoint(400, 30)), QString("ROSSZ\nhiba"));
        map.ShowAll();
        QCOMPARE(map.ToolTipAt(QPoint(364, 30)), QString("JO\nMentve"));
        QVERIFY(map.ToolTipAt(QPoint(20, 30)).startsWith("Görgő: nagyítás"));
    }

    // The strip shows the whole tape; a click there moves the detail view, zoom kept.
    void stripMovesTheDetailView() {
        const auto samples = Burst(441000, 200000, 210000);
        QWidget window;
        TapeMap map(&window);
        TapeStrip strip(&map, &window);
        map.setGeometry(0, 100, 800, 160);
        strip.setGeometry(0, 0, 800, strip.sizeHint().height());
        map.SetSamples(samples.data(), int64_t(samples.size()), 44100);
        map.SetBands({{300000, 400000, PlaceKind::Failed, 9, false, 370000, "ROSSZ\nhiba", {}}});
        map.SetView(0, 44100);
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(400, 5));
        QCOMPARE(map.ViewLength(), 44100.0);
        QVERIFY(std::abs(map.ViewStart() + map.ViewLength() / 2 - strip.SampleAt(400)) <= 1);
        // Its band row tells the same as the map.
        const int y = strip.WaveHeight() + strip.RowHeight() / 2;
        QCOMPARE(strip.ToolTipAt(QPoint(int(350000 * 800 / 441000.0), y)), QString("ROSSZ\nhiba"));
        // The failed stretch stands out across the waveform too.
        const QImage image = strip.grab().toImage();
        const QColor over = image.pixelColor(int(350000 * 800 / 441000.0), 2);
        QVERIFY2(over.red() > over.green() + 40, qPrintable(over.name()));
    }

    // Weak bytes lie where the read's pace puts them: a header of 11 bytes ("GYENGE", its
    // 0, address, length) and 60 data bytes read in 71 * 80 samples; a shorter read of
    // another pace is not asked. Bytes past the read's end go on at its pace.
    void weakBytesMarkedWhereTheyLie() {
        zantor::ConversionResult result;
        result.recording.sampleRate = 44100;
        zantor::Place p = HeaderAt(20000, 20000 + 71 * 80, "GYENGE", false);
        p.best.name = "GYENGE";
        p.best.position = 20000;
        p.best.data.assign(60, 0x55);
        p.outcome = p.best.outcome = zantor::BlockOutcome::SignalLost;
        zantor::BlockRead shorter = p.best;
        shorter.position = 20010;
        shorter.data.resize(20);
        shorter.end = 20010 + 31 * 100;
        p.allReads = {shorter, p.best};
        p.weakBytes = {{40, 10}, {90, 4}};
        result.places = {p};
        // Data from 20880: bytes 40..49 at 24080..24880, 90..93 at 28080..28400.
        const std::vector<TapeMap::Weak> expected = {{24080, 24880, 10}, {28080, 28400, 4}};
        const auto same = [&](const std::vector<TapeMap::Weak>& weak) {
            if (weak.size() != expected.size()) return false;
            for (size_t i = 0; i < weak.size(); ++i) {
                if (std::abs(weak[i].from - expected[i].from) > 1 ||
                    std::abs(weak[i].to - expected[i].to) > 1 || weak[i].bytes != expected[i].bytes)
                    return false;
            }
            return true;
        };
        const auto bands = TapeMap::BandsOf(result);
        QCOMPARE(bands.size(), size_t{1});
        QVERIFY(same(bands[0].weak));
        QVERIFY2(bands[0].tip.endsWith("\n14 bizonytalan bájt"), qPrintable(bands[0].tip));
        // Repaired: its best read is the voted block, whole but with a read's end; the pace
        // comes from the reads.
        zantor::Place repaired = p;
        repaired.repaired = true;
        repaired.best.dataDone = repaired.best.checksumDone = repaired.best.endDone = true;
        repaired.best.end = shorter.end;
        QVERIFY(same(TapeMap::WeakOf(repaired)));

        // 100 samples a column: the marks in the row under the band, columns 240..248 and
        // 280..284, and nowhere else along the block.
        const auto samples = Burst(100000, 50000, 50300);
        QWidget window;
        TapeMap map(&window);
        TapeStrip strip(&map, &window);
        map.setGeometry(0, 100, 1000, 200);
        strip.setGeometry(0, 0, 1000, strip.sizeHint().height());
        map.SetSamples(samples.data(), int64_t(samples.size()), 44100);
        map.SetBands(bands);
        const QImage image = map.grab().toImage();
        const int y = map.LaneHeight() - 5;
        const QColor weak = zantor::app::WeakColor();
        for (int column : {241, 244, 247, 281, 283})
            QVERIFY2(image.pixelColor(column, y) == weak, qPrintable(QString::number(column)));
        for (int column : {205, 237, 251, 270, 286, 300})
            QVERIFY2(image.pixelColor(column, y) != weak, qPrintable(QString::number(column)));
        QVERIFY(map.ToolTipAt(QPoint(244, 5)).endsWith("14 bizonytalan bájt"));
        // In the strip they stand out over the failed stretch: more amber than the red tint
        // beside them (24480 and 22000 are columns 244 and 220 of 1000).
        const QImage over = strip.grab().toImage();
        const QColor atWeak = over.pixelColor(244, 2), atFailed = over.pixelColor(220, 2);
        QVERIFY2(atWeak.blue() + 60 < atFailed.blue() && atWeak.green() > 100,
                 qPrintable(atWeak.name() + " " + atFailed.name()));
    }

    // A take's bands on another take's samples: matched blocks line up, between them
    // positions are interpolated, beyond them the rates' ratio carries on.
    void takesAlignByTheirMatchedBlocks() {
        zantor::ConversionResult a, b;
        a.recording.sampleRate = 44100;
        b.recording.sampleRate = 44100;
        a.places = {HeaderAt(10000, 20000, "ELSO", true), HeaderAt(50000, 60000, "KETTO", false),
                    HeaderAt(90000, 95000, "HARMAS", true)};
        b.places = {HeaderAt(30000, 40000, "ELSO", true), HeaderAt(110000, 120000, "HARMAS", true)};
        const auto bands = zantor::app::AlignedBands(a, b);
        QCOMPARE(bands.size(), size_t{3});
        QCOMPARE(bands[0].from, int64_t{30000});
        QCOMPARE(bands[2].from, int64_t{110000});
        // KETTO lay halfway between ELSO and HARMAS in a: halfway in b too, its failure
        // mark with it.
        QCOMPARE(bands[1].from, int64_t{70000});
        QCOMPARE(bands[1].kind, PlaceKind::Failed);
        QVERIFY(bands[1].failAt >= bands[1].from && bands[1].failAt <= bands[1].to);
        // Past the last match: shifted by it.
        QCOMPARE(bands[2].to, int64_t{115000});
        QVERIFY(bands[1].tip.startsWith("KETTO\n"));
    }
};

QTEST_MAIN(TapeMapTest)
#include "tape_map_test.moc"
