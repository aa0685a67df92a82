/*
 * Drives BoardRuntime from outside: the tests build a board from sketch text, advance it with tick
 * at chosen times, and check the pin drives, serial lines and error a tick returns, or the
 * framebuffer the board hands out. The first tick after a load runs setup and becomes zero for
 * millis; loop starts no earlier than the following tick, so several tests tick once before they
 * look at anything. A run carries on until it pauses, ends or fails, so the expected values depend
 * on the exact tick times. Where setup has no pause, a single tick is enough to judge the whole
 * sketch.
 */
#include "runtime/board_runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace voltaro {
namespace {

// The only writes to D13 are in loop, so a board with this sketch needs two ticks before D13 has a
// voltage: one for setup and one for the first run of loop.
const char* const DEFAULT_SKETCH =
    "void setup() {\n"
    "  pinMode(D13, OUTPUT);\n"
    "}\n"
    "\n"
    "void loop() {\n"
    "  digitalWrite(D13, HIGH);\n"
    "  delay(1000);\n"
    "  digitalWrite(D13, LOW);\n"
    "  delay(1000);\n"
    "}\n";

// An empty result means the pin is not in the drive list at all, which differs from 0.0, a pin
// driven low. Tests rely on that difference, so a missing pin must not be turned into a zero.
std::optional<double> drive(const BoardTickResult& result, const std::string& label) {
    for (const auto& [pin, volts] : result.pinDriveVolts) {
        if (pin == label) return volts;
    }
    return std::nullopt;
}

// Keeps the order of the drive list, so a comparison with an expected vector checks the order of
// the pins as well as their names.
std::vector<std::string> labels(const BoardTickResult& result) {
    std::vector<std::string> out;
    for (const auto& drive : result.pinDriveVolts) out.push_back(drive.first);
    return out;
}

// Serial lines of the first tick of a sketch.
std::vector<std::string> firstTickSerial(const std::string& code, const PinVoltageMap& inputs = {},
                                         const PulseInputMap& pulses = {}) {
    // Only setup, up to its first pause, can contribute lines here, because loop does not start on
    // this tick. The error check is an EXPECT since a fatal ASSERT cannot be used in a function
    // that returns a value.
    BoardRuntime board(code);
    BoardTickResult result = board.tick(0, inputs, pulses);
    EXPECT_EQ(result.error, std::nullopt) << code;
    return result.serialLog;
}

TEST(BoardRuntimeTest, DefaultSketchIsHighForOneSecondAndLowForOnePointOne) {
    // The same pattern whatever the clock's origin.
    for (double origin : {0.0, 123456.0}) {
        // A fresh board for each origin, so that its millis starts from the first tick it is given
        // and not from the previous round.
        BoardRuntime board(DEFAULT_SKETCH);
        std::vector<std::optional<double>> d13;
        for (int t = 0; t <= 4400; t += 100) {
            BoardTickResult result = board.tick(origin + t, {});
            ASSERT_EQ(result.error, std::nullopt);
            d13.push_back(drive(result, "D13"));
        }
        EXPECT_EQ(d13[0], std::nullopt) << "pinMode(OUTPUT) alone drives nothing";
        // Loop starts at 100 ms and drives the pin high; its delay ends at 1100, so indexes 1 to
        // 10 are high. The second delay ends at 2100, but that tick only finishes loop, and the
        // next run starts at 2200. This extra tick makes the low phase eleven samples long, 11 to
        // 21, against ten for the high phase.
        for (int i = 1; i <= 10; ++i) EXPECT_EQ(d13[i], 3.3) << i * 100 << " ms";
        for (int i = 11; i <= 21; ++i) EXPECT_EQ(d13[i], 0.0) << i * 100 << " ms";
        for (int i = 22; i <= 31; ++i) EXPECT_EQ(d13[i], 3.3) << i * 100 << " ms";
        for (int i = 32; i <= 42; ++i) EXPECT_EQ(d13[i], 0.0) << i * 100 << " ms";
        EXPECT_EQ(d13[43], 3.3);
    }
}

TEST(BoardRuntimeTest, PausesLastUntilTheFirstTickAtOrAfterTheWakeTime) {
    // The ticks come every 10 ms, so delay(25) is over at 30, the first tick not before 25. A
    // zero, negative or missing argument still gives up the rest of the tick, which yields 40, 50
    // and 60. The 30000 microseconds are 30 ms and end at 90, where setup finishes; loop then
    // begins at 100.
    BoardRuntime board(
        "void setup() { Serial.println(millis()); delay(25); Serial.println(millis());"
        " delay(0); Serial.println(millis()); delay(-5); Serial.println(millis());"
        " delay(); Serial.println(millis()); delayMicroseconds(30000);"
        " Serial.println(millis()); }\n"
        "void loop() { Serial.println(\"loop\"); }\n");
    std::vector<std::string> lines;
    for (int t = 1000; t <= 1120; t += 10) {
        for (auto& line : board.tick(t, {}).serialLog) {
            // Each line is stored with the tick that delivered it, so the test catches a line that
            // has the right text but arrives on the wrong tick.
            lines.push_back(std::to_string(t - 1000) + ":" + line);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"0:0", "30:30", "40:40", "50:50", "60:60", "90:90",
                                               "100:loop", "110:loop", "120:loop"}));
}

