// The board runtime's tick and the OLED primitives, including the clipped far-off-screen
// shapes that a hostile sketch can ask for in a loop.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/board_runtime.h"
#include "runtime/oled_framebuffer.h"

namespace {

using namespace voltaro;

const char* const BLINK =
    "void setup() {\n  pinMode(D13, OUTPUT);\n}\n\nvoid loop() {\n  digitalWrite(D13, HIGH);\n"
    "  delay(1000);\n  digitalWrite(D13, LOW);\n  delay(1000);\n}\n";

// A frame of a typical display sketch every tick.
const char* const DISPLAY_FRAME =
    "int n = 0;\n"
    "void loop() {\n"
    "  display.clearDisplay();\n"
    "  display.setCursor(0, 0);\n"
    "  display.print(\"Count: \");\n"
    "  display.println(n);\n"
    "  display.drawRect(0, 16, 128, 48, SSD1306_WHITE);\n"
    "  display.fillRect(4, 20, n % 120, 8, SSD1306_WHITE);\n"
    "  display.drawCircle(64, 44, 12, SSD1306_WHITE);\n"
    "  display.drawLine(0, 63, 127, 16, SSD1306_WHITE);\n"
    "  display.display();\n"
    "  Serial.println(n);\n"
    "  n++;\n"
    "}\n";

void tickEvery100Ms(benchmark::State& state, const char* code) {
    BoardRuntime board(code);
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(board.tick(t, {}));
        t += 100;
    }
}

void BM_TickDefaultSketch(benchmark::State& state) {
    tickEvery100Ms(state, BLINK);
}
void BM_TickDisplayFrame(benchmark::State& state) {
    tickEvery100Ms(state, DISPLAY_FRAME);
}

// One slice of setup on a fresh board: its compile is tiny next to the slice.
void setupSlice(benchmark::State& state, const std::string& code) {
    for (auto _ : state) {
        BoardRuntime board(code);
        BoardTickResult result = board.tick(0, {});
        benchmark::DoNotOptimize(result);
    }
}

// Building a text at its end is amortised; at its front every step copies the whole text,
// so 100000 steps stop at the slice's text work bound instead of running for seconds.
void BM_AppendLoop100000(benchmark::State& state) {
    setupSlice(state,
               "void setup() { String s = \"\"; for (long i = 0; i < 100000; i++) {"
               " s += \"abc\"; } }");
}
void BM_PrependLoop100000(benchmark::State& state) {
    setupSlice(state,
               "void setup() { String s = \"\"; for (long i = 0; i < 100000; i++) {"
               " s = \"abc\" + s; } }");
}
// Only the last display() of a slice can be seen.
void BM_Display200000(benchmark::State& state) {
    setupSlice(state,
               "void setup() { display.print(\"x\"); for (long i = 0; i < 200000; i++) {"
               " display.display(); } }");
}
void BM_DrawAndDisplay200000(benchmark::State& state) {
    setupSlice(state,
               "void setup() { for (long i = 0; i < 200000; i++) {"
               " display.drawPixel(i % 128, i % 64); display.print(i); display.display(); } }");
}

template <typename Draw>
void drawRepeatedly(benchmark::State& state, Draw draw) {
    OledFramebuffer fb = createOledFramebuffer();
    for (auto _ : state) {
        draw(fb);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
}

void BM_CircleOnScreen(benchmark::State& state) {
    drawRepeatedly(state, [](OledFramebuffer& fb) { drawOledCircle(fb, 64, 32, 30, true); });
}
void BM_CircleRadius1e9Crossing(benchmark::State& state) {
    drawRepeatedly(state, [](OledFramebuffer& fb) { drawOledCircle(fb, -1e9, 0, 1e9, true); });
}
void BM_CircleRadius1e300Tangent(benchmark::State& state) {
    drawRepeatedly(state, [](OledFramebuffer& fb) { drawOledCircle(fb, -1e300, 32, 1e300, true); });
}
void BM_CircleRadius1e300Around(benchmark::State& state) {
    drawRepeatedly(state, [](OledFramebuffer& fb) { drawOledCircle(fb, 64, 32, 1e300, true); });
}
void BM_LineOnScreen(benchmark::State& state) {
    drawRepeatedly(state, [](OledFramebuffer& fb) { drawOledLine(fb, 0, 0, 127, 63, true); });
}
void BM_LineSpanning1e300(benchmark::State& state) {
    drawRepeatedly(state, [](OledFramebuffer& fb) {
        drawOledLine(fb, -1e300, -3e299, 1e300, 3e299 + 7, true);
    });
}
void BM_FillScreen(benchmark::State& state) {
    drawRepeatedly(state, [](OledFramebuffer& fb) { fillOledRect(fb, 0, 0, 128, 64, true); });
}
void BM_FillSpanning1e300(benchmark::State& state) {
    drawRepeatedly(
        state, [](OledFramebuffer& fb) { fillOledRect(fb, -1e300, -1e300, 2e300, 2e300, true); });
}

#define BOARD_BENCHMARK(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)

BOARD_BENCHMARK(BM_TickDefaultSketch);
BOARD_BENCHMARK(BM_AppendLoop100000);
BOARD_BENCHMARK(BM_PrependLoop100000);
BOARD_BENCHMARK(BM_Display200000);
BOARD_BENCHMARK(BM_DrawAndDisplay200000);
BOARD_BENCHMARK(BM_TickDisplayFrame);
BOARD_BENCHMARK(BM_CircleOnScreen);
BOARD_BENCHMARK(BM_CircleRadius1e9Crossing);
BOARD_BENCHMARK(BM_CircleRadius1e300Tangent);
BOARD_BENCHMARK(BM_CircleRadius1e300Around);
BOARD_BENCHMARK(BM_LineOnScreen);
BOARD_BENCHMARK(BM_LineSpanning1e300);
BOARD_BENCHMARK(BM_FillScreen);
BOARD_BENCHMARK(BM_FillSpanning1e300);

}  // namespace
