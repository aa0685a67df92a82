/*
 * Plots what simulated boards print over serial and checks the window from its points, legend and
 * axes to its notes, CSV export and colours. Each test adds a board with a sketch and creates the
 * window before the first tick, so that the window follows the output from the start. Ticks at
 * chosen times then run the sketch, and the results are read back through the window's accessors
 * or from a grabbed image. Since both clock and sketch are fixed, point counts, times and values
 * can be worked out exactly. The store and history come from the fixture and are shared by the
 * simulation and the window.
 */
#include "ui/plots/serial_plot_window.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "plot_fixture.h"
#include "ui/plots/chart_style.h"

namespace voltaro {
namespace {

// Two named series, a saw tooth and its negative, one line per loop.
const char* SAW_SKETCH = R"(int n = 0;
void setup() { Serial.println("hello"); }
void loop() {
  Serial.print("a:"); Serial.print(n % 10); Serial.print(" b:"); Serial.println(-(n % 10));
  n = n + 1;
})";

class SerialPlotWindowTest : public testing::PlotTest {
  protected:
    // The legend's entries, in order.
    QStringList legend(SerialPlotWindow& window) {
        QStringList labels;
        // Pending events are handled first so the legend is up to date when it is read. Hidden
        // markers are left out, so the result is what a user would see.
        QCoreApplication::processEvents();
        for (QLegendMarker* marker : window.chart()->legend()->markers()) {
            if (marker->isVisible()) labels << marker->label();
        }
        return labels;
    }
};

TEST_F(SerialPlotWindowTest, NamedSeriesAppearLiveWithALegendAndAutoscaledAxes) {
    addPrintingBoard(SAW_SKETCH);
    const std::string board = idOf("esp32");
    // Parent of the plot window, which therefore lives until `main` goes or the window is closed;
    // the test does not delete it.
    QWidget main;
    main.show();
    SerialPlotWindow* window = SerialPlotWindow::open(store, history, board, &main);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->noteText(), QString::fromUtf8(SerialPlotWindow::WAITING_TEXT));
    EXPECT_EQ(SerialPlotWindow::open(store, history, board, &main), window)
        << "one window per board";

    tickUntil(3000, 50);  // setup at 0 ms ("hello" is no number), loop from 50 ms
    EXPECT_EQ(legend(*window), (QStringList{"a", "b"}));
    EXPECT_TRUE(window->chart()->legend()->isVisible());
    QList<QPointF> a = window->shownPoints(0);
    // One loop per tick from 50 to 3000 ms gives 3000 / 50 = 60 points. The counter starts at 0,
    // so the last point holds 59 % 10 = 9.
    ASSERT_EQ(a.size(), 60);
    EXPECT_EQ(a[0], QPointF(0.05, 0));
    EXPECT_EQ(a[59], QPointF(3.0, 9));
    EXPECT_EQ(window->shownPoints(1)[59], QPointF(3.0, -9));
    EXPECT_TRUE(window->noteText().isEmpty());

    auto* x = qobject_cast<QValueAxis*>(window->chart()->axes(Qt::Horizontal).front());
    auto* y = qobject_cast<QValueAxis*>(window->chart()->axes(Qt::Vertical).front());
    // Autoscaled: every point inside the axes, which stay close around them, and move only
    // now and then (each move re-lays the whole chart).
    int rangeChanges = 0;
    // Counting starts only now, so the range changes of the first three seconds are left out. Both
    // axes add to the same counter.
    QObject::connect(x, &QValueAxis::rangeChanged, [&]() { ++rangeChanges; });
    QObject::connect(y, &QValueAxis::rangeChanged, [&]() { ++rangeChanges; });
    for (double t = 3050; t <= 30000; t += 50) {
        tickAt(t);
        a = window->shownPoints(0);
        ASSERT_FALSE(a.isEmpty());
        ASSERT_LE(x->min(), a.front().x()) << t;
        ASSERT_GE(x->max(), a.back().x()) << t;
        // The axis may be at most 40 % wider than the points shown: at 3050 ms they span 3.0 s, so
        // the axis must stay under 4.2 s.
        ASSERT_LT(x->max() - x->min(), 1.4 * (a.back().x() - a.front().x())) << t;
        ASSERT_LE(y->min(), -9);
        ASSERT_GE(y->max(), 9);
        // The saw runs from -9 to 9, so these bounds allow less than three units of spare room on
        // either side.
        ASSERT_GT(y->min(), -12);
        ASSERT_LT(y->max(), 12);
    }
    // An axis that moved with each new point would change about 540 times, so the limit shows that
    // ranges are extended in larger steps.
    EXPECT_LT(rangeChanges, 40) << "over 540 ticks";
    // The last 500 points of each series stay, drawn as one unbroken line.
    ASSERT_EQ(a.size(), 500);
    EXPECT_EQ(a[499].x(), 30.0);
    // Even spacing across the whole list shows that no point was lost when older ones were
    // dropped.
    for (qsizetype k = 1; k < a.size(); ++k) ASSERT_NEAR(a[k].x() - a[k - 1].x(), 0.05, 1e-9);
    // The loop ran 600 times by 30 s, so the newest point has n = 599 and the oldest of the 500
    // kept has n = 100, which plots as 0.
    int n = 599 - 499;  // the loop's counter at the oldest point shown
    for (const QPointF& point : a) ASSERT_EQ(point.y(), n++ % 10);

