// Runs the built voltaro-cli on sketch files, as a user's script would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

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

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;

    std::vector<json> jsonLines() const {
        std::vector<json> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }
};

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
        std::ofstream(path, std::ios::binary) << code;
        return path.string();
    }

    CliRun run(const std::string& args) {
        std::string errPath = (dir_ / "stderr.txt").string();
        std::string command =
            std::string("'") + VOLTARO_CLI_PATH + "' " + args + " 2>'" + errPath + "'";
        CliRun result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return result;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.out.append(buffer, n);
        int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream err(errPath);
        result.err.assign(std::istreambuf_iterator<char>(err), {});
        return result;
    }

    std::filesystem::path dir_;
};

TEST_F(SketchCommandTest, DefaultBlinkDrivesD13HighThenLow) {
    CliRun result = run("sketch '" + writeSketch("blink.ino", DEFAULT_SKETCH) + "' --ms 2400");
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = result.jsonLines();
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
            bool high = i <= 10 || i >= 22;
            EXPECT_EQ(drives, json({{"D13", high ? 3.3 : 0}})) << "at " << i * 100 << " ms";
        }
    }
    const json& oled = lines.back()["oled"];
    ASSERT_EQ(oled["pixels"].size(), 64u);
    EXPECT_EQ(oled["pixels"][0], std::string(128, '0'));
    EXPECT_EQ(oled["text"], json::array());
}

TEST_F(SketchCommandTest, OptionsSetTheClockAndTheInputs) {
    std::string path = writeSketch(
        "inputs.ino",
        "void loop() { Serial.println(analogRead(A0)); Serial.println(digitalRead(\"5V\"));"
        " Serial.println(pulseIn(D7)); analogWrite(D3, \"x\"); digitalWrite(D4, millis() > 60); }");
    CliRun result =
        run("sketch '" + path + "' --tick 50 --ms 120 --pin A0=1.65 --pin 5V=5 --pulse D7=580");
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = result.jsonLines();
    ASSERT_EQ(lines.size(), 3u + 1);
    EXPECT_EQ(lines[0]["t"], 0);
    EXPECT_EQ(lines[0]["serial"], json::array());  // setup
    EXPECT_EQ(lines[1]["t"], 50);
    EXPECT_EQ(lines[1]["serial"], json({"512", "1", "580"}));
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
    CliRun result = run("sketch '" + path + "' --ms 0");
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = result.jsonLines();
    ASSERT_EQ(lines.size(), 2u);
    const json& oled = lines[1]["oled"];
    std::string row = oled["pixels"][2];
    EXPECT_EQ(row[5], '1');
    EXPECT_EQ(row[6], '0') << "drawn after the last display()";
    EXPECT_EQ(oled["text"],
              json::parse(R"([{"x":0.5,"y":"Infinity","size":2,"on":true,"text":"Hi"}])"));
}

TEST_F(SketchCommandTest, SketchReportsCompileErrorsOnEveryTick) {
    CliRun result =
        run("sketch '" + writeSketch("bad.ino", "void setup() {\n  x = 1 +;\n}\n") + "' --ms 200");
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = result.jsonLines();
    ASSERT_EQ(lines.size(), 3u + 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i]["error"], "Line 2: unexpected token ';'");
}

TEST_F(SketchCommandTest, CheckPrintsOkOrTheCompileError) {
    CliRun good = run("check '" + writeSketch("good.ino", DEFAULT_SKETCH) + "'");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "ok\n");

    CliRun bad = run(
        "check '" +
        writeSketch("bad.ino", "// header\n\nvoid setup() {\n  pinMode(D13, OUTPUT)\n}\n") + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "Line 5: expected ';' but found '}'\n");

    // Loading runs the top-level declarations, so their errors count too.
    CliRun load =
        run("check '" +
            writeSketch("load.ino", "int a = b();\nint c = 1;\nint b() { return c; }\n") + "'");
    EXPECT_EQ(load.status, 1);
    EXPECT_FALSE(load.out.empty());
}

TEST_F(SketchCommandTest, UnreadableFilesAndBadOptionsExitWithStatus2) {
    std::string sketch = writeSketch("ok.ino", DEFAULT_SKETCH);
    const std::vector<std::string> cases = {
        "check '" + (dir_ / "missing.ino").string() + "'",
        "sketch '" + (dir_ / "missing.ino").string() + "'",
        "check",
        "sketch '" + sketch + "' --tick 0",
        "sketch '" + sketch + "' --ms -1",
        "sketch '" + sketch + "' --pin D2",
        "sketch '" + sketch + "' --pulse D2=fast",
        "sketch '" + sketch + "' --speed 3",
        "sketch '" + sketch + "' --tick 0.000001 --ms 1e9",
    };
    for (const auto& args : cases) {
        CliRun result = run(args);
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_FALSE(result.err.empty()) << args;
        EXPECT_TRUE(result.out.empty()) << args;
    }
}

}  // namespace
