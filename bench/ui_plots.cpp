// The serial plotter's cost per simulation tick at the fastest speed: a board printing four
// named values a tick, its plot window holding 500 points of each; every tick appends one
// point to each series and the window repaints. BM_TickWithoutPlot is the same tick and
// snapshot with no window; the difference of the medians is what the plot adds (budget: 1 ms).
//   BM_TickWithSerialPlot: the repaint the window really does (Qt repaints the changed part;
//     every iteration is checked to have painted).
//   BM_TickWithSerialPlotFullRepaint: the whole view painted again on top, the worst case.
//   BM_SerialPlotTickAxesMove: only the ticks at which the axes move (about one in 50), when
//     every line is drawn anew against the new ranges and the window repaints all of it; its
//     median less BM_TickWithoutPlot's is what such a tick adds (budget: 1 ms); repaint_us is
//     the part of it spent in the event loop (the chart's new layout and the repaint).

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "model/parts/component_factory.h"
#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "ui/plots/chart_style.h"
#include "ui/plots/serial_plot_window.h"

namespace voltaro {
namespace {

const char* FOUR_SERIES_SKETCH = R"(int n = 0;
void setup() {}
void loop() {
  Serial.print("a:"); Serial.print(n % 50); Serial.print(" b:"); Serial.print(50 - n % 50);
  Serial.print(" c:"); Serial.print(n % 7); Serial.print(" d:"); Serial.println(n % 13 - 6);
  n = n + 1;
})";

struct Bench {
    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store{kv, clock, clock};
    HistoryStore history;
    double nowMs = 0;
    double lastPaintS = 0;  // the event loop's turn (the repaint) of the last tick

    Bench() {
        store.initProjects();
        Component board = createComponent("u1", "esp32", 200, 200);
        board.properties["code"] = FOUR_SERIES_SKETCH;
        store.importCircuit({board}, {});
    }
    // What the canvas's simulation timer runs, then the event loop's turn.
    void tick() {
        nowMs += 50;
        clock.advance(50);
        store.tickSimulation(nowMs);
        history.pushSnapshot(nowMs, store.state());
        const auto painting = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        lastPaintS =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - painting).count();
    }
};

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The window shown with every series full (500 points each).
std::unique_ptr<SerialPlotWindow> openFullPlot(Bench& bench) {
    auto window = std::make_unique<SerialPlotWindow>(bench.store, bench.history,
                                                     bench.store.state().components->front().id);
    window->resize(640, 420);
    window->show();
    for (int k = 0; k < 600; ++k) bench.tick();
    return window;
}

bool plotIsFull(const SerialPlotWindow& window) {
    return window.data().series().size() == 4 && window.shownPoints(3).size() == 500;
}

void BM_TickWithoutPlot(benchmark::State& state) {
    Bench bench;
    for (int k = 0; k < 600; ++k) bench.tick();
    for (auto _ : state) bench.tick();
}

void BM_TickWithSerialPlot(benchmark::State& state) {
    Bench bench;
    auto window = openFullPlot(bench);
    PaintCounter counter;
    window->chartView()->viewport()->installEventFilter(&counter);
    std::int64_t ticks = 0;
    for (auto _ : state) {
        bench.tick();
        ++ticks;
    }
    if (!plotIsFull(*window)) state.SkipWithError("the plot does not hold four full series");
    if (counter.paints < ticks) state.SkipWithError("a tick went by without a repaint");
}

void BM_TickWithSerialPlotFullRepaint(benchmark::State& state) {
    Bench bench;
    auto window = openFullPlot(bench);
    QImage target(window->chartView()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bench.tick();
        QPainter painter(&target);
        window->chartView()->render(&painter);
    }
    if (!plotIsFull(*window)) state.SkipWithError("the plot does not hold four full series");
}

void BM_SerialPlotTickAxesMove(benchmark::State& state) {
    Bench bench;
    auto window = openFullPlot(bench);
    PaintCounter counter;
    window->chartView()->viewport()->installEventFilter(&counter);
    QValueAxis* x = nullptr;
    QValueAxis* y = nullptr;
    for (QAbstractAxis* axis : window->chart()->axes()) {
        auto* value = qobject_cast<QValueAxis*>(axis);
        (axis->orientation() == Qt::Horizontal ? x : y) = value;
    }
    double paintS = 0;
    for (auto _ : state) {
        // Ticks until one moves the axes; only that one is timed.
        bool moved = false;
        for (int k = 0; k < 200 && !moved; ++k) {
            const PlotRanges before = rangesOf(*x, *y);
            const int paints = counter.paints;
            const auto start = std::chrono::steady_clock::now();
            bench.tick();
            const auto end = std::chrono::steady_clock::now();
            if (rangesOf(*x, *y) == before) continue;
            if (counter.paints == paints) state.SkipWithError("the axes moved without a repaint");
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            paintS += bench.lastPaintS;
            moved = true;
        }
        if (!moved) state.SkipWithError("200 ticks went by without the axes moving");
    }
    // What of it is the event loop's turn (layout and repaint); the rest is the tick itself and
    // the axes' new ticks.
    state.counters["repaint_us"] = 1e6 * paintS / static_cast<double>(state.iterations());
    if (!plotIsFull(*window)) state.SkipWithError("the plot does not hold four full series");
}

BENCHMARK(BM_TickWithoutPlot)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickWithSerialPlot)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickWithSerialPlotFullRepaint)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SerialPlotTickAxesMove)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace voltaro