TEST(BoardRuntimeTest, MillisIsFrozenDuringASliceAndRestartsAfterAChange) {
    // Without a pause every tick starts a new run of loop.
    const std::string code =
        "void loop() { long a = millis(); for (int i = 0; i < 1000; i++) {} "
        "Serial.println(a == millis()); Serial.println(millis()); }";
    BoardRuntime board(code);
    board.tick(500, {});  // setup (empty) runs at 500
    // 650 - 500 gives 150: millis counts from the tick that ran setup. The "true" shows that the
    // clock did not move while the thousand iterations ran.
    EXPECT_EQ(board.tick(650, {}).serialLog, (std::vector<std::string>{"true", "150"}));
    board.setCode(code);  // same text: nothing happens
    // Had the identical text caused a reload, this tick would have run the empty setup and printed
    // nothing. Instead, the clock goes on to 700 - 500 = 200.
    EXPECT_EQ(board.tick(700, {}).serialLog, (std::vector<std::string>{"true", "200"}));

    // One added newline is enough to count as a different text, so the sketch is loaded again and
    // the tick at 900 becomes the new zero.
    board.setCode(code + "\n");
    EXPECT_TRUE(board.tick(900, {}).serialLog.empty());  // setup again, millis 0
    EXPECT_EQ(board.tick(925, {}).serialLog, (std::vector<std::string>{"true", "25"}));
}

TEST(BoardRuntimeTest, CompileErrorIsReportedOnEveryTickUntilTheTextChanges) {
    BoardRuntime board("void setup() {\n  pinMode(D13, OUTPUT)\n}\nvoid loop() {}\n");
    ASSERT_TRUE(board.getCompileError().has_value());
    EXPECT_EQ(board.getCompileError()->rfind("Line 3: ", 0), 0u) << *board.getCompileError();
    for (double t : {0.0, 100.0}) {
        BoardTickResult result = board.tick(t, {});
        EXPECT_EQ(result.error, board.getCompileError());
        EXPECT_TRUE(result.pinDriveVolts.empty());
    }
    board.setCode(DEFAULT_SKETCH);
    EXPECT_EQ(board.getCompileError(), std::nullopt);
    // The new sketch spends this tick on setup, so D13 can be expected high only on the tick at
    // 300.
    board.tick(200, {});
    BoardTickResult result = board.tick(300, {});
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(drive(result, "D13"), 3.3);
}

