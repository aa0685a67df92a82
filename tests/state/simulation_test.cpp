#include "state/simulation.h"

#include <gtest/gtest.h>

#include "../analysis/circuit_builder.h"
#include "analysis/solver.h"
#include "model/parts/catalog.h"
#include "runtime/oled_framebuffer.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;

// Ticks one circuit with its own runtimes.
struct Loop {
    SimulationRuntimes runtimes;
    SerialLineMap serial;

    CircuitTickResult tick(const CircuitBuilder& builder, double nowMs,
                           const std::string& circuitId = "c1") {
        Circuit circuit = builder.build();
        CircuitTickResult result =
            runtimes.simulateCircuit(circuitId, circuit.components, circuit.wires, nowMs);
        serial = mergeSerial(serial, result.esp32Serial);
        return result;
    }
};

PropertyRecord sketch(const std::string& code) {
    return {{"code", code}};
}

TEST(SimulateCircuit, BlinkSketchSwitchesTheLedOnTime) {
    CircuitBuilder b;
    b.add("u1", "esp32", sketch(DEFAULT_SKETCH));
    b.add("r1", "resistor", {{"resistance", 220}});
    b.add("l1", "led", {{"color", "red"}});
    b.wire("u1", "D13", "r1", "0").wire("r1", "1", "l1", "0").wire("l1", "1", "u1", "GND");

    // Red LED: 1.8 V forward drop behind 10 ohms, in series with 220 ohms, from 3.3 V.
    const double onAmps = (3.3 - 1.8) / 230;
    for (int period : {50, 100, 200}) {  // the fast, normal and slow tick periods
        Loop loop;
        CircuitTickResult first = loop.tick(b, 0);
        // Setup alone runs on the first tick: nothing is driven, so nothing carries current,
        // which is no error.
        EXPECT_TRUE(first.solveResult->converged);
        EXPECT_EQ(first.solveResult->branchCurrents.at("l1"), 0.0);
        EXPECT_TRUE(loop.runtimes.lastPinDriveVolts("c1").at("u1").empty());
        for (int t = period; t <= 4500; t += period) {
            CircuitTickResult result = loop.tick(b, t);
            ASSERT_TRUE(result.solveResult->converged) << "period " << period << " t=" << t;
            // Loop starts on the second tick: high for 1000 ms, then low until the tick after
            // the second delay has run out, so one blink takes 2000 ms plus one period.
            const bool lit = (t - period) % (2000 + period) < 1000;
            EXPECT_NEAR(result.solveResult->branchCurrents.at("l1"), lit ? onAmps : 0, 1e-9)
                << "period " << period << " t=" << t;
            EXPECT_EQ(result.esp32Errors.at("u1"), std::nullopt);
            EXPECT_TRUE(result.oledFramebuffers.empty());
            EXPECT_TRUE(result.rgbActivity.empty());
            // The on-board LED follows D13.
            EXPECT_EQ(result.esp32LedLevels.at("u1"), lit ? 1.0 : 0.0)
                << "period " << period << " t=" << t;
            auto drives = loop.runtimes.lastPinDriveVolts("c1");
            ASSERT_EQ(drives.at("u1").size(), 1u);
            EXPECT_EQ(drives.at("u1")[0], (std::pair<std::string, double>{"D13", lit ? 3.3 : 0}))
                << "period " << period << " t=" << t;
        }
    }
}

