#include "ui/plots/readings_plot.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <tuple>

#include "plot_fixture.h"
#include "state/readings_csv.h"
#include "ui/plots/chart_style.h"

namespace voltaro {
namespace {

// The red LED behind 220 ohms on 3.3 V.
constexpr double ON_AMPS = (3.3 - 1.8) / 230;

class ReadingsPlotTest : public testing::PlotTest {
  protected:
    // Where a moment of the history lies on the plot, in chart-view coordinates.
    QPoint positionOf(const ReadingsPlot& plot, std::size_t index) {
        const auto& snapshots = history.state().snapshots;
        const double x = (snapshots[index]->tMs - snapshots.back()->tMs) / 1000.0;
        QAbstractSeries* any = plot.chart()->series().front();
        const QPointF inChart = plot.chart()->mapToPosition(QPointF(x, 0), any);
        return plot.chartView()->mapFromScene(plot.chart()->mapToScene(inChart));
    }
};

TEST_F(ReadingsPlotTest, ABlinkingLedsCurrentIsASquareWaveWithTheCursorOnTheShownMoment) {
    addBlinkCircuit();
    const std::string led = idOf("led");
    ReadingsPlot plot(store, history);
    plot.resize(448, 220);
    plot.show();
    // Its parts by readable name, never by id; the board carries no reading.
    ASSERT_EQ(plot.partBox()->count(), 2);
    EXPECT_EQ(plot.partBox()->itemData(1).toString().toStdString(), led);
    EXPECT_EQ(plot.partBox()->itemText(0), "Resistor 1");
    EXPECT_EQ(plot.partBox()->itemText(1), "LED 1");
    plot.choose(led, ReadingsPlot::Quantity::Current);
    EXPECT_EQ(plot.chosenId(), led);

    tickUntil(6000, 100);  // 61 snapshots; on the first (setup alone) the LED is unpowered
    const QList<QPointF> points = plot.points();
    ASSERT_EQ(points.size(), 61);
    EXPECT_DOUBLE_EQ(points.front().x(), -6.0);
    EXPECT_DOUBLE_EQ(points.back().x(), 0);
    int edges = 0;
    for (qsizetype k = 0; k < points.size(); ++k) {
        const double amps = points[k].y();
        EXPECT_TRUE(std::abs(amps - ON_AMPS) < 1e-9 || std::abs(amps) < 1e-12) << amps;
        if (k > 0 && (amps > ON_AMPS / 2) != (points[k - 1].y() > ON_AMPS / 2)) ++edges;
    }
    // Unpowered at first, then high 1000 ms, low 1100 ms (the default sketch at 100 ms
    // ticks) over six seconds.
    EXPECT_EQ(points.front().y(), 0.0);
    EXPECT_EQ(edges, 6);
    EXPECT_EQ(plot.cursorX(), 0.0) << "live: the cursor stands on the newest moment";

    // The cursor follows the shown snapshot.
    history.setScrubIndex(25);
    EXPECT_DOUBLE_EQ(*plot.cursorX(), -3.5);
    history.setScrubIndex(std::nullopt);
    EXPECT_EQ(plot.cursorX(), 0.0);

    // A click on the plot picks the moment under it and pauses there.
    QTest::mouseClick(plot.chartView()->viewport(), Qt::LeftButton, {}, positionOf(plot, 40));
    EXPECT_EQ(history.state().scrubIndex, 40u);
    EXPECT_DOUBLE_EQ(*plot.cursorX(), -2.0);
    tickUntil(7000, 100);
    EXPECT_EQ(history.state().snapshots.size(), 61u) << "viewing the past stops the ticks";

    QCoreApplication::processEvents();
    const QImage image = plot.grab().toImage();
    EXPECT_GT(pixelsNear(image, seriesColor(0, activeThemeColors())), 100) << "the wave is drawn";
    EXPECT_GT(pixelsNear(image, cursorColor(activeThemeColors())), 20) << "the cursor is drawn";
    saveScreenshot(plot, "readings_plot.png");
}

TEST_F(ReadingsPlotTest, VoltageAcrossThePartAndTheListFollowsTheCircuit) {
    addBlinkCircuit();
    ReadingsPlot plot(store, history);
    plot.show();
    tickUntil(1500, 100);
    plot.choose(idOf("led"), ReadingsPlot::Quantity::Voltage);
    EXPECT_EQ(plot.quantity(), ReadingsPlot::Quantity::Voltage);
    const QList<QPointF> points = plot.points();
    ASSERT_EQ(points.size(), 15);
    // On: the forward drop plus 10 ohms of series resistance; off: no voltage at all.
    EXPECT_NEAR(points[0].y(), 1.8 + 10 * ON_AMPS, 1e-9);
    EXPECT_NEAR(points.back().y(), 0, 1e-12);

    // The selected part is the first choice of a new plot.
    store.selectComponent(idOf("resistor"));
    ReadingsPlot second(store, history);
    EXPECT_EQ(second.chosenId(), idOf("resistor"));
    EXPECT_EQ(second.quantity(), ReadingsPlot::Quantity::Current);

    // A new part joins the list; deleting the chosen one falls back to the first.
    store.addComponent("battery", 400, 400);
    EXPECT_EQ(plot.partBox()->count(), 3);
    store.deleteComponent(idOf("led"));
    EXPECT_EQ(plot.partBox()->count(), 2);
    EXPECT_EQ(plot.chosenId(), idOf("resistor"));

    // A circuit without electrical parts says so.
    store.deleteComponent(idOf("resistor"));
    store.deleteComponent(idOf("battery"));
    EXPECT_EQ(plot.partBox()->count(), 0);
    EXPECT_FALSE(plot.partBox()->isEnabled());
    EXPECT_EQ(plot.noteText(), QString::fromUtf8(ReadingsPlot::NO_PARTS_TEXT));
    EXPECT_TRUE(plot.points().isEmpty());
}

TEST_F(ReadingsPlotTest, AxisLabelsReadAsRoundNumbers) {
    addBlinkCircuit();
    ReadingsPlot plot(store, history);
    plot.resize(448, 180);  // as short as in Time Travel: Qt elides labels without room
    plot.show();
    // Windows of 0.9 s and 2.9 s: steps of 0.2 s and 0.5 s; summing 0.2 five times from -0.8
    // misses zero by a rounding error, which must not reach the label.
    const QRegularExpression roundSeconds(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]{1,2})?s$"));
    const QRegularExpression roundValue(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]{1,4})?$"));
    // A part carrying nothing: a flat zero plotted over a thousandth either side.
    const std::string idle = store.addComponent("resistor", 600, 600);
    using Q = ReadingsPlot::Quantity;
    // The value axis names its unit, prefixed to suit the readings: 6.5 mA reads as 6.5.
    const std::tuple<std::string, Q, double, const char*> cases[] = {
        {idOf("resistor"), Q::Current, 900.0, "mA"},
        {idOf("resistor"), Q::Current, 2900.0, "mA"},
        {idOf("resistor"), Q::Voltage, 3000.0, "V"},
        {idle, Q::Current, 3900.0, "A"}};
    for (const auto& [part, quantity, lastMs, unit] : cases) {
        plot.choose(part, quantity);
        tickUntil(lastMs, 100);
        const QStringList x = axisLabels(*plot.chartView(), Qt::Horizontal);
        ASSERT_GE(x.size(), 3) << lastMs;
        EXPECT_EQ(x.back(), QStringLiteral("0s")) << x.join(' ').toStdString();
        for (const QString& label : x)
            EXPECT_TRUE(roundSeconds.match(label).hasMatch()) << label.toStdString();
        const QStringList y = axisLabels(*plot.chartView(), Qt::Vertical);
        ASSERT_GE(y.size(), 3) << lastMs << ": a coarse step leaves too few labels";
        double largest = 0;
        for (const QString& label : y) {
            EXPECT_TRUE(roundValue.match(label).hasMatch()) << label.toStdString();
            largest = std::max(largest, std::abs(label.toDouble()));
        }
        auto* valueAxis = qobject_cast<QValueAxis*>(plot.chart()->axes(Qt::Vertical).front());
        ASSERT_NE(valueAxis, nullptr);
        EXPECT_EQ(valueAxis->titleText(), QString::fromUtf8(unit)) << lastMs;
        if (part != idle) {
            EXPECT_GE(largest, 1) << y.join(' ').toStdString();
        }
    }
}

