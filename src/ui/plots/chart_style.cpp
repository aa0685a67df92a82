#include "ui/plots/chart_style.h"

#include <QBrush>
#include <QPen>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/shell/readable_color.h"

namespace voltaro {

namespace {

// Distinct hues; readableShade darkens or lightens each until it reads on the theme's plot
// background, so that every line keeps a hue of its own.
constexpr std::array<QRgb, 8> SERIES_COLORS = {0x2563eb, 0xea580c, 0x16a34a, 0xdc2626,
                                               0x9333ea, 0x0891b2, 0xca8a04, 0xdb2777};
constexpr QRgb ERROR_RED = 0xe40014;

}  // namespace

void applyChartTheme(QChart& chart, const ThemeColors& colors) {
    chart.setBackgroundBrush(colors.panelBg);
    chart.setBackgroundPen(Qt::NoPen);
    // The view behind the chart is painted in the same colour: filling the chart's rounded
    // background over it again doubled the cost of every full repaint.
    chart.setBackgroundVisible(false);
    chart.setPlotAreaBackgroundBrush(colors.canvasBg);
    chart.setPlotAreaBackgroundVisible(true);
    chart.setTitleBrush(colors.foreground);
    chart.legend()->setLabelColor(colors.foreground);
    for (QAbstractAxis* axis : chart.axes()) {
        axis->setLabelsColor(colors.foreground);
        axis->setTitleBrush(colors.foreground);
        // Zero-width pens draw the same one-pixel lines, and spare Qt stroking an outline of
        // every grid line each time the chart asks for its bounds (many times a repaint).
        axis->setLinePen(QPen(colors.panelBorder, 0));
        axis->setGridLinePen(QPen(colors.gridLine, 0));
        axis->setMinorGridLinePen(QPen(colors.gridLine, 0));
    }
}

QColor seriesColor(int index, const ThemeColors& colors) {
    const QColor fixed =
        QColor::fromRgb(SERIES_COLORS[static_cast<std::size_t>(index) % SERIES_COLORS.size()]);
    return readableShade(fixed, colors.canvasBg);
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

// The text of a tick at k steps: fixed decimals enough for the step, no trailing zeros, or
// the exponent form for very small or large values.
QString tickText(long long k, double step, int stepExponent, double largest) {
    const double value = static_cast<double>(k) * step;
    if (k == 0) return QStringLiteral("0");
    if (stepExponent < -4 || largest >= 1e6) {
        const int digits =
            std::clamp(static_cast<int>(std::floor(std::log10(largest))) - stepExponent + 1, 1, 15);
        return QString::number(value, 'g', digits);
    }
    QString text = QString::number(value, 'f', std::max(0, -stepExponent));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

// Labelled ticks on round values (1, 2 or 5 times a power of ten), about `about` to an axis, while
// the range itself stays where the data put it. Each value is the step times a whole number,
// never a running sum: Qt's own dynamic ticks add the step up and label the rounding error
// ("-2.78e-17") where zero should be.
void roundTicks(QValueAxis& axis, const AxisRange& range, const QString& suffix, int about) {
    auto* labelled = qobject_cast<QCategoryAxis*>(&axis);
    if (!labelled) return;
    const std::vector<AxisTick> ticks = roundTickValues(range.min, range.max, about);
    QStringList labels;
    for (const AxisTick& tick : ticks) labels << tick.text + suffix;
    // Every change re-lays the chart; a live plot mostly keeps its range.
    const QStringList before = labelled->categoriesLabels();
    if (labels == before && labelled->startValue() == range.min) return;
    for (const QString& label : before) labelled->remove(label);
    labelled->setStartValue(range.min);
    for (std::size_t k = 0; k < ticks.size(); ++k)
        labelled->append(labels[static_cast<qsizetype>(k)], ticks[k].value);
}

}  // namespace

std::vector<AxisTick> roundTickValues(double min, double max, int about) {
    const double span = max - min;
    if (!(span > 0) || !std::isfinite(span)) return {};
    // The step: 1, 2 or 5 times 10^exponent, the first at least span / about ...
    const double raw = span / std::max(1, about);
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    double factor = 10;
    for (double f : {1.0, 2.0, 5.0}) {
        if (raw <= f * std::pow(10.0, exponent)) {
            factor = f;
            break;
        }
    }
    if (factor == 10) {
        factor = 1;
        ++exponent;
    }
    // ... or smaller, until at least three ticks fall inside: a coarse step can leave one.
    // A tick within a millionth of a step of an end still counts as on the axis.
    long long first = 0, last = 0;
    double step = 0;
    for (int shrink = 0; shrink < 4; ++shrink) {
        step = factor * std::pow(10.0, exponent);
        first = static_cast<long long>(std::ceil(min / step - 1e-6));
        last = static_cast<long long>(std::floor(max / step + 1e-6));
        if (last - first >= 2) break;
        if (factor == 1) {
            factor = 5;
            --exponent;
        } else {
            factor = factor == 5 ? 2 : 1;
        }
    }
    const double largest = std::max(std::abs(min), std::abs(max));
    std::vector<AxisTick> ticks;
    for (long long k = first; k <= last; ++k)
        ticks.push_back({static_cast<double>(k) * step, tickText(k, step, exponent, largest)});
    return ticks;
}

PlotRanges fittedRanges(const Extent& extent, double flatHalfRange) {
    if (extent.empty) return {{0, 1}, {-flatHalfRange, flatHalfRange}};
    PlotRanges ranges;
    ranges.x = extent.maxX > extent.minX ? AxisRange{extent.minX, extent.maxX}
                                         : AxisRange{extent.minX - 0.5, extent.maxX + 0.5};
    ranges.y = fittedY(extent, flatHalfRange);
    return ranges;
}

PlotRanges followedRanges(const PlotRanges& current, const Extent& extent, double flatHalfRange) {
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

QValueAxis* newTickedAxis() {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    return axis;
}

PlotRanges rangesOf(const QValueAxis& x, const QValueAxis& y) {
    return {{x.min(), x.max()}, {y.min(), y.max()}};
}

void setRanges(QValueAxis& x, QValueAxis& y, const PlotRanges& ranges, const QString& xSuffix) {
    // Ticks first: a range change lays the axis out at once, with the ticks it has then.
    roundTicks(x, ranges.x, xSuffix, 5);
    // Qt elides a vertical label taller than the room between two ticks, which a short plot
    // (the one in Time Travel) leaves for five.
    roundTicks(y, ranges.y, QString(), 3);
    x.setRange(ranges.x.min, ranges.x.max);
    y.setRange(ranges.y.min, ranges.y.max);
}

}  // namespace voltaro