TEST(SimulateCircuit, BoardsReadLastConvergedVoltagesAgainstTheirGround) {
    const std::string code =
        "void setup() { Serial.println(analogRead(D5)); }\n"
        "void loop() { Serial.println(analogRead(D5)); }";
    CircuitBuilder good;
    good.add("b0", "battery", {{"voltage", 2}});  // its negative end is the reference node
    good.add("b1", "battery", {{"voltage", 1.65}});
    good.add("u1", "esp32", sketch(code));
    good.wire("b0", "1", "u1", "GND").wire("b1", "0", "u1", "GND").wire("b1", "1", "u1", "D5");

    CircuitBuilder failing = good;
    failing.add("b2", "battery");
    failing.wire("b2", "0", "b2", "1");

    Loop loop;
    auto first = loop.tick(good, 0);
    ASSERT_TRUE(first.solveResult->converged);
    EXPECT_EQ(first.esp32Serial.at("u1"), std::vector<std::string>{"0"});  // nothing read yet
    const NodeVoltageMap remembered = *loop.runtimes.lastVoltages("c1");

    auto second = loop.tick(failing, 100);
    ASSERT_FALSE(second.solveResult->converged);
    // D5 sits 1.65 V above the board's GND, which is itself 2 V above the reference.
    EXPECT_EQ(second.esp32Serial.at("u1"), std::vector<std::string>{"512"});
    EXPECT_EQ(*loop.runtimes.lastVoltages("c1"), remembered);

    auto third = loop.tick(failing, 200);
    EXPECT_EQ(third.esp32Serial.at("u1"), std::vector<std::string>{"512"});
}

TEST(SimulateCircuit, APulledUpButtonReadsHighOpenAndLowClosed) {
    // The sketch copies the button's pin onto D13; the button closes D5 to GND.
    const std::string code =
        "void setup() { pinMode(D5, MODE); pinMode(D13, OUTPUT); }\n"
        "void loop() { digitalWrite(D13, digitalRead(D5)); delay(50); }\n";
    struct Case {
        const char* mode;
        bool closed;
        double d13;
    };
    for (const Case& c : std::vector<Case>{{"INPUT_PULLUP", false, 3.3},
                                           {"INPUT_PULLUP", true, 0},
                                           {"INPUT", false, 0},
                                           {"INPUT", true, 0}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.closed ? " closed" : " open"));
        std::string text = code;
        text.replace(text.find("MODE"), 4, c.mode);
        CircuitBuilder b;
        b.add("u1", "esp32", sketch(text));
        b.add("sw", "pushbutton", {{"closed", c.closed}});
        b.wire("u1", "D5", "sw", "0").wire("sw", "1", "u1", "GND");
        Loop loop;
        for (int t = 0; t <= 300; t += 100) {
            CircuitTickResult result = loop.tick(b, t);
            ASSERT_TRUE(result.solveResult->converged) << t;
        }
        const auto drives = loop.runtimes.lastPinDriveVolts("c1").at("u1");
        ASSERT_EQ(drives.size(), 1u);
        EXPECT_EQ(drives[0], (std::pair<std::string, double>{"D13", c.d13}));
    }

    // The pull-up is 45 kilohms to 3.3 V: through a 45-kilohm resistor to GND the pin sits
    // at half that, and it reads as HIGH.
    CircuitBuilder divider;
    divider.add(
        "u1", "esp32",
        sketch("void setup() { pinMode(D5, INPUT_PULLUP); }\nvoid loop() { delay(50); }\n"));
    divider.add("r", "resistor", {{"resistance", 45000}});
    divider.wire("u1", "D5", "r", "0").wire("r", "1", "u1", "GND");
    Loop loop;
    CircuitTickResult result = loop.tick(divider, 0);
    ASSERT_TRUE(result.solveResult->converged);
    EXPECT_NEAR(result.solveResult->branchCurrents.at("r"), 3.3 / 90000, 1e-15);
}

