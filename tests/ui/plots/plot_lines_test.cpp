#include "ui/plots/plot_lines.h"

#include <QCoreApplication>
#include <QImage>
#include <QScreen>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ui/plots/chart_style.h"
#include "ui/shell/readable_color.h"
#include "ui/shell/themes.h"

namespace voltaro {
namespace {

// A chart set up as the serial plotter's: ticked axes, theme colours, straight lines.
struct PlotView {
    QChartView view;
    QChart* chart = new QChart;
    QValueAxis* x = newTickedAxis();
    QValueAxis* y = newTickedAxis();
    PlotLines* lines = nullptr;

    PlotView() {
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->legend()->setAlignment(Qt::AlignTop);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        applyChartTheme(*chart, activeThemeColors());
        view.setChart(chart);
        view.setRenderHint(QPainter::Antialiasing, false);
        view.resize(640, 420);
        lines = new PlotLines(*chart, *x, *y);
    }
    // The plot area on the view, a pixel wider on every side for lines along its edges.
    QRect plotRect() const {
        const QRectF inScene = chart->mapRectToScene(chart->plotArea());
        return view.mapFromScene(inScene).boundingRect().adjusted(-1, -1, 1, 1);
    }
    QImage rendered() {
        QCoreApplication::processEvents();
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

SerialSeries seriesOf(const std::string& name, std::uint64_t first, std::uint64_t count,
                      const std::function<double(std::uint64_t)>& value) {
    SerialSeries series;
    series.name = name;
    series.dropped = first;
    for (std::uint64_t k = first; k < first + count; ++k)
        series.points.push_back({k, 50.0 * static_cast<double>(k), value(k)});
    return series;
}

// Pixels inside `rect` that differ between the two pictures, where neither picture has the
// other's colour within a pixel: two ways of drawing the same line may round a joint or a
// clipped end differently, but never more than that.
int unmatchedPixels(const QImage& a, const QImage& b, const QRect& rect) {
    const auto near = [](const QImage& image, int x, int y, QRgb colour) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint at(x + dx, y + dy);
                if (image.rect().contains(at) && image.pixel(at) == colour) return true;
            }
        }
        return false;
    };
    int unmatched = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            if (pa != pb && (!near(b, x, y, pa) || !near(a, x, y, pb))) ++unmatched;
        }
    }
    return unmatched;
}

class PlotLinesTest : public ::testing::Test {
  protected:
    ~PlotLinesTest() override { applyTheme("light"); }
};

// The same points drawn by the chart's own line series, with the same pens, are the reference:
// where a point lands, the colours, the stacking over the grid and the clipping at the edges.
TEST_F(PlotLinesTest, DrawsWhatTheChartsOwnSeriesDraws) {
    for (const std::string theme : {"light", "midnight"}) {
        applyTheme(theme);
        PlotView plot;
        const std::vector<SerialSeries> series = {
            seriesOf("saw", 0, 300, [](std::uint64_t k) { return static_cast<double>(k % 37); }),
            seriesOf("sine", 0, 300, [](std::uint64_t k) { return 20 * std::sin(k / 9.0); }),
            // Runs along the top and the bottom edge of the plot area.
            seriesOf("edges", 0, 300, [](std::uint64_t k) { return (k / 40) % 2 ? 40.0 : -25.0; }),
            // Later on, only now and then a spike through everything.
            seriesOf("spikes", 120, 180,
                     [](std::uint64_t k) { return k % 29 == 0 ? 40.0 : 0.5 * (k % 5); }),
        };
        const ThemeColors& colors = themeColors(theme);
        for (std::size_t k = 0; k < series.size(); ++k) {
            plot.lines->addLine(QString::fromStdString(series[k].name),
                                seriesColor(static_cast<int>(k), colors));
            plot.lines->show(k, series[k]);
        }
        // Exactly around the points, so lines run on the edges.
        const Extent extent = plot.lines->extent();
        setRanges(*plot.x, *plot.y, {{extent.minX, extent.maxX}, {extent.minY, extent.maxY}});
        plot.view.show();
        const QImage ours = plot.rendered();
        const QRectF area = plot.chart->plotArea();

        plot.lines->setVisible(false);
        for (std::size_t k = 0; k < series.size(); ++k) {
            auto* line = new QLineSeries;
            for (const QPointF& point : plot.lines->points(k)) line->append(point);
            line->setPen(QPen(plot.lines->color(k), 1));
            plot.chart->addSeries(line);
            line->attachAxis(plot.x);
            line->attachAxis(plot.y);
            for (QLegendMarker* marker : plot.chart->legend()->markers(line))
                marker->setVisible(false);
        }
        const QImage theirs = plot.rendered();
        ASSERT_EQ(plot.chart->plotArea(), area) << theme;
        EXPECT_EQ(unmatchedPixels(ours, theirs, plot.plotRect()), 0) << theme;
        ours.save(QStringLiteral(VOLTARO_TEST_OUTPUT_DIR "/plot_lines_%1.png")
                      .arg(QString::fromStdString(theme)));
    }
}