TEST(BoardRuntimeTest, RuntimeErrorStopsTheSketchAndKeepsItsDrives) {
    struct Case {
        const char* code;
        std::optional<std::string> message;  // none: any message
    };
    // Every sketch drives D2 before it fails, so the test can tell that drives made earlier in the
    // failing slice are kept. The cases cover an endless loop, an unknown Serial method and an
    // unsupported display method; only the first has a fixed message.
    const std::vector<Case> cases = {
        {"void loop() { digitalWrite(D2, HIGH); while (true) {} }", STEP_LIMIT_MESSAGE},
        {"void loop() { digitalWrite(D2, HIGH); Serial.nothing(); }", std::nullopt},
        {"void loop() { digitalWrite(D2, HIGH); display.width(); }", std::nullopt},
    };
    for (const auto& c : cases) {
        BoardRuntime board(c.code);
        // None of the sketches defines setup, so this tick passes without an error and the failure
        // comes from loop on the next one.
        board.tick(0, {});
        BoardTickResult first = board.tick(100, {});
        ASSERT_TRUE(first.error.has_value()) << c.code;
        if (c.message) {
            EXPECT_EQ(*first.error, *c.message);
        }
        EXPECT_EQ(drive(first, "D2"), 3.3) << c.code;
        EXPECT_EQ(board.runtimeError(), first.error);

        // If the sketch did start over, an error of the same kind could appear again, so the
        // comparison is with the first error and the drive is checked once more.
        BoardTickResult later = board.tick(200, {});
        EXPECT_EQ(later.error, first.error) << "the sketch must not restart by itself";
        EXPECT_EQ(drive(later, "D2"), 3.3);
        // A failure while running is kept apart from a compile error: the text itself was
        // accepted.
        EXPECT_EQ(board.getCompileError(), std::nullopt);
    }
}

TEST(BoardRuntimeTest, StepLimitAllowsExactly200000IterationsPerSlice) {
    // The loop condition is true exactly 200000 times here, which is still allowed. One more
    // iteration, in the next sketch, ends the slice with the limit message.
    BoardRuntime ok("void setup() { long n = 0; while (n < 200000) { n++; } Serial.println(n); }");
    EXPECT_EQ(ok.tick(0, {}).serialLog, (std::vector<std::string>{"200000"}));
    BoardRuntime over("void setup() { long n = 0; while (n < 200001) { n++; } }");
    EXPECT_EQ(over.tick(0, {}).error, STEP_LIMIT_MESSAGE);
    // The counter starts again on every slice.
    BoardRuntime paused(
        "void setup() { for (int i = 0; i < 150000; i++) {} delay(1);"
        " for (int i = 0; i < 150000; i++) {} Serial.println(\"done\"); }");
    // Both loops together make 300000 iterations, more than one slice may do. The delay splits
    // them into two slices of 150000, so neither tick reports an error.
    EXPECT_EQ(paused.tick(0, {}).error, std::nullopt);
    BoardTickResult second = paused.tick(1, {});
    EXPECT_EQ(second.error, std::nullopt);
    EXPECT_EQ(second.serialLog, (std::vector<std::string>{"done"}));
}

TEST(BoardRuntimeTest, PinArgumentsBecomeLabels) {
    struct Case {
        const char* call;
        const char* label;
    };
    // A number gets a "D" in front, even a fraction, and -0 gives the same label as 0. A0 is
    // already a label and a string is used as written. An object such as Wire is accepted too and
    // ends up under the label "undefined" without stopping the sketch.
    const std::vector<Case> cases = {
        {"digitalWrite(13, HIGH)", "D13"},   {"digitalWrite(0, HIGH)", "D0"},
        {"digitalWrite(A0, HIGH)", "A0"},    {"digitalWrite(\"5V\", HIGH)", "5V"},
        {"digitalWrite(2.5, HIGH)", "D2.5"}, {"digitalWrite(Wire, HIGH)", "undefined"},
        {"digitalWrite(-0, HIGH)", "D0"},
    };
    for (const auto& c : cases) {
        BoardRuntime board(std::string("void setup() { ") + c.call + "; }");
        EXPECT_EQ(labels(board.tick(0, {})), (std::vector<std::string>{c.label})) << c.call;
    }
}