TEST(SimulateCircuit, EchoWidthFollowsTheSensorOnTheBoardPin) {
    const std::string code = "void setup() { Serial.println(pulseIn(D5, HIGH)); }";
    struct Case {
        std::string name;
        std::vector<std::optional<double>> distances;  // one sensor each, ECHO on D5
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"one sensor", {100}, "5800"},
        {"distance missing", {std::nullopt}, "0"},
        {"later sensor wins", {100, 3}, "174"},
    };
    for (const Case& c : cases) {
        CircuitBuilder b;
        b.add("u1", "esp32", sketch(code));
        for (std::size_t i = 0; i < c.distances.size(); ++i) {
            std::string id = "s" + std::to_string(i);
            b.add(id, "ultrasonic");
            if (c.distances[i]) {
                b.components().back().properties["distance"] = *c.distances[i];
            } else {
                b.components().back().properties.erase("distance");
            }
            b.wire(id, "ECHO", "u1", "D5").wire(id, "TRIG", "u1", "D6");
        }
        Loop loop;
        EXPECT_EQ(loop.tick(b, 0).esp32Serial.at("u1"), std::vector<std::string>{c.expected})
            << c.name;
    }

    // Of two board pins on the ECHO node only the first in pin order gets the pulse.
    CircuitBuilder twoPins;
    twoPins.add("u1", "esp32", sketch(code));
    twoPins.add("s0", "ultrasonic", {{"distance", 100}});
    twoPins.wire("s0", "ECHO", "u1", "D5").wire("u1", "D4", "u1", "D5");
    Loop shared;
    EXPECT_EQ(shared.tick(twoPins, 0).esp32Serial.at("u1"), std::vector<std::string>{"0"});

    // A sensor whose ECHO is on no board pin gives no pulse at all.
    CircuitBuilder loose;
    loose.add("u1", "esp32", sketch(code));
    loose.add("s0", "ultrasonic", {{"distance", 100}});
    loose.wire("s0", "TRIG", "u1", "D5");
    Loop loop;
    EXPECT_EQ(loop.tick(loose, 0).esp32Serial.at("u1"), std::vector<std::string>{"0"});
}

// Each board lights one pixel at (n, n) and commits it.
std::string pixelSketch(int n) {
    std::string p = std::to_string(n);
    return "void setup() { display.begin(); display.drawPixel(" + p + ", " + p +
           ", SSD1306_WHITE); display.display(); }\nvoid loop() { delay(1000); }";
}

TEST(SimulateCircuit, OledShowsTheFrameOfTheBoardOnItsBus) {
    CircuitBuilder b;
    b.add("u1", "esp32", sketch(pixelSketch(1)));
    b.add("o1", "oled96");
    b.add("o2", "oled96");
    b.add("o3", "oled96");
    b.wire("o1", "SCL", "u1", "SCL").wire("o1", "SDA", "u1", "SDA");
    b.wire("o2", "SCL", "u1", "SCL").wire("o2", "SDA", "u1", "SDA");
    b.wire("o3", "SCL", "u1", "SDA").wire("o3", "SDA", "u1", "SCL");  // crossed
    Loop loop;
    auto result = loop.tick(b, 0);
    ASSERT_EQ(result.oledFramebuffers.size(), 1u);  // first of two on the bus; crossed shows none
    const OledFramebufferRef& frame = result.oledFramebuffers.at("o1");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->pixel(1, 1));
    EXPECT_FALSE(frame->pixel(2, 2));
    // An unchanged picture is the same shared framebuffer on the next tick.
    EXPECT_EQ(loop.tick(b, 100).oledFramebuffers.at("o1"), frame);

    // Crossed lines alone still show nothing.
    CircuitBuilder crossed;
    crossed.add("u1", "esp32", sketch(pixelSketch(1)));
    crossed.add("o3", "oled96");
    crossed.wire("o3", "SCL", "u1", "SDA").wire("o3", "SDA", "u1", "SCL");
    Loop crossedLoop;
    EXPECT_TRUE(crossedLoop.tick(crossed, 0).oledFramebuffers.empty());

    // Two boards on the same display: the later one's frame wins.
    CircuitBuilder two = b;
    two.add("u2", "esp32", sketch(pixelSketch(2)));
    two.wire("u2", "SCL", "u1", "SCL").wire("u2", "SDA", "u1", "SDA");
    Loop other;
    auto shared = other.tick(two, 0);
    ASSERT_EQ(shared.oledFramebuffers.size(), 1u);
    EXPECT_TRUE(shared.oledFramebuffers.at("o1")->pixel(2, 2));
    EXPECT_FALSE(shared.oledFramebuffers.at("o1")->pixel(1, 1));
}

