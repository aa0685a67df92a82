#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

#include "state/serial_plot.h"
#include "ui/plots/chart_style.h"
#include "ui/plots/sliding_extent.h"

class QChart;
class QLineSeries;
class QValueAxis;

namespace voltaro {

class PlotBand;

// The lines of a live plot, drawn by items of our own: each line's points mapped through the
// axes' ranges into the plot area and drawn as one clipped polyline. A chart's own line series
// recomputes a stroked outline of the whole line on every change and every axis move, which
// cost as much as the drawing; here nothing but the points is kept. The plot area is painted
// in vertical bands, so that a tick, which changes a line only at its two ends, repaints two
// narrow bands rather than the whole area. Each line has an empty series of its own that
// carries its legend entry.
class PlotLines : public QGraphicsObject {
  public:
    static constexpr int BANDS = 16;

    PlotLines(QChart& chart, QValueAxis& x, QValueAxis& y);

    // A new line at the end, drawn above the others, with a legend entry named `name`.
    void addLine(const QString& name, const QColor& color);
    std::size_t lineCount() const { return lines_.size(); }
    void setColor(std::size_t line, const QColor& color);
    QColor color(std::size_t line) const;
    // Shows the series' points (SerialSeries::dropped numbers the first of them) at
    // (tMs / 1000, value); only the stretch of the line that changed is repainted.
    void show(std::size_t line, const SerialSeries& series);
    // The points shown, oldest first.
    QList<QPointF> points(std::size_t line) const;
    // The extent of every point shown.
    Extent extent() const;

    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

  private:
    friend class PlotBand;

    struct Line {
        QLineSeries* legend = nullptr;
        QColor color;
        std::uint64_t first = 0;     // the ordinal of points.front()
        std::deque<QPointF> points;  // (s, value)
        SlidingExtent extent;
        QPolygonF mapped;           // points in the chart's coordinates, when mappedValid_
        bool mappedRising = false;  // mapped x never falls, so a band's part is found by halving
    };
    // From the axes' values to the chart's coordinates, as the axes stand now.
    struct Mapping {
        double minX = 0, minY = 0, scaleX = 0, scaleY = 0;
        QRectF area;
        bool usable = false;  // the ranges are finite and not empty, the area not empty
        QPointF map(const QPointF& point) const;
    };

    Mapping mapping() const;
    void followPlotArea(const QRectF& area);
    void repaintAll();
    // Repaints the part of the line between points `from` and `to`, both included.
    void repaintStretch(const Line& line, std::size_t from, std::size_t to);
    QRectF bandRect(int band) const;
    void paintBand(int band, QPainter& painter);
    void mapLines();

    QChart& chart_;
    QValueAxis& x_;
    QValueAxis& y_;
    QRectF area_;  // the plot area, in the chart's coordinates
    std::vector<Line> lines_;
    std::vector<PlotBand*> bands_;  // children, left to right
    bool mappedValid_ = false;
    QList<QLineF> segments_;  // kept between paints to spare an allocation per band
};

}  // namespace voltaro