TEST(BoardRuntimeTest, DriveListKeepsFirstDriveOrderAndPinModeRemovesDrives) {
    // Writing to a pin that is already listed changes its voltage in place, while pinMode to an
    // input mode takes it off the list. A later write then adds it at the end: D5 is first at 10
    // ms, gone at 20, and comes back behind D9 at 30. D7 never appears, as OUTPUT alone drives
    // nothing.
    BoardRuntime board(
        "void setup() { digitalWrite(D5, HIGH); digitalWrite(D3, HIGH); pinMode(D7, OUTPUT); }\n"
        "void loop() { digitalWrite(D5, LOW); delay(10); pinMode(D5, INPUT);"
        " digitalWrite(D9, 1); delay(10); digitalWrite(D5, HIGH); pinMode(D3, INPUT_PULLUP);"
        " delay(10); }");
    BoardTickResult setup = board.tick(0, {});
    EXPECT_EQ(setup.pinDriveVolts, (PinDriveList{{"D5", 3.3}, {"D3", 3.3}}));
    EXPECT_EQ(board.tick(10, {}).pinDriveVolts, (PinDriveList{{"D5", 0}, {"D3", 3.3}}));
    EXPECT_EQ(board.tick(20, {}).pinDriveVolts, (PinDriveList{{"D3", 3.3}, {"D9", 3.3}}));
    EXPECT_EQ(board.tick(30, {}).pinDriveVolts, (PinDriveList{{"D9", 3.3}, {"D5", 3.3}}));
}

TEST(BoardRuntimeTest, ReadsFollowTheInputVoltages) {
    // The values sit around the edges of the conversion. 1.649 V reads low and 1.65 V high. For
    // analogRead, 1.65 / 3.3 * 1023 is 511.5 and is rounded to 512, while 5 V and -1 V are held to
    // 1023 and 0. A pin without an entry, such as D4 or A7, reads 0.
    const PinVoltageMap inputs = {{"D2", 1.649}, {"D3", 1.65}, {"A0", 1.65}, {"A1", 3.3},
                                  {"A2", 5},     {"A3", -1},   {"D0", 3.3},  {"5V", 5}};
    const std::string code =
        "void setup() { pinMode(D4, INPUT); Serial.println(digitalRead(D2));"
        " Serial.println(digitalRead(D3)); Serial.println(digitalRead(D4));"
        " Serial.println(analogRead(A0)); Serial.println(analogRead(A1));"
        " Serial.println(analogRead(A2)); Serial.println(analogRead(A3));"
        " Serial.println(analogRead(0)); Serial.println(analogRead(A7));"
        " Serial.println(digitalRead(\"5V\")); Serial.println(pulseIn(D8, HIGH));"
        " Serial.println(pulseIn(D9)); }";
    // analogRead(0) reads the voltage of D0 and gives 1023; reading A0 would have given 512. The
    // pulse length of D8 is returned as it was supplied, and D9, which has none, gives 0.
    EXPECT_EQ(firstTickSerial(code, inputs, {{"D8", 580}}),
              (std::vector<std::string>{"0", "1", "0", "512", "1023", "1023", "0", "1023", "0", "1",
                                        "580", "0"}));
}

TEST(BoardRuntimeTest, AnalogWriteScalesAndClamps) {
    BoardRuntime board(
        "void setup() { analogWrite(D1, 128); analogWrite(D2, 300); analogWrite(D3, -5);"
        " analogWrite(D4, \"x\"); analogWrite(D5, \"255\"); analogWrite(D6, -0); }");
    BoardTickResult result = board.tick(0, {});
    // 128 / 255 * 3.3 V. The value is compared exactly, so a change in the order of the arithmetic
    // can fail here through rounding alone.
    EXPECT_EQ(drive(result, "D1"), 1.656470588235294);
    EXPECT_EQ(drive(result, "D2"), 3.3);
    EXPECT_EQ(drive(result, "D3"), 0.0);
    // Text that is not a number still drives the pin, with NaN. NaN compares unequal to
    // everything, itself included, so it needs isnan, and the pin's presence must be asserted
    // before the value is read.
    ASSERT_TRUE(drive(result, "D4").has_value());
    EXPECT_TRUE(std::isnan(*drive(result, "D4")));
    EXPECT_EQ(drive(result, "D5"), 3.3);
    // -0.0 == 0.0 is true, so an equality check would miss a negative zero; only the sign bit
    // shows it.
    ASSERT_TRUE(drive(result, "D6").has_value());
    EXPECT_FALSE(std::signbit(*drive(result, "D6"))) << "-0 clamps to 0 V";
}

