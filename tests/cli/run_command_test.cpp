/*
 * Runs circuits of one project file through the CLI's run command and compares the simulated state
 * with values worked out by hand. With --trace the command prints one JSON object per tick, which
 * a helper collects into a list; without it, only the state after the last tick is printed. Time
 * starts with a tick at 0, so tick k stands for k times the tick length. Sketch errors are part of
 * the output with status 0, while bad arguments give status 2.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "process_runner.h"

namespace voltaro {
namespace {

using nlohmann::json;
using testing::dataFile;
using testing::linesOf;
using testing::runCli;

// Four circuits: "Blink" (active: the default sketch on D13 through a resistor and a red
// LED), "Display" (a sketch drawing on an OLED and dimming an RGB LED), "Counter" (prints a
// count) and "Broken" (a sketch that does not compile).
const std::string PROJECT = dataFile("run_project.json");

// A failed run is recorded without stopping, so callers that index into the list should check its
// size first.
std::vector<json> traceOf(const std::vector<std::string>& args) {
    auto output = runCli(args);
    EXPECT_EQ(output.status, 0) << output.err;
    std::vector<json> ticks;
    for (const std::string& line : linesOf(output.out)) ticks.push_back(json::parse(line));
    return ticks;
}

TEST(RunCommand, TraceFollowsTheBlinkSketchTickByTick) {
    auto ticks = traceOf({"run", PROJECT, "--ms", "2200", "--tick", "100", "--trace"});
    ASSERT_EQ(ticks.size(), 23u);
    // Setup alone on the first tick: no pin is driven yet.
    EXPECT_EQ(ticks[0]["boards"]["u1"]["pinDriveVolts"], json::object());
    // This is 1.5 / 230, about 6.52 mA, which the solver must match to within 1e-9 A.
    const double onAmps = (3.3 - 1.8) / 230;
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        const json& tick = ticks[k];
        // The low phase covers ticks 11 to 21, one tick longer than the high phase. Its delay ends
        // at 2100 ms, and loop starts again only on the tick after that.
        const bool high = k <= 10 || k == 22;  // 100..1000 ms, and again from 2200 ms
        EXPECT_EQ(tick["boards"]["u1"]["pinDriveVolts"], (json{{"D13", high ? 3.3 : 0.0}}))
            << "tick " << k;
        ASSERT_TRUE(tick["solveResult"]["converged"].get<bool>()) << "tick " << k;
        EXPECT_NEAR(tick["solveResult"]["branchCurrents"]["l1"].get<double>(), high ? onAmps : 0,
                    1e-9)
            << "tick " << k;
        EXPECT_EQ(tick["boards"]["u1"]["error"], nullptr);
        EXPECT_EQ(tick["boards"]["u1"]["serial"], json::array());
        EXPECT_EQ(tick["oleds"], json::object());
        EXPECT_EQ(tick["rgb"], json::object());
    }
}

TEST(RunCommand, TickTimesAndDefaults) {
    struct Case {
        std::vector<std::string> options;
        std::size_t ticks;
    };
    // The number of ticks is ms / tick rounded down, plus one for the tick at 0: 250 / 100 gives 2
    // + 1 = 3, and 1 / 0.25 gives 4 + 1 = 5.
    const std::vector<Case> cases = {
        {{}, 11},              // 0, 100, ..., 1000
        {{"--ms", "250"}, 3},  // 0, 100, 200
        {{"--ms", "0"}, 1},    // just the first tick
        {{"--ms", "1", "--tick", "0.25"}, 5},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run", PROJECT, "--trace"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(traceOf(args).size(), c.ticks) << ::testing::PrintToString(c.options);
    }
    // Without --trace one object: the state after the last tick.
    auto output = runCli({"run", PROJECT, "--ms", "1500"});
    ASSERT_EQ(output.status, 0) << output.err;
    ASSERT_EQ(linesOf(output.out).size(), 1u);
    // 1500 ms falls in the low phase. The integer 0 equals a 0.0 in the output, because the JSON
    // library compares numbers by value across integer and floating types.
    EXPECT_EQ(json::parse(output.out)["boards"]["u1"]["pinDriveVolts"], (json{{"D13", 0}}));
}

TEST(RunCommand, ChosenCircuitShowsDisplayRgbAndSerial) {
    auto output = runCli({"run", PROJECT, "--circuit", "c-display", "--ms", "300"});
    ASSERT_EQ(output.status, 0) << output.err;
    const json result = json::parse(output.out);

    ASSERT_TRUE(result["oleds"].contains("o1"));
    const json& pixels = result["oleds"]["o1"]["pixels"];
    ASSERT_EQ(pixels.size(), 64u);
    for (std::size_t y = 0; y < 64; ++y) {
        std::string expected(128, '0');
        // Only column 3 of row 2 is lit. The text drawn at y = 10 leaves its rows at 0, since it
        // is reported apart in the "text" list checked below.
        if (y == 2) expected[3] = '1';
        EXPECT_EQ(pixels[y], expected) << "row " << y;
    }
    EXPECT_EQ(result["oleds"]["o1"]["text"],
              json::parse(R"([{"x":0,"y":10,"size":1,"on":true,"text":"Hi"}])"));

    EXPECT_EQ(result["rgb"], json::parse(R"({"x1":{"r":0.5,"g":0,"b":0}})"));
    // The whole object is compared, so an extra board or pin would fail as well. 1.65 V is half of
    // 3.3 V, in step with the red value of 0.5.
    EXPECT_EQ(
        result["boards"],
        json::parse(R"({"u2":{"serial":["ready"],"pinDriveVolts":{"D2":1.65},"error":null}})"));
}

TEST(RunCommand, OtherCircuitsRunAndReportTheirOwnOutput) {
    // The counter prints at 100, 400, 700 and 1000 ms (each run of loop starts on a new
    // tick after its 200 ms delay).
    auto output = runCli({"run", PROJECT, "--circuit", "Counter"});
    ASSERT_EQ(output.status, 0) << output.err;
    // The default run ends at 1000 ms, and that last tick is the one that prints "3".
    EXPECT_EQ(json::parse(output.out)["boards"]["u3"]["serial"], (json{"0", "1", "2", "3"}));

    output = runCli({"run", PROJECT, "--circuit", "Broken", "--ms", "0"});
    // A sketch that does not compile is a result, not a failed command: the status stays 0 and the
    // board carries the message, already on the first tick.
    ASSERT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(json::parse(output.out)["boards"]["u4"]["error"], "Line 2: unexpected token ';'");
}

TEST(RunCommand, BadArgumentsAndFilesExitWithStatusTwo) {
    // 1e300 with a tick of 1 is made of two finite numbers, yet it must be refused because of the
    // number of ticks it asks for.
    const std::vector<std::vector<std::string>> cases = {
        {"run"},
        {"run", PROJECT, PROJECT},
        {"run", PROJECT, "--tick", "0"},
        {"run", PROJECT, "--tick", "-5"},
        {"run", PROJECT, "--ms", "ten"},
        {"run", PROJECT, "--ms", "inf"},
        {"run", PROJECT, "--ms", "1e300", "--tick", "1"},
        {"run", PROJECT, "--speed", "fast"},
        {"run", PROJECT, "--circuit", "No such circuit"},
        {"run", dataFile("run_missing.json")},
    };
    for (const auto& args : cases) {
        auto output = runCli(args);
        EXPECT_EQ(output.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(output.out.empty()) << output.out;
        EXPECT_FALSE(output.err.empty()) << ::testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace voltaro
