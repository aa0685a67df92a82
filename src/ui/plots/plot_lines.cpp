#include "ui/plots/plot_lines.h"

#include <QPainter>
#include <QPen>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace voltaro {

namespace {

// The stacking of a chart's own series: above the plot background, grid and axes, below the
// legend.
constexpr qreal SERIES_Z = 4;
// Room around a stretch for the pen and the rounding to pixels.
constexpr qreal PEN_MARGIN = 2;
// How far outside the plot area a point may be placed: beyond it, coordinates only cost the
// rasteriser, and the clip hides them anyway.
constexpr double FAR_OUTSIDE = 1e5;

QPen linePen(const QColor& color) {
    return QPen(color, 1);
}

}  // namespace

// One vertical band of the plot area; it draws the part of every line that crosses it.
class PlotBand : public QGraphicsItem {
  public:
    PlotBand(PlotLines& lines, int index) : QGraphicsItem(&lines), lines_(lines), index_(index) {
        setAcceptedMouseButtons(Qt::NoButton);
    }
    QRectF boundingRect() const override { return lines_.bandRect(index_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        lines_.paintBand(index_, *painter);
    }
    // Before the band's rectangle changes.
    void moving() { prepareGeometryChange(); }

  private:
    PlotLines& lines_;
    int index_;
};

QPointF PlotLines::Mapping::map(const QPointF& point) const {
    const double x = area.left() + (point.x() - minX) * scaleX;
    const double y = area.top() + (area.height() - (point.y() - minY) * scaleY);
    return QPointF(std::clamp(x, area.left() - FAR_OUTSIDE, area.right() + FAR_OUTSIDE),
                   std::clamp(y, area.top() - FAR_OUTSIDE, area.bottom() + FAR_OUTSIDE));
}

PlotLines::PlotLines(QChart& chart, QValueAxis& x, QValueAxis& y)
    : QGraphicsObject(&chart), chart_(chart), x_(x), y_(y) {
    setZValue(SERIES_Z);
    setFlag(QGraphicsItem::ItemHasNoContents);
    // The lines are for looking at: clicks and hovers go to the chart as before.
    setAcceptedMouseButtons(Qt::NoButton);
    for (int band = 0; band < BANDS; ++band) bands_.push_back(new PlotBand(*this, band));
    followPlotArea(chart.plotArea());
    connect(&chart, &QChart::plotAreaChanged, this, &PlotLines::followPlotArea);
    connect(&x, &QValueAxis::rangeChanged, this, &PlotLines::repaintAll);
    connect(&y, &QValueAxis::rangeChanged, this, &PlotLines::repaintAll);
}

void PlotLines::followPlotArea(const QRectF& area) {
    if (area == area_) return;
    for (PlotBand* band : bands_) band->moving();
    area_ = area;
    repaintAll();
}

void PlotLines::repaintAll() {
    mappedValid_ = false;
    for (PlotBand* band : bands_) band->update();
}

void PlotLines::addLine(const QString& name, const QColor& color) {
    Line line;
    line.legend = new QLineSeries;
    line.legend->setName(name);
    chart_.addSeries(line.legend);
    line.legend->attachAxis(&x_);
    line.legend->attachAxis(&y_);
    lines_.push_back(std::move(line));
    setColor(lines_.size() - 1, color);
}

void PlotLines::setColor(std::size_t line, const QColor& color) {
    Line& target = lines_.at(line);
    target.color = color;
    target.legend->setPen(linePen(color));
    for (PlotBand* band : bands_) band->update();
}

QColor PlotLines::color(std::size_t line) const {
    return line < lines_.size() ? lines_[line].color : QColor();
}

void PlotLines::show(std::size_t index, const SerialSeries& series) {
    Line& line = lines_.at(index);
    const std::uint64_t first = series.dropped;
    const std::uint64_t end = series.dropped + series.points.size();
    const std::uint64_t shownEnd = line.first + line.points.size();
    if (first == line.first && end == shownEnd) return;
    mappedValid_ = false;
    const auto pointAt = [&](std::uint64_t ordinal) {
        const SerialPoint& point = series.points[static_cast<std::size_t>(ordinal - first)];
        return QPointF(point.tMs / 1000.0, point.value);
    };
    // A series that went back, or moved past everything shown, is drawn anew.
    if (line.points.empty() || first < line.first || first > shownEnd || end < shownEnd) {
        if (!line.points.empty()) repaintStretch(line, 0, line.points.size() - 1);
        line.points.clear();
        line.extent.clear();
        line.first = first;
        for (std::uint64_t ordinal = first; ordinal < end; ++ordinal) {
            line.points.push_back(pointAt(ordinal));
            line.extent.push(ordinal, line.points.back());
        }
        if (!line.points.empty()) repaintStretch(line, 0, line.points.size() - 1);
        return;
    }
    // The oldest points leave: the stretch from them to the new first point goes.
    const auto gone = static_cast<std::size_t>(first - line.first);
    if (gone > 0) {
        repaintStretch(line, 0, std::min(gone, line.points.size() - 1));
        line.points.erase(line.points.begin(), line.points.begin() + static_cast<long>(gone));
        line.first = first;
        line.extent.dropBefore(first);
    }
    // New points join the last one shown.
    if (end > shownEnd) {
        const std::size_t from = line.points.empty() ? 0 : line.points.size() - 1;
        for (std::uint64_t ordinal = shownEnd; ordinal < end; ++ordinal) {
            line.points.push_back(pointAt(ordinal));
            line.extent.push(ordinal, line.points.back());
        }
        repaintStretch(line, from, line.points.size() - 1);
    }
}

QList<QPointF> PlotLines::points(std::size_t line) const {
    if (line >= lines_.size()) return {};
    return QList<QPointF>(lines_[line].points.begin(), lines_[line].points.end());
}

Extent PlotLines::extent() const {
    Extent all;
    for (const Line& line : lines_) {
        const Extent own = line.extent.extent();
        if (own.empty) continue;
        all.add(QPointF(own.minX, own.minY));
        all.add(QPointF(own.maxX, own.maxY));
    }
    return all;
}

PlotLines::Mapping PlotLines::mapping() const {
    Mapping mapping;
    mapping.area = area_;
    mapping.minX = x_.min();
    mapping.minY = y_.min();
    const double width = x_.max() - x_.min();
    const double height = y_.max() - y_.min();
    mapping.usable = std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0 &&
                     !area_.isEmpty();
    if (mapping.usable) {
        mapping.scaleX = area_.width() / width;
        mapping.scaleY = area_.height() / height;
        mapping.usable = std::isfinite(mapping.scaleX) && std::isfinite(mapping.scaleY);
    }
    return mapping;
}

void PlotLines::repaintStretch(const Line& line, std::size_t from, std::size_t to) {
    const Mapping map = mapping();
    if (!map.usable) return;
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (std::size_t k = from; k <= to && k < line.points.size(); ++k) {
        const QPointF at = map.map(line.points[k]);
        left = std::min(left, at.x());
        right = std::max(right, at.x());
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.y());
    }
    if (left > right) return;
    const QRectF stretch = QRectF(QPointF(left, top), QPointF(right, bottom))
                               .adjusted(-PEN_MARGIN, -PEN_MARGIN, PEN_MARGIN, PEN_MARGIN);
    for (int band = 0; band < BANDS; ++band) {
        const QRectF part = stretch.intersected(bandRect(band));
        if (!part.isEmpty()) bands_[static_cast<std::size_t>(band)]->update(part);
    }
}

