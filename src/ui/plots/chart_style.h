#pragma once
// What the plots share: theme colours on a chart, series colours, autoscaled axes.

#include <QColor>
#include <QPointF>
#include <QString>

#include <vector>

#include "ui/shell/themes.h"

class QChart;
class QValueAxis;

namespace voltaro {

// Chart and plot area in the panel colours, text in the foreground, grid in the grid colour.
// The chart's own background is not drawn: the view behind it is painted in the panel colour.
void applyChartTheme(QChart& chart, const ThemeColors& colors);

// The n-th series colour, kept readable on the theme's plot background.
QColor seriesColor(int index, const ThemeColors& colors);

// The marker of the shown moment: the fixed error red, or the foreground where red would not
// read.
QColor cursorColor(const ThemeColors& colors);

// The extent of the points on both axes.
struct Extent {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool empty = true;
    void add(const QPointF& point);
};

struct AxisRange {
    double min = 0;
    double max = 1;
    bool operator==(const AxisRange&) const = default;
};
struct PlotRanges {
    AxisRange x;
    AxisRange y;
    bool operator==(const PlotRanges&) const = default;
};

// The axes fitted to the points: x exactly, y with a margin; a flat or empty extent gets at
// least flatHalfRange either side, so the line stays visible.
PlotRanges fittedRanges(const Extent& extent, double flatHalfRange);
// The current ranges while they still fit the points well, otherwise fitted ones with room to
// grow: a range change re-lays the whole chart, which costs far more than new points, so a
// live plot changes its axes only every few dozen ticks.
PlotRanges followedRanges(const PlotRanges& current, const Extent& extent, double flatHalfRange);

// A tick of an axis: a whole number of round steps, and its label.
struct AxisTick {
    double value = 0;
    QString text;
};
// The round ticks between min and max, about `about` of them.
std::vector<AxisTick> roundTickValues(double min, double max, int about);

// A value axis whose tick labels setRanges writes.
QValueAxis* newTickedAxis();

PlotRanges rangesOf(const QValueAxis& x, const QValueAxis& y);
// Sets both ranges, with labelled ticks on round values when the axes are QCategoryAxis; the
// x labels end in xSuffix.
void setRanges(QValueAxis& x, QValueAxis& y, const PlotRanges& ranges,
               const QString& xSuffix = QString());

}  // namespace voltaro