TEST(SimulateCircuit, RgbLevelsFollowChannelVoltages) {
    CircuitBuilder b;
    b.add("u1", "esp32",
          sketch("void setup() { digitalWrite(D2, HIGH); analogWrite(D3, 127.5); }\n"
                 "void loop() { delay(1000); }"));
    b.add("b1", "battery", {{"voltage", 5}});
    b.add("x1", "rgbled");
    b.add("x2", "rgbled");
    b.wire("b1", "0", "u1", "GND");
    b.wire("x1", "GND", "u1", "GND").wire("x1", "R", "u1", "D2").wire("x1", "G", "u1", "D3");
    b.wire("x1", "B", "b1", "1");                                 // 5 V: full
    b.wire("x2", "GND", "b1", "1").wire("x2", "R", "u1", "GND");  // below its GND
    Loop loop;
    auto result = loop.tick(b, 0);
    ASSERT_TRUE(result.solveResult->converged);
    ASSERT_EQ(result.rgbActivity.size(), 2u);
    const RgbLevel& x1 = result.rgbActivity.at("x1");
    EXPECT_NEAR(x1.r, 1, 1e-9);
    EXPECT_NEAR(x1.g, 0.5, 1e-9);
    EXPECT_EQ(x1.b, 1);
    EXPECT_EQ(result.rgbActivity.at("x2"), (RgbLevel{0, 0, 0}));  // G and B unconnected

    // A failed solve has no voltages, so every channel is dark.
    CircuitBuilder failing = b;
    failing.wire("b1", "0", "b1", "1");
    auto dark = loop.tick(failing, 100);
    ASSERT_FALSE(dark.solveResult->converged);
    EXPECT_EQ(dark.rgbActivity.at("x1"), (RgbLevel{0, 0, 0}));
}

TEST(SimulateCircuit, ABuzzerOnATonePinCarriesItsFrequencyWhileItSounds) {
    CircuitBuilder b;
    b.add("u1", "esp32",
          sketch("void setup() { analogWrite(13, 64); }\n"
                 "void loop() { tone(D5, 440); delay(300); noTone(D5); delay(300); }"));
    b.add("z1", "buzzer");  // D5 to GND: sounds
    b.add("z2", "buzzer");  // on D5 with its other end open: silent
    b.add("z3", "buzzer");  // on D6, which plays nothing
    b.wire("u1", "D5", "z1", "0").wire("z1", "1", "u1", "GND");
    b.wire("u1", "D5", "z2", "1");
    b.wire("u1", "D6", "z3", "0").wire("z3", "1", "u1", "GND");

    Loop loop;
    CircuitTickResult first = loop.tick(b, 0);
    EXPECT_TRUE(first.buzzerTones.empty());
    EXPECT_NEAR(first.esp32LedLevels.at("u1"), 64.0 / 255, 1e-9);  // a dimmed "L"
    CircuitTickResult sounding = loop.tick(b, 100);
    EXPECT_EQ(sounding.buzzerTones, (PartNumberMap{{"z1", 440}}));
    CircuitTickResult quiet = loop.tick(b, 450);
    EXPECT_TRUE(quiet.buzzerTones.empty());
}

TEST(SimulateCircuit, CircuitWithoutBoardStillSolvesEveryTick) {
    CircuitBuilder b;
    b.add("b1", "battery", {{"voltage", 5}});
    b.add("r1", "resistor", {{"resistance", 1000}});
    b.add("x1", "rgbled");
    b.wire("b1", "1", "r1", "0").wire("r1", "1", "b1", "0");
    b.wire("x1", "R", "b1", "1").wire("x1", "GND", "b1", "0");
    Loop loop;
    for (int t = 0; t < 300; t += 100) {
        auto result = loop.tick(b, t);
        ASSERT_TRUE(result.solveResult->converged);
        EXPECT_NEAR(result.solveResult->branchCurrents.at("r1"), 0.005, 1e-12);
        EXPECT_TRUE(result.rgbActivity.empty());
        EXPECT_TRUE(result.oledFramebuffers.empty());
        EXPECT_TRUE(result.esp32Errors.empty());
        EXPECT_TRUE(result.esp32Serial.empty());
        ASSERT_NE(loop.runtimes.lastVoltages("c1"), nullptr);
        EXPECT_EQ(*loop.runtimes.lastVoltages("c1"), result.solveResult->nodeVoltages);
    }
}

