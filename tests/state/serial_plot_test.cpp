#include "state/serial_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "model/parts/component_factory.h"
#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"

namespace voltaro {
namespace {

TEST(SplitSerialLine, TokensNumbersAndNames) {
    struct Case {
        std::string line;
        std::vector<SerialValue> values;
    };
    const std::vector<Case> cases = {
        {"1 2 3", {{"value 1", 1}, {"value 2", 2}, {"value 3", 3}}},
        {"1\t2,3", {{"value 1", 1}, {"value 2", 2}, {"value 3", 3}}},
        {"  4 ,, 5\r\n", {{"value 1", 4}, {"value 2", 5}}},
        {"a:1 b:2", {{"a", 1}, {"b", 2}}},
        {"a:1,b:2", {{"a", 1}, {"b", 2}}},
        {"temp: 21.5, hum: 40", {{"temp", 21.5}, {"hum", 40}}},
        {"-3 +4 -0.25 1e3 2.5E-2 .5 7.",
         {{"value 1", -3},
          {"value 2", 4},
          {"value 3", -0.25},
          {"value 4", 1000},
          {"value 5", 0.025},
          {"value 6", 0.5},
          {"value 7", 7}}},
        // Words between numbers are skipped, but the numbers keep their place in the line.
        {"x 1 y a:2 3", {{"value 1", 1}, {"a", 2}, {"value 3", 3}}},
        {"a:1:2", {{"a:1", 2}}},
        {":5", {{"value 1", 5}}},
        // Nothing that only looks like a number.
        {"hello world", {}},
        {"", {}},
        {"nan inf -inf 0x10 1e999 1,5e 3.3V a:b - + -- .e1", {{"value 1", 1}}},
        {"[sim] delay() inside a helper function does not pause", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitSerialLine(c.line), c.values) << c.line;
}

TEST(SerialPlotData, SeriesKeepTheirOrderAndTheirLastPoints) {
    SerialPlotData plot;
    EXPECT_FALSE(plot.addLine(0, "starting"));
    for (int k = 0; k < 600; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "a:%d b:%d", k, -k);
        ASSERT_TRUE(plot.addLine(k * 50.0, line));
    }
    plot.addLine(30000, "c:1 a:7");
    ASSERT_EQ(plot.series().size(), 3u);
    EXPECT_EQ(plot.series()[0].name, "a");
    EXPECT_EQ(plot.series()[1].name, "b");
    EXPECT_EQ(plot.series()[2].name, "c");
    const auto& a = plot.series()[0].points;
    ASSERT_EQ(a.size(), SERIAL_PLOT_POINTS);
    EXPECT_EQ(a.back().value, 7);
    EXPECT_EQ(a.back().tMs, 30000);
    EXPECT_EQ(a.front().value, 101) << "the oldest points go first";
    EXPECT_EQ(plot.series()[0].dropped, 101u);
    EXPECT_EQ(plot.series()[1].points.front().value, -100);

    // Every line naming a new series: the count stops at the bound, known names still plot.
    SerialPlotData flood;
    for (int k = 0; k < 100; ++k)
        flood.addLine(k, "s" + std::to_string(k) + ":1 s0:" + std::to_string(k));
    EXPECT_EQ(flood.series().size(), SERIAL_PLOT_MAX_SERIES);
    EXPECT_EQ(flood.series()[0].points.back().value, 99);
}

TEST(SerialPlotData, CsvHasOneColumnPerSeriesAndEmptyCellsWhereALineLackedOne) {
    SerialPlotData plot;
    plot.addLine(0, "a:1 b:2");
    plot.addLine(50, "a:1.5");
    plot.addLine(50, "not numbers");
    plot.addLine(100, "b:-2e-7 =cmd:3 \"q\":4");
    EXPECT_EQ(plot.toCsv(),
              "t_ms,a,b,'=cmd,\"\"\"q\"\"\"\r\n"
              "0,1,2,,\r\n"
              "50,1.5,,,\r\n"
              "100,,-2e-7,3,4\r\n");
    plot.clear();
    EXPECT_EQ(plot.toCsv(), "t_ms\r\n");
}

// The plotter reads a board's serial history through the store: lines that look the same on
// every tick are still told apart by the store's count.
TEST(SerialPlotData, FollowsABoardThroughTheStore) {
    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store(kv, clock, clock);
    store.initProjects();
    Component board = createComponent("u1", "esp32", 200, 200);
    board.properties["code"] =
        "void setup() {}\nvoid loop() { Serial.println(\"a:1 b:2\"); Serial.println(\"a:3\"); }";
    store.importCircuit({board}, {});
    const std::string id = store.state().components->front().id;

    SerialPlotData plot;
    auto tick = [&](double t) {
        store.tickSimulation(t);
        const CircuitState& state = store.state();
        auto lines = state.esp32Serial.find(id);
        auto count = state.esp32SerialCount.find(id);
        return plot.follow(
            t, lines == state.esp32Serial.end() ? std::vector<std::string>{} : lines->second,
            count == state.esp32SerialCount.end() ? 0 : count->second);
    };
    EXPECT_EQ(tick(0), 0u) << "the first look only takes the place";
    for (int t = 50; t <= 10000; t += 50) tick(t);  // the kept list fills up to 200 lines
    EXPECT_EQ(store.state().esp32Serial.at(id).size(), SERIAL_HISTORY_LINES);
    EXPECT_EQ(tick(10050), 2u);
    ASSERT_EQ(plot.series().size(), 2u);
    // Loop runs from the second tick: two lines per tick from 50 ms to 10050 ms.
    EXPECT_EQ(plot.series()[0].points.size(), 402u);
    EXPECT_EQ(plot.series()[1].points.size(), 201u);
    EXPECT_EQ(plot.series()[0].points.back().value, 3);
    EXPECT_EQ(plot.series()[1].points.back().tMs, 10050);

    // A reload of the circuit starts the count again; the plot picks up from there.
    store.switchCircuit(store.addCircuit("Other"));
    store.switchCircuit(store.state().projects->front().circuits.front().id);
    EXPECT_EQ(tick(10100), 0u);
    EXPECT_EQ(tick(10150), 2u);
}

}  // namespace
}  // namespace voltaro
