#include "ui/plots/chart_style.h"

#include <QBrush>
#include <QPen>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/shell/readable_color.h"

namespace voltaro {

namespace {

// Distinct hues that read on white; readableColor swaps in the foreground where a dark
// theme would swallow one.
constexpr std::array<QRgb, 8> SERIES_COLORS = {0x2563eb, 0xea580c, 0x16a34a, 0xdc2626,
                                               0x9333ea, 0x0891b2, 0xca8a04, 0xdb2777};
constexpr QRgb ERROR_RED = 0xe40014;

}  // namespace

void applyChartTheme(QChart& chart, const ThemeColors& colors) {
    chart.setBackgroundBrush(colors.panelBg);
    chart.setBackgroundPen(Qt::NoPen);
    chart.setPlotAreaBackgroundBrush(colors.canvasBg);
    chart.setPlotAreaBackgroundVisible(true);
    chart.setTitleBrush(colors.foreground);
    chart.legend()->setLabelColor(colors.foreground);
    for (QAbstractAxis* axis : chart.axes()) {
        axis->setLabelsColor(colors.foreground);
        axis->setTitleBrush(colors.foreground);
        axis->setLinePenColor(colors.panelBorder);
        axis->setGridLineColor(colors.gridLine);
        axis->setMinorGridLineColor(colors.gridLine);
    }
}

QColor seriesColor(int index, const ThemeColors& colors) {
    const QColor fixed = QColor::fromRgb(
        SERIES_COLORS[static_cast<std::size_t>(index) % SERIES_COLORS.size()]);
    return readableColor(fixed, colors.canvasBg, colors.foreground);
}

QColor cursorColor(const ThemeColors& colors) {
    return readableColor(QColor::fromRgb(ERROR_RED), colors.canvasBg, colors.foreground);
}

void Extent::add(const QPointF& point) {
    if (!std::isfinite(point.x()) || !std::isfinite(point.y())) return;
    if (empty) {
        minX = maxX = point.x();
        minY = maxY = point.y();
        empty = false;
        return;
    }
    minX = std::min(minX, point.x());
    maxX = std::max(maxX, point.x());
    minY = std::min(minY, point.y());
    maxY = std::max(maxY, point.y());
}

namespace {

constexpr double Y_MARGIN = 0.08;  // of the span, above and below the points

AxisRange fittedY(const Extent& extent, double flatHalfRange) {
    const double span = extent.maxY - extent.minY;
    if (span > 0) return {extent.minY - span * Y_MARGIN, extent.maxY + span * Y_MARGIN};
    const double around = std::max(std::abs(extent.minY) * 0.1, flatHalfRange);
    return {extent.minY - around, extent.maxY + around};
}

// Ticks on round values (1, 2 or 5 times a power of ten) about five to an axis, while the
// range itself stays where the data put it.
void roundTicks(QValueAxis& axis) {
    const double span = axis.max() - axis.min();
    if (!(span > 0) || !std::isfinite(span)) return;
    const double raw = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power * 10;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power) {
            step = factor * power;
            break;
        }
    }
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(0);
    axis.setTickInterval(step);
}

}  // namespace

PlotRanges fittedRanges(const Extent& extent, double flatHalfRange) {
    if (extent.empty) return {{0, 1}, {-flatHalfRange, flatHalfRange}};
    PlotRanges ranges;
    ranges.x = extent.maxX > extent.minX ? AxisRange{extent.minX, extent.maxX}
                                         : AxisRange{extent.minX - 0.5, extent.maxX + 0.5};
    ranges.y = fittedY(extent, flatHalfRange);
    return ranges;
}

PlotRanges followedRanges(const PlotRanges& current, const Extent& extent,
                          double flatHalfRange) {
    if (extent.empty) return current;
    PlotRanges next = current;
    // x: the newest point past the right end, or a fifth of the axis left empty on either
    // side, moves it; the new range leaves a tenth of room on the right for what comes.
    const double width = current.x.max - current.x.min;
    if (extent.minX < current.x.min || extent.maxX > current.x.max ||
        extent.minX - current.x.min > 0.2 * width || current.x.max - extent.maxX > 0.2 * width) {
        const double span = extent.maxX - extent.minX;
        next.x = span > 0 ? AxisRange{extent.minX, extent.maxX + 0.1 * span}
                          : AxisRange{extent.minX - 0.5, extent.maxX + 0.5};
    }
    // y: points outside it, or points that fill less than half of it.
    const double height = current.y.max - current.y.min;
    if (extent.minY < current.y.min || extent.maxY > current.y.max ||
        (extent.maxY - extent.minY) < 0.5 * height * (1 - 2 * Y_MARGIN)) {
        next.y = fittedY(extent, flatHalfRange);
    }
    return next;
}

PlotRanges rangesOf(const QValueAxis& x, const QValueAxis& y) {
    return {{x.min(), x.max()}, {y.min(), y.max()}};
}

void setRanges(QValueAxis& x, QValueAxis& y, const PlotRanges& ranges) {
    x.setRange(ranges.x.min, ranges.x.max);
    y.setRange(ranges.y.min, ranges.y.max);
    roundTicks(x);
    roundTicks(y);
}

}  // namespace voltaro
