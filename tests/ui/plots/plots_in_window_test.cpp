// The plots where the window offers them: "Plot" beside a board's serial monitor in the
// inspector, and the readings plot under the Time Travel dialog's slider.

#include <QComboBox>
#include <QSlider>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include "../../analysis/circuit_builder.h"
#include "../dialogs/dialog_fixture.h"
#include "model/parts/catalog.h"
#include "ui/canvas/canvas_view.h"
#include "ui/dialogs/time_travel_dialog.h"
#include "ui/editor/sketch_editor_window.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/plots/plot_button.h"
#include "ui/plots/readings_plot.h"
#include "ui/plots/serial_plot_window.h"

namespace voltaro::testing {
namespace {

// Runs the plots inside the real main window. Tests import a circuit, select a part so the
// inspector or dialog offers its plot, and then move simulated time by hand; window, store,
// history and clock are shared by all steps of a test.
class PlotsInWindowTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        openWindow();
        history.clear();
    }
    // The circuit goes through the store's import, and tests then look parts up by type with
    // idOf() instead of relying on the builder's names such as "u1".
    void importCircuit(const CircuitBuilder& builder) {
        const Circuit circuit = builder.build();
        store->importCircuit(*circuit.components, *circuit.wires);
    }
    // Returns the first component of that type, so a test needs just one of each type it asks for.
    // A missing type fails the test without stopping it, and the caller goes on with an empty id.
    std::string idOf(const std::string& type) const {
        for (const Component& c : *store->state().components) {
            if (c.type == type) return c.id;
        }
        ADD_FAILURE() << "no " << type;
        return {};
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // The canvas's own timer callback, at a clock that moves by the tick period.
    void tickFor(int ticks, double periodMs) {
        for (int k = 0; k < ticks; ++k) {
            // The clock moves before the tick, so each tick sees the new time: tickFor(20, 100)
            // covers 2000 ms in 20 equal steps.
            clock.advance(periodMs);
            window->canvas()->tick();
        }
    }
};

TEST_F(PlotsInWindowTest, PlotBesideTheSerialMonitorOpensOneWindowPerBoard) {
    CircuitBuilder b;
    b.add("u1", "esp32", {{"code", "void loop() { Serial.println(\"a:1 b:2\"); }"}});
    importCircuit(b);
    const std::string board = idOf("esp32");
    store->selectComponent(board);
    settle();
    auto* plotButton = window->inspector()->findChild<QPushButton*>("serialPlotButton");
    ASSERT_NE(plotButton, nullptr);
    EXPECT_EQ(plotButton->text(), PLOT_BUTTON_TEXT);
    EXPECT_TRUE(plotButton->isVisible());
    click(plotButton);
    // The second click must find the window the first one opened; the count below would be 2 if
    // each click made its own.
    click(plotButton);
    const auto windows = window->findChildren<SerialPlotWindow*>();
    ASSERT_EQ(windows.size(), 1);
    SerialPlotWindow* plot = windows.front();
    EXPECT_EQ(plot->boardId(), board);
    EXPECT_TRUE(plot->isVisible());
    EXPECT_TRUE(plot->isWindow());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the main window stays usable";

    tickFor(20, 100);
    screenshot("inspector-plot-button");
    ASSERT_EQ(plot->data().series().size(), 2u);
    EXPECT_EQ(plot->data().series()[0].name, "a");
    EXPECT_EQ(plot->data().series()[1].name, "b");
    // Twenty ticks ran and one loop prints one line per tick, so the bound lets two ticks pass
    // without a point, such as the one that runs setup.
    EXPECT_GE(plot->shownPoints(1).size(), 18);

    // Another board selected and back: a new button, still the one window.
    store->selectComponent(std::nullopt);
    store->selectComponent(board);
    settle();
    // Looked up again because the change of selection replaced the button, and the earlier pointer
    // may no longer be valid.
    plotButton = window->inspector()->findChild<QPushButton*>("serialPlotButton");
    ASSERT_NE(plotButton, nullptr);
    click(plotButton);
    EXPECT_EQ(window->findChildren<SerialPlotWindow*>().size(), 1);

    // The large editor has one too, for the same window; closing the editor leaves the plot.
    SketchEditorWindow* editor = window->inspector()->openLargeEditor(board);
    ASSERT_NE(editor, nullptr);
    settle();
    auto* editorButton = editor->findChild<QPushButton*>("serialPlotButton");
    ASSERT_NE(editorButton, nullptr);
    plot->close();
    settle();
    // Deferred deletes posted at the current event loop level are not delivered by an ordinary
    // pass over the events, so they are sent explicitly before the windows are counted. From here
    // on `plot` must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->findChildren<SerialPlotWindow*>().isEmpty()) << "closing deletes it";
    // With no plot window left, the editor's button opens a new one and the inspector's button
    // must then find that same window, which keeps the count at one.
    click(editorButton);
    plotButton = window->inspector()->findChild<QPushButton*>("serialPlotButton");
    ASSERT_NE(plotButton, nullptr);
    click(plotButton);
    ASSERT_EQ(window->findChildren<SerialPlotWindow*>().size(), 1);
    editor->close();
    settle();
    EXPECT_TRUE(window->findChildren<SerialPlotWindow*>().front()->isVisible());
}

TEST_F(PlotsInWindowTest, TimeTravelShowsTheBlinkingLedsCurrentWithTheCursorOnTheShownMoment) {
    CircuitBuilder b;
    b.add("u1", "esp32", {{"code", DEFAULT_SKETCH}});
    b.add("r1", "resistor", {{"resistance", 220}});
    b.add("l1", "led", {{"color", "red"}});
    b.wire("u1", "D13", "r1", "0").wire("r1", "1", "l1", "0").wire("l1", "1", "u1", "GND");
    importCircuit(b);
    const std::string led = idOf("led");
    // Selected before the dialog opens, because a new readings plot takes the selected part as its
    // first choice.
    store->selectComponent(led);
    tickFor(70, 100);

    auto* dialog = open<TimeTravelDialog>("Time Travel", DialogId::TimeTravel);
    ASSERT_NE(dialog, nullptr);
    auto* plot = dialog->findChild<ReadingsPlot*>("readingsPlot");
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->isVisible());
    EXPECT_EQ(plot->chosenId(), led) << "the selected part comes first";
    EXPECT_EQ(plot->quantity(), ReadingsPlot::Quantity::Current);
    const std::size_t count = history.state().snapshots.size();
    // Also guards the indices 20 and 45 used with the slider below, which must exist in the
    // history.
    ASSERT_GE(count, 60u);
    const QList<QPointF> points = plot->points();
    // Supply less the LED's forward drop, over the 220 ohm resistor plus 10 ohms within the LED:
    // 1.5 V / 230 ohms, about 6.5 mA.
    const double on = (3.3 - 1.8) / 230;
    int high = 0;
    int low = 0;
    for (const QPointF& point : points) {
        // A point at neither level is counted in neither total, so the sum then falls short of the
        // number of points.
        if (std::abs(point.y() - on) < 1e-9) ++high;
        if (std::abs(point.y()) < 1e-12) ++low;
    }
    EXPECT_EQ(high + low, points.size()) << "two levels only: a square wave";
    EXPECT_GT(high, 15);
    EXPECT_GT(low, 15);