TEST_F(ReadingsPlotTest, FollowsTheTheme) {
    addBlinkCircuit();
    ReadingsPlot plot(store, history);
    plot.resize(448, 220);
    plot.show();
    tickUntil(3000, 100);
    for (const std::string& key : THEMES) {
        applyTheme(key);
        const ThemeColors& colors = themeColors(key);
        expectThemed(*plot.chart(), key);
        const QImage image = plot.grab().toImage();
        EXPECT_GT(pixelsNear(image, seriesColor(0, colors)), 50) << key << ": the line reads";
        EXPECT_GT(pixelsNear(image, cursorColor(colors)), 20) << key << ": the cursor reads";
    }
    saveScreenshot(plot, "readings_plot_cyber.png");
}

TEST_F(ReadingsPlotTest, ExportWritesTheWholeWindow) {
    addBlinkCircuit();
    ReadingsPlot plot(store, history);
    plot.show();
    tickUntil(1000, 100);
    history.setScrubIndex(3);

    QTemporaryDir dir;
    setSaveFileChooser([&](QWidget*, const QString& suggested) { return dir.filePath(suggested); });
    QTest::mouseClick(plot.exportButton(), Qt::LeftButton);
    QFile file(dir.filePath("readings.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    const ReadableColumns names = readableColumns(*store.state().components, *store.state().wires);
    EXPECT_EQ(text, historyCsv(*store.state().components, history.state(), &names));
    // Parts and nodes named as people name them (the ids were shown before).
    EXPECT_EQ(text.rfind("t_ms,I(Resistor 1),I(LED 1),V(", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << "a header and 11 snapshots";
    EXPECT_EQ(plot.noteText(), "Saved readings.csv");
}

// Ticks at jittery clock times, as the window's timer gives them, then a long pause on a past
// moment and "● Live" again.
TEST_F(ReadingsPlotTest, APauseIsAGapInTheLineAndNoStretchOfTheAxis) {
    addBlinkCircuit();
    ReadingsPlot plot(store, history);
    plot.resize(448, 220);
    plot.show();
    plot.choose(idOf("resistor"), ReadingsPlot::Quantity::Current);
    for (int k = 0; k <= 30; ++k) tickAt(k * 100.0 + (k % 3) * 0.37);
    history.setScrubIndex(10);
    history.setScrubIndex(std::nullopt);  // 40 s later
    for (int k = 0; k <= 20; ++k) tickAt(43'000.0 + k * 100.0 + (k % 2) * 0.5);

    // No point of the line lies inside the pause, and none joins its two sides.
    std::size_t withPoints = 0;
    for (QAbstractSeries* series : plot.chart()->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        if (!line || line->count() < 2 || line->at(0).x() == line->at(1).x()) continue;  // cursor
        ++withPoints;
        for (int k = 1; k < line->count(); ++k)
            EXPECT_LT(line->at(k).x() - line->at(k - 1).x(), 0.5) << "a ramp across the pause";
    }
    EXPECT_GE(withPoints, 2u) << "one line before the pause, one after";
    // The axis spans the time the simulation ran, about 5 s, not the 45 s of the clock.
    auto* axis = qobject_cast<QValueAxis*>(plot.chart()->axes(Qt::Horizontal).front());
    ASSERT_NE(axis, nullptr);
    EXPECT_GT(axis->min(), -8.0);
    // The cursor and a click still meet their snapshots; every snapshot has a point, the
    // first (setup alone, the resistor unpowered) too.
    history.setScrubIndex(5);
    EXPECT_NEAR(*plot.cursorX(), plot.points()[5].x(), 1e-9);
}

// CSV times are whole milliseconds, though the window's clock has fractions.
TEST_F(ReadingsPlotTest, ExportedTimesAreRoundedToTheMillisecond) {
    addBlinkCircuit();
    for (int k = 0; k < 5; ++k) tickAt(623399.099027 + k * 100.2);
    const std::string text = historyCsv(*store.state().components, history.state());
    std::vector<std::string> times;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
        const std::size_t end = text.find(',', at + 2);
        if (end != std::string::npos) times.push_back(text.substr(at + 2, end - at - 2));
    }
    EXPECT_EQ(times, (std::vector<std::string>{"623399", "623499", "623599", "623700", "623800"}));
}

}  // namespace
}  // namespace voltaro