TEST(BoardRuntimeTest, SerialBuildsLinesUntilPrintln) {
    struct Case {
        const char* body;
        std::vector<std::string> lines;
    };
    // Each body runs as a setup of its own, and the expected lines are the finished ones only:
    // "pending" has no println and gives none. Dividing 7 by 2 keeps the fraction, and "x" + 1 + 2
    // joins from left to right into "x12". In the HEX and BIN case the print of -1 leaves its line
    // open, so the 101 of the next call lands on the same line.
    const std::vector<Case> cases = {
        {"Serial.begin(9600); Serial.print(\"a\"); Serial.print(1); Serial.println();", {"a1"}},
        {"Serial.print(\"pending\");", {}},
        {"Serial.print(); Serial.println(undefined);", {"undefined"}},
        {"Serial.println(7 / 2); Serial.println(3.14159, 2); Serial.println(\"x\" + 1 + 2);",
         {"3.5", "3.14", "x12"}},
        // A second argument is a base for a whole number, a digit count for any other.
        {"Serial.println(255, HEX); Serial.print(-1, HEX); Serial.println(5, BIN);"
         "Serial.println(10, OCT); Serial.println(2.5, DEC); Serial.println('A', DEC);",
         {"FF", "FFFFFFFF101", "12", "2.5000000000", "65"}},
        {"Serial.printf(\"%d|%5.2f|%s|%x|%c|%%\", 42, 3.14159, \"hi\", 255, 66); Serial.println();",
         {"42| 3.14|hi|ff|B|%"}},
        {"Serial.write(72); Serial.write(\"i\"); Serial.println();", {"Hi"}},
        {"Serial.println(Serial.begin()); Serial.println(display.begin());", {"", "true"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstTickSerial(std::string("void setup() { ") + c.body + " }"), c.lines)
            << c.body;
    }
    // The partial line survives across ticks.
    BoardRuntime board("void setup() { Serial.print(\"a\"); delay(1); Serial.println(\"b\"); }");
    // The "a" is held back at the pause and comes out joined with "b" on the next tick.
    EXPECT_TRUE(board.tick(0, {}).serialLog.empty());
    EXPECT_EQ(board.tick(1, {}).serialLog, (std::vector<std::string>{"ab"}));
}

TEST(BoardRuntimeTest, SerialOutputIsBounded) {
    std::vector<std::string> lines =
        firstTickSerial("void setup() { for (int i = 0; i < 250; i++) { Serial.println(i); } }");
    // When one tick prints more than 200 lines, the oldest are dropped: of 0 to 249, the first 50
    // are lost and 50 to 249 remain.
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines.front(), "50");
    EXPECT_EQ(lines.back(), "249");

    // A line without end keeps its first units and a mark; the next line starts afresh.
    lines = firstTickSerial(
        "void setup() { for (int i = 0; i < 5000; i++) { Serial.print(\"ab\"); }"
        " Serial.println(\"end\"); Serial.println(\"next\"); }");
    // The sketch prints 10000 characters and then "end" before it closes the line. The "end" falls
    // beyond the bound and is lost, and println still closes the line, so "next" is complete.
    // Building the expected text in pairs matches only while the bound is even.
    ASSERT_EQ(lines.size(), 2u);
    std::string kept;
    while (kept.size() < MAX_SERIAL_LINE_UNITS) kept += "ab";
    EXPECT_EQ(lines[0], kept + "…");
    EXPECT_EQ(lines[1], "next");
}

TEST(BoardRuntimeTest, StubNoticesAreLoggedOncePerKeyPerLoad) {
    const std::string code =
        "Servo arm;\n"
        "void setup() { Wire.begin(); Wire.write(1); arm.attach(9); arm.write(90); }\n"
        "void loop() { Wire.begin(); delay(10); }\n";
    const std::vector<std::string> notices = {
        "[sim] 'Wire' is not simulated — calls are no-ops.",
        "[sim] 'Servo arm' is not simulated — calls are no-ops."};
    // Wire is used three times and arm twice, yet each gets one notice, in the order of first use.
    // A Servo is reported with its type and name, while Wire is reported by its name alone.
    BoardRuntime board(code);
    EXPECT_EQ(board.tick(0, {}).serialLog, notices);
    EXPECT_TRUE(board.tick(10, {}).serialLog.empty());
    EXPECT_TRUE(board.tick(20, {}).serialLog.empty());

    // An added comment changes the text, so this is a new load and both notices are due again.
    board.setCode(code + "// changed\n");
    EXPECT_EQ(board.tick(30, {}).serialLog, notices);

    // A stand-in with a very long name gets a notice no longer than any printed line.
    const std::string name(10000, 'w');
    BoardRuntime longName("void setup() { " + name + ".begin(); }\nvoid loop() {}\n");
    const std::vector<std::string> lines = longName.tick(0, {}).serialLog;
    ASSERT_EQ(lines.size(), 1u);
    // The name fills the bound by itself, so the cut falls inside it and the rest of the sentence
    // is missing; the ellipsis comes on top of the bound.
    EXPECT_EQ(lines[0], ("[sim] '" + name).substr(0, MAX_SERIAL_LINE_UNITS) + "…");
}