    // The slider moves the cursor.
    const auto secondsAt = [&](std::size_t index) {
        // Plot times are seconds back from the newest snapshot, hence zero or negative: with 70
        // snapshots 100 ms apart, index 20 lies at -4.9. Plain clock differences match the plot's
        // axis here because the ticks ran without a pause.
        return (history.state().snapshots[index]->tMs - history.state().snapshots.back()->tMs) /
               1000.0;
    };
    dialog->slider()->setValue(20);
    EXPECT_EQ(history.state().scrubIndex, 20u);
    ASSERT_TRUE(plot->cursorX());
    EXPECT_DOUBLE_EQ(*plot->cursorX(), secondsAt(20));

    // A click on the plot moves the slider.
    settle();
    const QPointF inChart =
        plot->chart()->mapToPosition(QPointF(secondsAt(45), 0), plot->chart()->series().front());
    // The moment is mapped from axis values to chart, then scene, then view coordinates. The click
    // goes to the viewport, the widget that receives a graphics view's mouse events.
    const QPoint at = plot->chartView()->mapFromScene(plot->chart()->mapToScene(inChart));
    QTest::mouseClick(plot->chartView()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(dialog->slider()->value(), 45);
    EXPECT_EQ(history.state().scrubIndex, 45u);
    EXPECT_DOUBLE_EQ(*plot->cursorX(), secondsAt(45));
    screenshot("time-travel-readings");
}

// The timer fires a little off its period; the ticks keep to it, so a sketch that prints and
// waits 100 ms plots a point every second tick, 200 ms apart, as on the command line.
TEST_F(PlotsInWindowTest, ADelayLoopPlotsEvenlyWhileTheTimerJitters) {
    CircuitBuilder b;
    b.add("u1", "esp32", {{"code", "void loop() { Serial.println(\"v:1\"); delay(100); }"}});
    importCircuit(b);
    const std::string board = idOf("esp32");
    auto* plot = SerialPlotWindow::open(*store, history, board, window.get());
    ASSERT_NE(plot, nullptr);
    const int period = window->canvas()->simulationPeriodMs();
    // The spacing of 0.2 s expected below is two of these periods, so another period would make
    // that check meaningless.
    ASSERT_EQ(period, 100);
    // Each reading a little earlier against the period than the one before, then back.
    const double jitter[] = {0.3, 0.1, -0.1, -0.3};
    const double start = clock.monotonicMs();
    for (int k = 1; k <= 40; ++k) {
        // Advances to an absolute target, so the jitter never adds up: k = 1 lands 100.1 ms after
        // the start and k = 2 at 199.9 ms, a step of 99.8 ms.
        clock.advance(start + k * period + jitter[k % 4] - clock.monotonicMs());
        window->canvas()->tick();
    }
    const QList<QPointF> points = plot->shownPoints(0);
    ASSERT_GE(points.size(), 15);
    // The tolerance is far below the jitter of 0.0001 s and more, so a point stamped with the raw
    // clock time would fail.
    for (qsizetype i = 1; i < points.size(); ++i)
        EXPECT_NEAR(points[i].x() - points[i - 1].x(), 0.2, 1e-9) << "point " << i;
    plot->close();
}

}  // namespace
}  // namespace voltaro::testing