QRectF PlotLines::bandRect(int band) const {
    // Whole pixels, so that neighbouring bands share no pixel and miss none; the outer edges
    // take in every pixel the plot area touches, where a line along its edge is drawn.
    const double left = std::floor(area_.left());
    const double right = std::floor(area_.right()) + 1;
    const auto edge = [&](int k) {
        if (k == 0) return left;
        if (k == BANDS) return right;
        return std::round(area_.left() + area_.width() * k / BANDS);
    };
    return QRectF(QPointF(edge(band), std::floor(area_.top())),
                  QPointF(edge(band + 1), std::floor(area_.bottom()) + 1));
}

void PlotLines::mapLines() {
    if (mappedValid_) return;
    const Mapping map = mapping();
    for (Line& line : lines_) {
        line.mapped.resize(map.usable ? static_cast<qsizetype>(line.points.size()) : 0);
        line.mappedRising = true;
        QPointF* out = line.mapped.data();
        for (const QPointF& point : line.points) {
            if (!map.usable) break;
            *out = map.map(point);
            if (out != line.mapped.data() && out->x() < (out - 1)->x()) line.mappedRising = false;
            ++out;
        }
    }
    mappedValid_ = true;
}

void PlotLines::paintBand(int band, QPainter& painter) {
    mapLines();
    const QRectF rect = bandRect(band);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    for (const Line& line : lines_) {
        const QPolygonF& mapped = line.mapped;
        if (mapped.size() < 2) continue;
        auto first = mapped.begin();
        auto last = mapped.end();
        if (line.mappedRising) {
            // The segments from the last point left of the band to the first point right of it.
            const auto byX = [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); };
            first = std::lower_bound(first, last, QPointF(rect.left() - PEN_MARGIN, 0), byX);
            last = std::upper_bound(first, last, QPointF(rect.right() + PEN_MARGIN, 0), byX);
            if (first != mapped.begin()) --first;
            if (last != mapped.end()) ++last;
        }
        if (last - first < 2) continue;
        // Segment by segment, as the chart's own series draws them: a polyline leaves out the
        // pixel at each joint, which blunts every peak by one.
        segments_.clear();
        for (auto point = first + 1; point != last; ++point)
            segments_.append(QLineF(point[-1], *point));
        painter.setPen(linePen(line.color));
        painter.drawLines(segments_);
    }
    painter.restore();
}

}  // namespace voltaro