// delay() pauses the whole run wherever setup or loop reached it, and the run goes on inside
// the helper on a later tick.
TEST(BoardRuntimeTest, HelperDelayPausesTheWholeRun) {
    // Five microseconds still cost a whole tick. The first delay ends at 500, the second would end
    // at 500.005, and the next tick is 600, so the first line reads 600. The second call then
    // waits until 1100 and, by the same rule, prints at 1200.
    BoardRuntime board(
        "void wait() { delay(500); delayMicroseconds(5); }\n"
        "void setup() { wait(); Serial.println(millis()); wait(); Serial.println(millis()); }\n");
    EXPECT_TRUE(board.tick(0, {}).serialLog.empty());
    EXPECT_TRUE(board.tick(400, {}).serialLog.empty());
    EXPECT_TRUE(board.tick(500, {}).serialLog.empty());  // on to delayMicroseconds
    EXPECT_EQ(board.tick(600, {}).serialLog, (std::vector<std::string>{"600"}));
    EXPECT_TRUE(board.tick(1000, {}).serialLog.empty());
    EXPECT_TRUE(board.tick(1100, {}).serialLog.empty());
    EXPECT_EQ(board.tick(1200, {}).serialLog, (std::vector<std::string>{"1200"}));
    // The sketch has no loop, so ticking on after setup has finished must not be an error.
    EXPECT_FALSE(board.tick(1300, {}).error.has_value());
}

TEST(BoardRuntimeTest, DisplayTextMovesTheCursor) {
    BoardRuntime board(
        "void setup() { display.begin(SSD1306_SWITCHCAPVCC, 0x3C); display.setTextSize(2);"
        " display.print(\"Hi\"); display.println(); display.setTextColor(SSD1306_BLACK);"
        " display.setCursor(10.5, 3); display.println(42); display.print(\"after\");"
        " display.clearDisplay(); display.print(\"x\"); display.display(); }");
    board.tick(0, {});
    auto fb = board.getOledFramebuffer();
    // clearDisplay drops the earlier texts and also puts the cursor, the text size and the colour
    // back: "x" is at 0, 0 in size 1 and lit, although size 2 and black were set before.
    ASSERT_EQ(fb->textCommands.size(), 1u);
    EXPECT_EQ(fb->textCommands[0], (OledTextCommand{0, 0, "x", 1, true}));

    BoardRuntime before(
        "void setup() { display.setTextSize(2); display.print(\"Hi\"); display.println();"
        " display.setTextColor(SSD1306_BLACK, SSD1306_WHITE); display.setCursor(10.5, 3);"
        " display.println(42); display.print(\"after\"); display.display(); }");
    before.tick(0, {});
    // A character is 6 units wide and 8 high per step of text size. "Hi" in size 2 moves x to 2 *
    // 6 * 2 = 24, where the bare println records an empty text. After "42", println returns x to 0
    // and moves y from 3 to 3 + 16 = 19.
    EXPECT_EQ(before.getOledFramebuffer()->textCommands,
              (std::vector<OledTextCommand>{{0, 0, "Hi", 2, true},
                                            {24, 0, "", 2, true},
                                            {10.5, 3, "42", 2, false},
                                            {0, 19, "after", 2, false}}));
}