// Ticks on lists that stay the same reuse what was compiled from them; any new list, of parts
// or of wires alone, and a list that comes back, must give what a fresh compile gives.
TEST(SimulateCircuit, TicksOnKeptListsSolveAsTicksOnFreshCopies) {
    CircuitBuilder b;
    b.add("u1", "esp32", sketch(DEFAULT_SKETCH));
    b.add("r1", "resistor", {{"resistance", 220}});
    b.add("l1", "led", {{"color", "red"}});
    b.wire("u1", "D13", "r1", "0").wire("r1", "1", "l1", "0");
    const Circuit open = b.build();  // the LED's return wire not yet drawn
    b.wire("l1", "1", "u1", "GND");
    const Circuit lit = b.build();
    b.add("b1", "battery", {{"voltage", 9}});
    b.wire("b1", "1", "r1", "1").wire("b1", "0", "u1", "GND");
    const Circuit powered = b.build();
    const Circuit wiresOnly{lit.components, open.wires};
    const Circuit partsOnly{powered.components, lit.wires};
    const Circuit* sequence[] = {&lit,     &lit,     &lit,  &wiresOnly, &wiresOnly,
                                 &lit,     &lit,     &open, &partsOnly, &partsOnly,
                                 &powered, &powered, &lit,  &lit,       &lit};
    SimulationRuntimes kept, fresh;
    double t = 0;
    for (const Circuit* circuit : sequence) {
        const Circuit copy{makeComponentList(*circuit->components), makeWireList(*circuit->wires)};
        const auto mine = kept.simulateCircuit("c1", circuit->components, circuit->wires, t);
        const auto theirs = fresh.simulateCircuit("c1", copy.components, copy.wires, t);
        ASSERT_EQ(*mine.solveResult, *theirs.solveResult) << "t=" << t;
        EXPECT_EQ(mine.esp32Serial, theirs.esp32Serial) << "t=" << t;
        EXPECT_EQ(mine.esp32Errors, theirs.esp32Errors) << "t=" << t;
        EXPECT_EQ(kept.lastPinDriveVolts("c1"), fresh.lastPinDriveVolts("c1")) << "t=" << t;
        t += 400;
    }
    // The boardless path keeps its compile the same way.
    auto withoutBoard = [](const Circuit& circuit) {
        std::vector<Component> parts;
        for (const Component& c : *circuit.components) {
            if (c.type != "esp32") parts.push_back(c);
        }
        return Circuit{makeComponentList(std::move(parts)), circuit.wires};
    };
    const Circuit battery = withoutBoard(powered);
    const Circuit unpowered = withoutBoard(lit);
    for (const Circuit* circuit : {&battery, &battery, &unpowered, &unpowered, &battery}) {
        const auto mine = kept.simulateCircuit("c2", circuit->components, circuit->wires, t);
        EXPECT_EQ(*mine.solveResult, solveCircuit(*circuit));
    }
}

TEST(SimulateCircuit, SerialHistoryKeepsTheLastTwoHundredLines) {
    CircuitBuilder b;
    b.add("u1", "esp32",
          sketch("int n = 0;\nvoid loop() { for (int i = 0; i < 50; i++) { Serial.println(n); "
                 "n++; } }"));
    Loop loop;
    for (int t = 0; t <= 500; t += 100) loop.tick(b, t);  // setup, then 5 runs of loop
    const auto& lines = loop.serial.at("u1");
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines.front(), "50");
    EXPECT_EQ(lines.back(), "249");
}

TEST(MergeSerial, AppendsCutsAndKeepsAbsentBoards) {
    auto numbered = [](int from, int to) {
        std::vector<std::string> lines;
        for (int i = from; i < to; ++i) lines.push_back(std::to_string(i));
        return lines;
    };
    const SerialLineMap old{{"a", numbered(0, 150)}, {"gone", {"last words"}}};
    const SerialLineMap merged = mergeSerial(old, {{"a", numbered(150, 250)}, {"b", {"hi"}}});
    EXPECT_EQ(merged.at("a"), numbered(50, 250));
    EXPECT_EQ(merged.at("b"), std::vector<std::string>{"hi"});
    EXPECT_EQ(merged.at("gone"), std::vector<std::string>{"last words"});
    EXPECT_EQ(old.at("a").size(), 150u);  // the old map is left alone
    EXPECT_EQ(mergeSerial(old, {{"a", {}}}), old);
    EXPECT_EQ(mergeSerial({}, {{"big", numbered(0, 300)}}).at("big"), numbered(100, 300));
}