// A tick repaints only the stretches of the lines that changed; what is on the screen then is
// what a repaint of everything draws, with no trace of the points that left.
TEST_F(PlotLinesTest, TicksLeaveTheSamePictureAsARepaintOfEverything) {
    PlotView plot;
    const ThemeColors& colors = activeThemeColors();
    const auto ramp = [](std::uint64_t k) { return static_cast<double>(k % 120); };
    const auto wave = [](std::uint64_t k) { return 60 + 50 * std::sin(k / 7.0); };
    plot.lines->addLine("ramp", seriesColor(0, colors));
    plot.lines->addLine("wave", seriesColor(1, colors));
    setRanges(*plot.x, *plot.y, {{0, 300 * 0.05}, {-5, 125}});
    plot.view.show();
    QCoreApplication::processEvents();
    constexpr std::uint64_t KEPT = 80;
    for (std::uint64_t end = 1; end <= 300; ++end) {
        const std::uint64_t first = end > KEPT ? end - KEPT : 0;
        plot.lines->show(0, seriesOf("ramp", first, end - first, ramp));
        // The wave arrives two points at a time.
        if (end % 2 == 0) plot.lines->show(1, seriesOf("wave", first, end - first, wave));
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(plot.lines->points(0).size(), static_cast<qsizetype>(KEPT));
    const QImage screen = plot.view.screen()
                              ->grabWindow(plot.view.winId())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const QImage full = plot.rendered();
    ASSERT_EQ(screen.size(), full.size());
    EXPECT_EQ(unmatchedPixels(screen, full, plot.plotRect()), 0);
}

// What is shown follows the series as it slides, and anew when it starts over (the board was
// reset): the points, and their extent.
TEST_F(PlotLinesTest, FollowsASlidingSeriesAndOneThatStartsOver) {
    PlotView plot;
    plot.lines->addLine("a", Qt::red);
    const auto value = [](std::uint64_t k) { return std::fmod(k * 3.7, 11.0) - 5; };
    struct Step {
        std::uint64_t first, count;
    };
    const std::vector<Step> steps = {{0, 1},   {0, 5}, {2, 6},   {7, 3}, {7, 3}, {9, 500},
                                     {400, 2}, {0, 4}, {50, 10}, {0, 0}, {3, 3}};
    for (const Step& step : steps) {
        const SerialSeries series = seriesOf("a", step.first, step.count, value);
        plot.lines->show(0, series);
        const QList<QPointF> shown = plot.lines->points(0);
        ASSERT_EQ(shown.size(), static_cast<qsizetype>(step.count)) << step.first;
        Extent scanned;
        for (std::size_t k = 0; k < series.points.size(); ++k) {
            const QPointF expected(series.points[k].tMs / 1000.0, series.points[k].value);
            ASSERT_EQ(shown[static_cast<qsizetype>(k)], expected) << step.first << " " << k;
            scanned.add(expected);
        }
        const Extent extent = plot.lines->extent();
        ASSERT_EQ(extent.empty, scanned.empty) << step.first;
        if (scanned.empty) continue;
        EXPECT_EQ(extent.minX, scanned.minX) << step.first;
        EXPECT_EQ(extent.maxX, scanned.maxX) << step.first;
        EXPECT_EQ(extent.minY, scanned.minY) << step.first;
        EXPECT_EQ(extent.maxY, scanned.maxY) << step.first;
    }
}

// Several lines in one plot must be told apart in every theme: each reads on the plot's
// background and no two of the first four share a colour.
TEST(SeriesColors, EachLineReadsAndKeepsAColourOfItsOwn) {
    for (const std::string& theme : THEMES) {
        const ThemeColors& colors = themeColors(theme);
        std::vector<QColor> shown;
        for (int k = 0; k < 4; ++k) {
            const QColor color = seriesColor(k, colors);
            EXPECT_GE(contrastRatio(color, colors.canvasBg), MIN_TEXT_CONTRAST)
                << theme << " " << k;
            for (const QColor& other : shown) {
                EXPECT_NE(color.rgb(), other.rgb())
                    << theme << ": line " << k << " repeats a colour";
            }
            shown.push_back(color);
        }
    }
}

}  // namespace
}  // namespace voltaro