TEST(BoardRuntimeTest, DrawingReachesTheOledOnlyOnDisplay) {
    BoardRuntime board(
        "void setup() { display.drawPixel(1, 1, SSD1306_WHITE); display.print(\"t\"); }\n"
        "void loop() { display.display(); display.drawLine(0, 5, 3, 5); delay(10);"
        " display.fillScreen(SSD1306_BLACK); display.drawCircle(64, 32, 1, 1);"
        " display.drawRect(10, 10, 2, 2, 0); display.fillRect(20, 20, 2, 1, 2);"
        " display.display(); delay(10); }");
    auto initial = board.getOledFramebuffer();
    board.tick(0, {});
    // This compares the pointers, not the pictures: without a display call the board must still
    // hand out the same framebuffer.
    EXPECT_EQ(board.getOledFramebuffer(), initial) << "nothing committed yet";
    EXPECT_EQ(*initial, createOledFramebuffer());

    board.tick(10, {});
    auto first = board.getOledFramebuffer();
    EXPECT_TRUE(first->pixel(1, 1));
    EXPECT_FALSE(first->pixel(0, 5)) << "drawn after the commit";
    ASSERT_EQ(first->textCommands.size(), 1u);

    board.tick(20, {});
    auto second = board.getOledFramebuffer();
    // first is still held while the board commits a second picture, so a commit must not write
    // into a framebuffer that a caller may already have.
    EXPECT_TRUE(first->pixel(1, 1)) << "a committed framebuffer never changes";
    EXPECT_FALSE(first->pixel(65, 32));
    EXPECT_FALSE(second->pixel(1, 1));
    // The line was drawn into the draft after the first commit and blacked out by fillScreen
    // before the second, so it was never shown.
    EXPECT_FALSE(second->pixel(0, 5));
    EXPECT_TRUE(second->pixel(65, 32));
    EXPECT_TRUE(second->pixel(20, 20));
    EXPECT_TRUE(second->pixel(21, 20));
    EXPECT_EQ(second->textCommands.size(), 1u) << "fillScreen keeps the text";
}

// display() copies only what changed since the previous call; whatever the mix of prints at
// the text bound, clears and drawing, the committed picture is the draft at the last call.
TEST(BoardRuntimeTest, ManyDisplayCallsCommitTheDraftOfTheLast) {
    auto sketch = [](const std::string& commit) {
        return "void setup() { for (int i = 0; i < 1500; i++) { display.print(i);"
               " if (" +
               commit +
               ") { display.display(); }"
               " if (i % 401 == 0) { display.clearDisplay(); }"
               " display.drawPixel(i % 128, i % 64, i % 3); } }";
    };
    // 1498 is 7 * 214, the last multiple of 7 below 1500, so both boards commit for the last time
    // in the same iteration. The pass for 1499 prints and draws after that, and neither board may
    // show it.
    BoardRuntime many(sketch("i % 7 == 0 || (i > 300 && i < 340)"));
    BoardRuntime once(sketch("i == 1498"));
    many.tick(0, {});
    once.tick(0, {});
    EXPECT_EQ(*many.getOledFramebuffer(), *once.getOledFramebuffer());
    // The last clear is at i = 1203, and the 295 prints from 1204 to 1498 are enough to fill the
    // text list to its bound.
    EXPECT_EQ(many.getOledFramebuffer()->textCommands.size(), MAX_OLED_TEXT_COMMANDS);
    EXPECT_EQ(many.getOledFramebuffer()->textCommands.back().text, "1498");
}

TEST(BoardRuntimeTest, AbsurdDrawingArgumentsEndWithTheOnScreenPixels) {
    // There is no exponent literal, so the sketch builds 1e300 itself.
    BoardRuntime board(
        "void setup() { float big = 1; for (int i = 0; i < 300; i++) { big = big * 10; }"
        " for (int i = 0; i < 200; i++) { display.drawCircle(-big, 32, big);"
        " display.drawLine(-big, 10, big, 10); display.fillRect(-big, 40, big * 2, 1);"
        " display.drawPixel(0 / 0, 5); display.drawRect(3, 3, 1 / 0, \"x\"); }"
        " display.display(); }");
    BoardTickResult result = board.tick(0, {});
    // No error means that the 200 rounds stayed within the step limit, although the shapes are
    // about 1e300 units in size.
    ASSERT_EQ(result.error, std::nullopt);
    auto fb = board.getOledFramebuffer();
    int lit = 0;
    for (int y = 0; y < OLED_HEIGHT; ++y) {
        for (int x = 0; x < OLED_WIDTH; ++x) {
            // The circle's right edge touches x = 0 and is so flat at this radius that it fills
            // the whole column. The line gives row 10 and the rectangle row 40. The NaN pixel and
            // the endless rectangle with a text as its height add nothing.
            bool expected = x == 0 || y == 10 || y == 40;
            EXPECT_EQ(fb->pixel(x, y), expected) << x << ", " << y;
            lit += fb->pixel(x, y) ? 1 : 0;
        }
    }
    // The column has 64 pixels. Each row has 128, but shares the one at x = 0 with the column, so
    // it adds 127.
    EXPECT_EQ(lit, 64 + 2 * 127);
}

