// Runs the built voltaro-cli on sketch files, as a user's script would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/parts/catalog.h"
#include "process_runner.h"

namespace {

using nlohmann::json;
using voltaro::DEFAULT_SKETCH;
using voltaro::testing::CliOutput;
using voltaro::testing::runCli;

// Each line of standard output must be a complete JSON document by itself. A line that is not
// makes json::parse throw, which gtest reports as a failure of the running test.
std::vector<json> jsonLines(const CliOutput& output) {
    std::vector<json> lines;
    for (const std::string& line : voltaro::testing::linesOf(output.out)) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

// Gives each test its own folder, so a test can write any file name without meeting another's. The
// process id and the test name both go into the folder's name, which keeps tests apart when they
// run at once in separate processes. TearDown deletes the folder with all it holds.
class SketchCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("sketch_cli_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string writeSketch(const std::string& name, const std::string& code) {
        auto path = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the returned path reaches the CLI. Binary mode writes the bytes as given.
        std::ofstream(path, std::ios::binary) << code;
        return path.string();
    }

    std::filesystem::path dir_;
};

TEST_F(SketchCommandTest, DefaultBlinkDrivesD13HighThenLow) {
    CliOutput result = runCli({"sketch", writeSketch("blink.ino", DEFAULT_SKETCH), "--ms", "2400"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = jsonLines(result);
    // 2400 ms at 100 ms a tick gives t = 0, 100, ... 2400, both ends included, so 25 tick lines.
    // The one extra line is the closing one that holds the display.
    ASSERT_EQ(lines.size(), 25u + 1);
    for (int i = 0; i <= 24; ++i) {
        const json& tick = lines[i];
        ASSERT_EQ(tick["t"], i * 100);
        EXPECT_TRUE(tick["error"].is_null());
        EXPECT_EQ(tick["serial"], json::array());
        const json& drives = tick["pinDriveVolts"];
        if (i == 0) {
            EXPECT_EQ(drives, json::object()) << "setup only sets the mode";
        } else {
            // The first tick runs setup alone, so the pin first goes high at 100 ms. It is high
            // for ticks 1 to 10 and low for 11 to 21, one tick longer, and the next high starts at
            // 2200 ms, not 2100.
            bool high = i <= 10 || i >= 22;
            EXPECT_EQ(drives, json({{"D13", high ? 3.3 : 0}})) << "at " << i * 100 << " ms";
        }
    }
    const json& oled = lines.back()["oled"];
    // One string per pixel row, 64 rows of 128 characters, with '0' for a dark pixel.
    ASSERT_EQ(oled["pixels"].size(), 64u);
    EXPECT_EQ(oled["pixels"][0], std::string(128, '0'));
    EXPECT_EQ(oled["text"], json::array());
}

TEST_F(SketchCommandTest, OptionsSetTheClockAndTheInputs) {
    // The sketch has no setup, and its loop reads back each kind of input the options can set,
    // then drives one pin with a text and one by the clock.
    std::string path = writeSketch(
        "inputs.ino",
        "void loop() { Serial.println(analogRead(A0)); Serial.println(digitalRead(\"5V\"));"
        " Serial.println(pulseIn(D7)); analogWrite(D3, \"x\"); digitalWrite(D4, millis() > 60); }");
    CliOutput result = runCli({"sketch", path, "--tick", "50", "--ms", "120", "--pin", "A0=1.65",
                               "--pin", "5V=5", "--pulse", "D7=580"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = jsonLines(result);
    // Ticks fall at 0, 50 and 100 ms. The next would be at 150, past the 120 asked for, so the
    // remaining 20 ms get no line.
    ASSERT_EQ(lines.size(), 3u + 1);
    EXPECT_EQ(lines[0]["t"], 0);
    EXPECT_EQ(lines[0]["serial"], json::array());  // setup
    EXPECT_EQ(lines[1]["t"], 50);
    // 1.65 V is half of the 3.3 V a high pin drives and reads as 512. The pin named 5V reads as 1,
    // and the pulse comes back as the 580 given.
    EXPECT_EQ(lines[1]["serial"], json({"512", "1", "580"}));
    // JSON has no NaN, so the drive that comes from writing "x" is printed as a string. D4 follows
    // millis() > 60: false at 50 ms, true at 100 ms.
    EXPECT_EQ(lines[1]["pinDriveVolts"], json({{"D3", "NaN"}, {"D4", 0}}));
    EXPECT_EQ(lines[2]["t"], 100);
    EXPECT_EQ(lines[2]["pinDriveVolts"], json({{"D3", "NaN"}, {"D4", 3.3}}));
}

TEST_F(SketchCommandTest, FinalLineHoldsTheCommittedOled) {
    std::string path =
        writeSketch("oled.ino",
                    "void setup() { display.begin(); display.drawPixel(5, 2, SSD1306_WHITE);"
                    " display.setTextSize(2); display.setCursor(0.5, 1 / 0); display.print(\"Hi\");"
                    " display.display(); display.drawPixel(6, 2); }");
    // A length of 0 still runs the tick at time 0, so setup runs and the output is one tick line
    // plus the display line.
    CliOutput result = runCli({"sketch", path, "--ms", "0"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = jsonLines(result);
    ASSERT_EQ(lines.size(), 2u);
    const json& oled = lines[1]["oled"];
    // Rows are indexed by y and characters by x, so the pixel drawn at (5, 2) is character 5 of
    // row 2.
    std::string row = oled["pixels"][2];
    EXPECT_EQ(row[5], '1');
    EXPECT_EQ(row[6], '0') << "drawn after the last display()";
    // In a sketch 1 / 0 is Infinity, which JSON cannot hold as a number, so it is printed as a
    // string. The fractional cursor position is kept as 0.5.
    EXPECT_EQ(oled["text"],
              json::parse(R"([{"x":0.5,"y":"Infinity","size":2,"on":true,"text":"Hi"}])"));
}

TEST_F(SketchCommandTest, SketchReportsCompileErrorsOnEveryTick) {
    CliOutput result = runCli(
        {"sketch", writeSketch("bad.ino", "void setup() {\n  x = 1 +;\n}\n"), "--ms", "200"});
    // A sketch that does not compile is still a finished run with status 0: the error travels in
    // the tick lines. The check command is the one that turns it into status 1.
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = jsonLines(result);
    ASSERT_EQ(lines.size(), 3u + 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i]["error"], "Line 2: unexpected token ';'");
}

TEST_F(SketchCommandTest, CheckPrintsOkOrTheCompileError) {
    CliOutput good = runCli({"check", writeSketch("good.ino", DEFAULT_SKETCH)});
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "ok\n");

    CliOutput bad =
        runCli({"check", writeSketch("bad.ino",
                                     "// header\n\nvoid setup() {\n  pinMode(D13, OUTPUT)\n}\n")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "Line 5: expected ';' but found '}'\n");

    // Loading runs the top-level declarations, so their errors count too.
    CliOutput load = runCli(
        {"check", writeSketch("load.ino", "int a = b();\nint c = 1;\nint b() { return c; }\n")});
    // Setting a calls b(), which reads c before c's own declaration has run, so this file fails
    // while loading and not while parsing. The wording of the error is left open.
    EXPECT_EQ(load.status, 1);
    EXPECT_FALSE(load.out.empty());
}

TEST_F(SketchCommandTest, UnreadableFilesAndBadOptionsExitWithStatus2) {
    std::string sketch = writeSketch("ok.ino", DEFAULT_SKETCH);
    const std::string missing = (dir_ / "missing.ino").string();
    // Each case must end with a message on standard error and nothing on standard output. The pair
    // of a 0.000001 ms tick and a 1e9 ms run asks for 1e15 ticks. The last two lack a time before
    // the text and give a negative one.
    const std::vector<std::vector<std::string>> cases = {
        {"check", missing},
        {"sketch", missing},
        {"check"},
        {"sketch", sketch, "--tick", "0"},
        {"sketch", sketch, "--ms", "-1"},
        {"sketch", sketch, "--pin", "D2"},
        {"sketch", sketch, "--pulse", "D2=fast"},
        {"sketch", sketch, "--speed", "3"},
        {"sketch", sketch, "--tick", "0.000001", "--ms", "1e9"},
        {"sketch", sketch, "--serial-in", "hello"},
        {"sketch", sketch, "--serial-in", "-5=x"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& arg : args) shown += arg + " ";
        CliOutput result = runCli(args);
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_FALSE(result.err.empty()) << shown;
        EXPECT_TRUE(result.out.empty()) << shown;
    }
}

// Text typed in with --serial-in arrives at the first tick at or after its time, escapes
// resolved, and the sketch reads it from there.
TEST_F(SketchCommandTest, SerialInputArrivesAtItsTime) {
    std::string sketch =
        writeSketch("echo.ino",
                    "void loop() {\n"
                    "  while (Serial.available()) {\n"
                    "    String word = Serial.readStringUntil(',');\n"
                    "    Serial.println(String(millis()) + \":\" + word + \":\" + word.length());\n"
                    "  }\n"
                    "  delay(50);\n"
                    "}\n");
    CliOutput result = runCli(
        {"sketch", sketch, "--ms", "600", "--serial-in", "250=ab,c\\td", "--serial-in", "0=x"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> serial;
    for (const json& line : jsonLines(result)) {
        // The const operator[] must not be used with a key that is absent, so lines without this
        // member are passed over.
        if (line.contains("serial")) {
            for (const auto& text : line["serial"]) serial.push_back(text.get<std::string>());
        }
    }
    // Text given for 0 is read at 100, when loop first runs, and text given for 250 at the 300 ms
    // tick, although the options came in the other order. The comma ends "ab". The second word
    // ends where the input does, and its length of 3 shows that the typed \t became a single tab.
    EXPECT_EQ(serial, (std::vector<std::string>{"100:x:1", "300:ab:2", "300:c\td:3"}));
}

}  // namespace
