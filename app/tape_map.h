#pragma once
// The tape map's detail view: a lane of coloured bands, one per place, above the
// recording's waveform (beside it, so that no waveform hides a band), the stretches of a
// block whose bytes were weak marked in its band, a mark where a failed block stopped, and
// the tape time along the bottom. Wheel zooms around the pointer,
// dragging pans, a click on a band zooms to that block (to where it failed, when it did),
// hovering a band tells what became of it, a double click shows the whole tape.

#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/results_model.h"
#include "app/tape_overview.h"

namespace zantor::app {

class TapeMap : public QWidget {
    Q_OBJECT

  public:
    // Bytes of a block that were not heard surely, where they lie on the tape.
    struct Weak {
        int64_t from = 0;  // samples
        int64_t to = 0;
        uint32_t bytes = 0;
    };
    struct Band {
        int64_t from = 0;  // samples
        int64_t to = 0;
        PlaceKind kind = PlaceKind::Failed;
        size_t place = 0;     // index into the result's places
        bool inner = false;   // inside another block: not drawn nor clicked, but shown on request
        int64_t failAt = -1;  // where the read that got furthest stopped; -1 when it did not fail
        QString tip;          // what hovering the band tells
        std::vector<Weak> weak;  // in tape order
    };

    explicit TapeMap(QWidget* parent = nullptr);

    // Builds the overview of the samples and shows the whole tape; drops the bands. The
    // samples must stay alive and unchanged until Clear or the next SetSamples.
    void SetSamples(const uint8_t* samples, int64_t count, uint32_t sampleRate);
    void Clear();
    void SetBands(std::vector<Band> bands);
    // One band per place of result where a name was read, coloured by its kind; those
    // inside another block are inner. The tips name the block, its outcome (as the table
    // words it), its time and the bytes read.
    static std::vector<Band> BandsOf(const ConversionResult& result);
    // Where the place's weak bytes lie: byte offsets from the start of its data, at the pace
    // of the read that got furthest; bytes past that read's end go on at its pace.
    static std::vector<Weak> WeakOf(const Place& place);

    // Zooms to the band of place so that its pulses can be seen: a failed block centred on
    // where it failed; else the whole block when it is short, or its beginning.
    void ShowPlace(size_t place);
    // Centres the view on sample, its zoom kept.
    void CentreOn(double sample);
    // What hovering at pos tells: the band's tip, or how to use the map.
    QString ToolTipAt(QPoint pos) const;
    void ShowAll();
    // The visible stretch, in samples: [ViewStart(), ViewStart() + ViewLength()).
    double ViewStart() const { return viewStart_; }
    double ViewLength() const { return viewLength_; }
    void SetView(double start, double length);

    const TapeOverview& Overview() const { return overview_; }
    const std::vector<Band>& Bands() const { return bands_; }
    // The band under the x coordinate, or -1.
    int BandAt(int x) const;
    // Height of the time axis under the waveform.
    int AxisHeight() const;
    // Height of the band lane above the waveform.
    int LaneHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // A band was clicked; the map has zoomed to it.
    void placeClicked(size_t place);
    // The visible stretch or the samples changed.
    void viewChanged();

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    double SamplesPerPixel() const;
    double XOf(double sample) const;
    double SampleAt(double x) const;
    double MinViewLength() const;
    const std::vector<TapeOverview::Range>& ColumnCache();
    void DrawAxis(class QPainter& painter, const QRect& area);
    void DrawBands(class QPainter& painter, const QRect& lane);
    void DrawWeak(class QPainter& painter, const Band& band, const QRect& box);
    void DrawFailures(class QPainter& painter, const QRect& wave);

    TapeOverview overview_;
    uint32_t sampleRate_ = 44100;
    std::vector<Band> bands_;
    double viewStart_ = 0;
    double viewLength_ = 0;

    // Per pixel column minima and maxima of the current view, rebuilt only when the view
    // or the width changes.
    std::vector<TapeOverview::Range> columns_;
    double cacheStart_ = -1, cacheLength_ = -1;
    int cacheWidth_ = -1;

    bool dragging_ = false;
    bool moved_ = false;
    QPoint pressPos_;
    double pressViewStart_ = 0;
};

}  // namespace zantor::app
