// One canvas frame of a 60-part circuit with two driven OLED displays, painted offscreen into
// a QImage through the QPainter surface, as the canvas view paints it every display frame.
// Budget: 1.5 ms per frame (see the medians of the repetitions). The view keeps everything but
// the moving current dots between two simulation ticks, so at 60 frames a second and a tick
// every 100 ms five frames in six are "between ticks" and one draws a new state.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "runtime/oled_framebuffer.h"
#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "ui/canvas/canvas_frame.h"
#include "ui/canvas/canvas_view.h"
#include "ui/canvas/qpainter_surface.h"

namespace voltaro {
namespace {

struct BenchCircuit {
    std::vector<Component> components;
    std::vector<Wire> wires;
    SolveResult result;
    OledFramebufferMap oleds;
    RgbActivityMap rgb;
    // The next tick's state: the LEDs blink off.
    SolveResult nextResult;
    // What the displays show in turn, a new picture at every new state (more of them than
    // the canvas keeps of one part).
    std::vector<OledFramebufferMap> oledStates;
};

std::shared_ptr<OledFramebuffer> busyPicture(int seed) {
    auto fb = std::make_shared<OledFramebuffer>(createOledFramebuffer());
    drawOledRect(*fb, 0, 0, 128, 64, true);
    for (int i = 0; i < 12; ++i) drawOledLine(*fb, 0, 5 * i, 127, 63 - 5 * i + seed, true);
    fillOledRect(*fb, 10, 20, 40, 20, true);
    drawOledCircle(*fb, 90, 32, 20, true);
    fb->textCommands.push_back(OledTextCommand{4, 4, "Temp 23.5 C", 1, true});
    fb->textCommands.push_back(OledTextCommand{4, 44, "OK", 2, false});
    return fb;
}

// Two boards each driving a display, and 56 two-terminal parts in rows, wired in chains, with
// LEDs lit, motors turning and currents on every wire.
BenchCircuit makeCircuit() {
    BenchCircuit c;
    c.components.push_back(createComponent("board1", "esp32", 120, 320));
    c.components.push_back(createComponent("board2", "esp32", 840, 320));
    c.components.push_back(createComponent("oled1", "oled96", 320, 560));
    c.components.push_back(createComponent("oled2", "oled96", 640, 560));
    const std::vector<std::string> types = {"resistor", "led",        "battery", "motor",
                                            "buzzer",   "pushbutton", "rgbled",  "diode"};
    for (int i = 0; i < 56; ++i) {
        const std::string id = "p" + std::to_string(i);
        const double x = 280 + 120 * (i % 4);
        const double y = 40 + 40 * (i / 4) * 0.85;
        c.components.push_back(createComponent(id, types[i % types.size()], x, y));
        c.result.branchCurrents[id] = 0.004 + 0.001 * (i % 20);
        if (types[i % types.size()] == "rgbled") c.rgb[id] = RgbLevel{1, 0.4, 0.1};
    }
    for (std::size_t i = 4; i + 1 < c.components.size(); ++i) {
        const Component& a = c.components[i];
        const Component& b = c.components[i + 1];
        c.wires.push_back(
            Wire{"w" + std::to_string(i), a.terminals.back().id, b.terminals.front().id});
    }
    c.oleds["oled1"] = busyPicture(0);
    c.oleds["oled2"] = busyPicture(7);
    c.nextResult = c.result;
    for (int i = 1; i < 56; i += static_cast<int>(types.size()))
        c.nextResult.branchCurrents["p" + std::to_string(i)] = 0;
    for (int i = 0; i < 16; ++i)
        c.oledStates.push_back({{"oled1", busyPicture(i)}, {"oled2", busyPicture(i + 16)}});
    return c;
}

// revision: 0 draws everything every frame; a fixed revision keeps the still picture; every
// sixth frame a new revision, as with a tick every 100 ms at 60 frames a second. In the cases
// with a changing state every new state has new pictures on both displays and the LEDs
// switched the other way.
enum class Revisions { EveryFrame, EveryFrameStateChanges, Fixed, TickEverySixthFrame };

// zoom: widget pixels per canvas pixel; the 960 x 640 image shows the canvas around the
// circuit's middle at that zoom, as the view draws it.
void runFrames(benchmark::State& state, Revisions revisions, double zoom = 1) {
    const BenchCircuit circuit = makeCircuit();
    QImage image(CANVAS_WIDTH, CANVAS_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    const QSizeF seen = QSizeF(CANVAS_WIDTH, CANVAS_HEIGHT) / zoom;
    const QRectF view(QPointF(480, 320) - QPointF(seen.width(), seen.height()) / 2, seen);
    SurfaceCache cache;  // the view keeps one across frames
    const Selection selected = Selection::ofComponent("p5");
    double seconds = 0;
    std::uint64_t frameCount = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        painter.translate(-view.topLeft());
        CanvasFrame frame;
        frame.area = drawingArea(circuit.components);
        frame.view = view;
        frame.components = &circuit.components;
        frame.wires = &circuit.wires;
        frame.selection = &selected;
        const std::uint64_t stateIndex = revisions == Revisions::EveryFrameStateChanges ? frameCount
                                         : revisions == Revisions::TickEverySixthFrame
                                             ? frameCount / 6
                                             : 0;
        frame.solveResult = stateIndex % 2 == 1 ? &circuit.nextResult : &circuit.result;
        frame.oledFramebuffers = stateIndex == 0
                                     ? &circuit.oleds
                                     : &circuit.oledStates[stateIndex % circuit.oledStates.size()];
        frame.rgbActivity = &circuit.rgb;
        frame.seconds = seconds;
        switch (revisions) {
            case Revisions::EveryFrame:
            case Revisions::EveryFrameStateChanges:
                frame.revision = 0;
                break;
            case Revisions::Fixed:
                frame.revision = 1;
                break;
            case Revisions::TickEverySixthFrame:
                frame.revision = 1 + frameCount / 6;
                break;
        }
        paintCanvasFrame(painter, cache, frame);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        seconds += 1.0 / 60;
        ++frameCount;
    }
    state.counters["budget_ms"] = 1.5;
}

// A frame that draws a new state in full (the first frame after a tick or an edit).
void BM_CanvasFrame60Parts2Oleds(benchmark::State& state) {
    runFrames(state, Revisions::EveryFrame);
}
// The same with a state that changed since the last frame: new pictures on both displays,
// seven LEDs switched on or off.
void BM_CanvasFrame60Parts2OledsNewStateChanged(benchmark::State& state) {
    runFrames(state, Revisions::EveryFrameStateChanges);
}
// A frame between two ticks: only the current dots move.
void BM_CanvasFrame60Parts2OledsBetweenTicks(benchmark::State& state) {
    runFrames(state, Revisions::Fixed);
}
// The mix the idle window draws while dots move: one new state every six frames, each tick
// changing the displays and the LEDs.
void BM_CanvasFrame60Parts2OledsAt60fpsTicking10Hz(benchmark::State& state) {
    runFrames(state, Revisions::TickEverySixthFrame);
}
// The same at 200 % (a quarter of the canvas in view) and at 50 % (all of it and more).
void BM_CanvasFrame60Parts2OledsZoomed(benchmark::State& state) {
    runFrames(state, state.range(1) ? Revisions::TickEverySixthFrame : Revisions::EveryFrame,
              static_cast<double>(state.range(0)) / 100);
}
BENCHMARK(BM_CanvasFrame60Parts2OledsZoomed)
    ->ArgNames({"zoom_percent", "ticking"})
    ->ArgsProduct({{200, 50}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// One pointer move of a rubber band over 1,000 parts in the real view and the frame it
// draws: the selection is worked out again, published, and the view repainted.
void BM_RubberBandOver1000Parts(benchmark::State& state) {
    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store(kv, clock, clock);
    HistoryStore history;
    store.initProjects();
    std::vector<Component> parts;
    for (int i = 0; i < 1000; ++i)
        parts.push_back(createComponent("r" + std::to_string(i), i % 3 ? "resistor" : "led",
                                        40 + 120 * (i % 40), 40 + 80 * (i / 40)));
    store.importCircuit(parts, {});
    CanvasView view(store, history, clock);
    view.resize(1280, 800);
    view.open();
    view.zoomToFit();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view.mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    // From a spot left of every part, so the press lands on empty canvas.
    const QPointF start = view.toWidget(QPointF(-20, -20));
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        const double t = (step++ % 200) / 200.0;
        send(QEvent::MouseMove, start + QPointF(1200, 760) * t + QPointF(5, 5), Qt::LeftButton);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    send(QEvent::MouseButtonRelease, start, Qt::NoButton);
    state.counters["budget_ms"] = 4;
}
BENCHMARK(BM_RubberBandOver1000Parts)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_CanvasFrame60Parts2Oleds)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CanvasFrame60Parts2OledsNewStateChanged)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CanvasFrame60Parts2OledsBetweenTicks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CanvasFrame60Parts2OledsAt60fpsTicking10Hz)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace voltaro

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the plot benchmarks need widgets
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