TEST(SimulateCircuit, RuntimesLiveWithTheirBoardAndCircuit) {
    // A fresh runtime says "start"; a running one counts its runs of loop.
    const std::string code =
        "int n = 0;\nvoid setup() { Serial.println(\"start\"); }\n"
        "void loop() { Serial.println(n); n++; }";
    const std::vector<std::string> fresh{"start"};
    CircuitBuilder b;
    b.add("u1", "esp32", sketch(code));
    Loop loop;
    auto lines = [&](const CircuitBuilder& circuit, double t, const std::string& id) {
        return loop.tick(circuit, t, id).esp32Serial.at("u1");
    };
    EXPECT_EQ(lines(b, 0, "c1"), fresh);
    EXPECT_EQ(lines(b, 100, "c2"), fresh);  // same board id, another circuit: its own runtime
    EXPECT_EQ(lines(b, 200, "c1"), std::vector<std::string>{"0"});
    EXPECT_TRUE(loop.runtimes.hasRuntimes("c2"));

    loop.runtimes.dropRuntimes("c1");
    EXPECT_FALSE(loop.runtimes.hasRuntimes("c1"));
    EXPECT_EQ(loop.runtimes.lastVoltages("c1"), nullptr);
    EXPECT_EQ(lines(b, 300, "c1"), fresh);
    EXPECT_EQ(lines(b, 400, "c2"), std::vector<std::string>{"0"});

    // Removing the board discards its runtime; putting it back starts afresh.
    EXPECT_TRUE(loop.tick(CircuitBuilder{}, 500, "c2").esp32Serial.empty());
    EXPECT_TRUE(loop.runtimes.lastPinDriveVolts("c2").empty());
    EXPECT_EQ(lines(b, 600, "c2"), fresh);
    EXPECT_EQ(lines(b, 700, "c2"), std::vector<std::string>{"0"});

    // Also while another board stays in the circuit.
    CircuitBuilder other;
    other.add("u2", "esp32", sketch(code));
    EXPECT_EQ(loop.tick(other, 710, "c2").esp32Serial.count("u1"), 0u);
    EXPECT_EQ(lines(b, 720, "c2"), fresh);
    EXPECT_EQ(lines(b, 730, "c2"), std::vector<std::string>{"0"});

    // A change of sketch text restarts the sketch.
    CircuitBuilder edited;
    edited.add("u1", "esp32", sketch(code + "\n"));
    EXPECT_EQ(lines(edited, 800, "c2"), fresh);
    EXPECT_EQ(lines(edited, 900, "c2"), std::vector<std::string>{"0"});
}

TEST(SimulateCircuit, SketchErrorsAreReportedPerBoard) {
    CircuitBuilder b;
    b.add("u1", "esp32", sketch("void loop() { int x = ; }"));
    b.add("u2", "esp32");
    b.components().back().properties.erase("code");
    Loop loop;
    auto result = loop.tick(b, 0);
    ASSERT_TRUE(result.esp32Errors.at("u1").has_value());
    EXPECT_EQ(result.esp32Errors.at("u1")->rfind("Line 1", 0), 0u) << *result.esp32Errors.at("u1");
    EXPECT_EQ(result.esp32Errors.at("u2"), std::nullopt);  // missing code runs as empty text
}

TEST(TickPeriod, BySimSpeed) {
    EXPECT_EQ(tickPeriodMs("slow"), 200);
    EXPECT_EQ(tickPeriodMs("normal"), 100);
    EXPECT_EQ(tickPeriodMs("fast"), 50);
    EXPECT_EQ(tickPeriodMs("warp"), 100);
}

}  // namespace
}  // namespace voltaro
