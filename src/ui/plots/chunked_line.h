#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "state/serial_plot.h"

class QChart;
class QLineSeries;
class QValueAxis;

namespace voltaro {

// One series of a live plot, drawn as consecutive pieces of PIECE_POINTS points. A chart line
// recomputes its whole outline on every change, so a line of 500 points that gains one point
// per tick costs the whole outline each time; in pieces only the newest piece and the oldest
// (which loses a point) change. The pieces overlap by one point, so the line is unbroken; one
// empty line carries the legend entry.
class ChunkedLine {
  public:
    static constexpr std::size_t PIECE_POINTS = 50;

    ChunkedLine(QChart& chart, QValueAxis& x, QValueAxis& y, const QString& name);

    // Shows the series' points (SerialSeries::dropped numbers the first of them) at
    // (tMs / 1000, value), redrawing only the pieces that changed.
    void show(const SerialSeries& series);
    // Empties every piece, so that an axis change that follows redraws nothing.
    void clear();
    void setColor(const QColor& color);

    QColor color() const { return color_; }
    // The points shown, oldest first, each once.
    QList<QPointF> points() const;

  private:
    struct Piece {
        QLineSeries* line = nullptr;
        std::optional<std::uint64_t> index;  // which piece it shows; none when empty
        std::uint64_t first = 0;             // ordinals of its first and last point
        std::uint64_t last = 0;
    };

    QLineSeries* legend_ = nullptr;
    std::vector<Piece> pieces_;  // piece k of the series lives in pieces_[k % size]
    QColor color_;
};

}  // namespace voltaro
