// One canvas frame of a 60-part circuit with two driven OLED displays, painted offscreen into
// a QImage through the QPainter surface, as the canvas view paints it every display frame.
// Budget: 4 ms per frame (see the median of the repetitions).

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/catalog.h"
#include "model/component_factory.h"
#include "runtime/oled_framebuffer.h"
#include "ui/canvas/canvas_frame.h"
#include "ui/canvas/qpainter_surface.h"

namespace voltaro {
namespace {

struct BenchCircuit {
    std::vector<Component> components;
    std::vector<Wire> wires;
    SolveResult result;
    OledFramebufferMap oleds;
    RgbActivityMap rgb;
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
    return c;
}

void BM_CanvasFrame60Parts2Oleds(benchmark::State& state) {
    const BenchCircuit circuit = makeCircuit();
    QImage image(CANVAS_WIDTH, CANVAS_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    SurfaceCache cache;  // the view keeps one across frames
    double seconds = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        CanvasFrame frame;
        frame.components = &circuit.components;
        frame.wires = &circuit.wires;
        frame.selectedId = "p5";
        frame.solveResult = &circuit.result;
        frame.oledFramebuffers = &circuit.oleds;
        frame.rgbActivity = &circuit.rgb;
        frame.seconds = seconds;
        paintCanvasFrame(painter, cache, frame);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        seconds += 1.0 / 60;
    }
    state.counters["budget_ms"] = 4;
}
BENCHMARK(BM_CanvasFrame60Parts2Oleds)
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