    window->resize(640, 420);
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage();
    EXPECT_GT(pixelsNear(image, seriesColor(0, activeThemeColors())), 100) << "series a drawn";
    EXPECT_GT(pixelsNear(image, seriesColor(1, activeThemeColors())), 100) << "series b drawn";
    saveScreenshot(*window, "serial_plot.png");
}

TEST_F(SerialPlotWindowTest, ABoardPrintingTwoNamedValuesShowsTwoFlatLines) {
    addPrintingBoard("void loop() { Serial.println(\"a:1 b:2\"); }");
    QWidget main;
    SerialPlotWindow* window = SerialPlotWindow::open(store, history, idOf("esp32"), &main);
    tickUntil(2000, 100);
    EXPECT_EQ(legend(*window), (QStringList{"a", "b"}));
    // The tick at 0 ms plots nothing; the loops at 100 to 2000 ms give the 20 points.
    ASSERT_EQ(window->shownPoints(0).size(), 20);
    for (const QPointF& point : window->shownPoints(0)) EXPECT_EQ(point.y(), 1);
    for (const QPointF& point : window->shownPoints(1)) EXPECT_EQ(point.y(), 2);
    window->resize(640, 420);
    saveScreenshot(*window, "serial_plot_a1_b2.png");
}

TEST_F(SerialPlotWindowTest, PauseHoldsThePlotAndResumeGoesOnFromThen) {
    addPrintingBoard(SAW_SKETCH);
    SerialPlotWindow window(store, history, idOf("esp32"));
    window.show();
    tickUntil(1000, 100);
    ASSERT_EQ(window.data().series().size(), 2u);
    const std::size_t before = window.data().series()[0].points.size();
    EXPECT_EQ(before, 10u);

    QTest::mouseClick(window.pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(window.paused());
    EXPECT_EQ(window.pauseButton()->text(), QString::fromUtf8(SerialPlotWindow::RESUME_TEXT));
    // The simulation goes on while the plot is paused: ten more lines are printed, and none of
    // them may reach the data.
    tickUntil(2000, 100);
    EXPECT_EQ(window.data().series()[0].points.size(), before);

    QTest::mouseClick(window.pauseButton(), Qt::LeftButton);
    EXPECT_FALSE(window.paused());
    EXPECT_EQ(window.pauseButton()->text(), QString::fromUtf8(SerialPlotWindow::PAUSE_TEXT));
    tickUntil(2300, 100);
    const auto& points = window.data().series()[0].points;
    // Only the loops at 2100, 2200 and 2300 ms are added. Output from the pause would show up as
    // extra points or as an earlier time at index `before`.
    ASSERT_EQ(points.size(), before + 3) << "nothing printed during the pause comes back late";
    EXPECT_EQ(points[before].tMs, 2100);

    // Viewing the past stops the ticks, and with them the plot.
    history.setScrubIndex(0);
    // The plot itself is not paused here; the data stands still because no tick runs while a past
    // snapshot is shown.
    tickUntil(2600, 100);
    EXPECT_EQ(window.data().series()[0].points.size(), before + 3);
}

TEST_F(SerialPlotWindowTest, ExportWritesTheSeriesAsCsvAndReportsAFailure) {
    addPrintingBoard(SAW_SKETCH);
    SerialPlotWindow window(store, history, idOf("esp32"));
    window.show();
    tickUntil(300, 100);

    QTemporaryDir dir;
    QString asked;
    // Stands in for the file dialog. It captures `asked` and `dir` by reference, so both must
    // still exist whenever the export button is clicked.
    setSaveFileChooser([&](QWidget*, const QString& suggested) {
        asked = suggested;
        return dir.filePath("plot");  // no suffix: .csv is added
    });
    QTest::mouseClick(window.exportButton(), Qt::LeftButton);
    EXPECT_EQ(asked, "serial-plot.csv");
    QFile file(dir.filePath("plot.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three loops give three rows, with n = 0, 1 and 2. Both series were printed on one line, so
    // they share a time and a row, and each row ends in CR LF.
    EXPECT_EQ(file.readAll().toStdString(), "t_ms,a,b\r\n100,0,0\r\n200,1,-1\r\n300,2,-2\r\n");
    EXPECT_EQ(window.noteText(), "Saved plot.csv");

    // The directories in this path do not exist, so the file cannot be opened. The note is
    // expected to name the file alone, without its path.
    setSaveFileChooser([&](QWidget*, const QString&) { return dir.filePath("no/such/dir/x.csv"); });
    QTest::mouseClick(window.exportButton(), Qt::LeftButton);
    EXPECT_TRUE(window.noteText().startsWith("Could not save x.csv"))
        << window.noteText().toStdString();
    EXPECT_EQ(window.findChild<QLabel*>("plotNote")->property("textRole").toString(), "error");

    // Cancelling writes nothing and keeps the note.
    setSaveFileChooser([](QWidget*, const QString&) { return QString(); });
    // An empty name from the chooser means the user cancelled, so the failure note of the previous
    // export must still be there.
    QTest::mouseClick(window.exportButton(), Qt::LeftButton);
    EXPECT_TRUE(window.noteText().startsWith("Could not save"));
}

TEST_F(SerialPlotWindowTest, FollowsTheThemeAndNoticesTheBoardGoing) {
    addPrintingBoard(SAW_SKETCH);
    SerialPlotWindow window(store, history, idOf("esp32"));
    window.show();
    tickUntil(500, 100);
    for (const std::string& key : THEMES) {
        // The theme changes while the window is open and without a new tick, so the colours
        // checked below must come from restyling what is already plotted.
        applyTheme(key);
        const ThemeColors& colors = themeColors(key);
        expectThemed(*window.chart(), key);
        EXPECT_EQ(window.shownColor(0), seriesColor(0, colors)) << key;
    }
    applyTheme("midnight");
    window.resize(640, 420);
    // Values up to about four either side: a step of five would leave zero the only label.
    EXPECT_GE(axisLabels(*window.chartView(), Qt::Vertical).size(), 3)
        << axisLabels(*window.chartView(), Qt::Vertical).join(' ').toStdString();
    saveScreenshot(window, "serial_plot_midnight.png");
    // The lines follow the plot area as the window is resized, large and small.
    for (const std::string theme : {"light", "midnight"}) {
        applyTheme(theme);
        for (const QSize size : {QSize(1280, 800), QSize(420, 300)}) {
            window.resize(size);
            // The new size has to be laid out before the picture is taken, or the lines could
            // still be placed for the old plot area.
            QCoreApplication::processEvents();
            const QImage image = window.grab().toImage();
            // The expected number of pixels grows with the window: more than 200 at a height of
            // 800, more than 75 at 300.
            EXPECT_GT(pixelsNear(image, seriesColor(0, themeColors(theme))), size.height() / 4)
                << theme << " " << size.width();
            saveScreenshot(window, QStringLiteral("serial_plot_%1_%2x%3.png")
                                       .arg(QString::fromStdString(theme))
                                       .arg(size.width())
                                       .arg(size.height()));
        }
    }

    store.deleteComponent(idOf("esp32"));
    // Two more ticks, at 600 and 700 ms, run with the window still open on a board that is no
    // longer in the circuit.
    tickUntil(700, 100);
    EXPECT_EQ(window.noteText(), QString::fromUtf8(SerialPlotWindow::BOARD_GONE_TEXT));
}

}  // namespace
}  // namespace voltaro