TEST(BoardRuntimeTest, OledKeepsItsPictureAcrossASketchChange) {
    BoardRuntime board("void setup() { display.fillScreen(1); display.display(); }");
    board.tick(0, {});
    auto old = board.getOledFramebuffer();
    EXPECT_TRUE(old->pixel(5, 5));
    board.setCode("void setup() { delay(50); display.clearDisplay(); display.display(); }");
    board.tick(10, {});
    // The new setup has run up to its delay, yet the board still hands out the old framebuffer.
    // The picture is replaced only after the wake time, 10 + 50 = 60, when display is called.
    EXPECT_EQ(board.getOledFramebuffer(), old);
    board.tick(60, {});
    EXPECT_FALSE(board.getOledFramebuffer()->pixel(5, 5));

    BoardRuntime broken("void setup() { display.fillScreen(1); display.display(); }");
    broken.tick(0, {});
    // A sketch that does not compile never gets to draw, so the last committed picture stays.
    broken.setCode("void setup( {");
    broken.tick(10, {});
    EXPECT_TRUE(broken.getOledFramebuffer()->pixel(5, 5));
}

TEST(BoardRuntimeTest, OledTextIsBounded) {
    BoardRuntime board(
        "void setup() { for (int i = 0; i < 300; i++) { display.print(i); }"
        " String s = \"\"; for (int i = 0; i < 300; i++) { s += \"w\"; }"
        " display.print(s); display.print(\"z\"); display.display(); }");
    board.tick(0, {});
    const auto& commands = board.getOledFramebuffer()->textCommands;
    ASSERT_EQ(commands.size(), MAX_OLED_TEXT_COMMANDS);
    // The 300 characters are cut to the bound for storage, but the next line shows that the cursor
    // moves by their full width.
    EXPECT_EQ(commands[commands.size() - 2].text, std::string(MAX_OLED_TEXT_UNITS, 'w'));
    // 10 + 90 * 2 + 200 * 3 digits, then 300 w: the cursor moves by the whole texts.
    EXPECT_EQ(commands.back().x, 6.0 * (10 + 180 + 600 + 300));
    // There are 302 prints, and the newest are kept. Two places go to the long text and "z", which
    // leaves MAX_OLED_TEXT_COMMANDS - 2 for the last of the numbers 0 to 299.
    EXPECT_EQ(commands.front().text, std::to_string(300 - (MAX_OLED_TEXT_COMMANDS - 2)));
}

TEST(BoardRuntimeTest, ForeignPinLabelsAreBounded) {
    BoardRuntime board(
        "void setup() { digitalWrite(D13, HIGH); for (int i = 100; i < 1100; i++) {"
        " digitalWrite(i, HIGH); } String s = \"\"; for (int i = 0; i < 100; i++) { s += \"p\"; }"
        " digitalWrite(s, HIGH); digitalWrite(D2, LOW); }");
    BoardTickResult result = board.tick(0, {});
    // D13 and D2 do not count towards the bound, so they stay however many other labels are
    // written.
    ASSERT_EQ(result.pinDriveVolts.size(), 2 + MAX_FOREIGN_PIN_DRIVES);
    EXPECT_EQ(result.pinDriveVolts.front().first, "D13");
    // The oldest foreign labels make room for new ones, so the survivors end with D1099. The label
    // of 100 characters takes no place: if it did, the first survivor would be one number higher.
    EXPECT_EQ(result.pinDriveVolts[1].first, "D" + std::to_string(1100 - MAX_FOREIGN_PIN_DRIVES));
    EXPECT_EQ(result.pinDriveVolts.back().first, "D2");
}

}  // namespace
}  // namespace voltaro
