#pragma once
// The whole tape at a glance above the map's detail view: the recording's waveform, a row
// of bands per recording (a merge's takes each on their own row, aligned to the one the
// detail view shows by their matched blocks), failed stretches and weak bytes marked over
// the waveform, and the detail view's stretch framed. A click or a drag moves the detail view
// there.

#include <QString>
#include <QWidget>
#include <vector>

#include "app/tape_map.h"

namespace zantor::app {

// The bands of the take from, placed on the samples of the take onto: the same block in both
// (the n-th place of one name, start address and length, as the merge matches them) lines
// up, and positions between matched blocks are interpolated; beyond them, the two sample
// rates' ratio carries on from the nearest.
std::vector<TapeMap::Band> AlignedBands(const ConversionResult& from, const ConversionResult& onto);

class TapeStrip : public QWidget {
    Q_OBJECT

  public:
    struct Row {
        QString label;                     // a take's number; empty for a lone recording
        std::vector<TapeMap::Band> bands;  // in the shown recording's samples
    };

    // Follows map: its samples, its view, and (while no rows are set) its bands.
    explicit TapeStrip(TapeMap* map, QWidget* parent = nullptr);

    // Rows in place of the map's own bands (a merge's takes); empty: the map's bands.
    void SetRows(std::vector<Row> rows);
    const std::vector<Row>& Rows() const { return rows_; }
    // The sample at x across the whole tape.
    double SampleAt(int x) const;
    // The band under pos (row and index into its bands), or {-1, -1}.
    std::pair<int, int> BandAt(QPoint pos) const;
    QString ToolTipAt(QPoint pos) const;
    int RowHeight() const;
    int WaveHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    double XOf(double sample) const;
    int RowCount() const;
    const std::vector<TapeMap::Band>& BandsOfRow(int row) const;

    TapeMap* map_;
    std::vector<Row> rows_;
};

}  // namespace zantor::app
