// Runs every sketch under board_sketches/<case>.ino on a BoardRuntime, tick by tick, and
// compares what it did with the comments in it:
//   // ticks: <ms> <count>            a tick every <ms> from 0, <count> of them (100 30)
//   // at <t>: pin <label>=<volts>    that input from tick time t on
//   // at <t>: serial <text>          text arriving before the tick at t (\n, \r escapes)
//   // expect: <line>                 the next serial line
//   // expect drive <t>: <label>=<v>  the pin's drive after the tick at t
//   // expect tone <t>: <label>=<hz>  the tone sounding after the tick at t (0: none)
//   // expect error: <text>           the error the board reports at the end

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "runtime/board_runtime.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;

fs::path sketchesDir() {
    return fs::path(VOLTARO_TEST_SOURCE_DIR) / "board_sketches";
}

std::vector<std::string> sketchFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(sketchesDir())) {
        if (entry.path().extension() == ".ino") files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

struct Script {
    double tickMs = 100;
    int ticks = 30;
    std::multimap<double, std::pair<std::string, double>> pins;
    std::multimap<double, std::string> serial;
    std::vector<std::string> lines;
    std::multimap<double, std::pair<std::string, double>> drives;
    std::multimap<double, std::pair<std::string, double>> tones;
    std::string error;
};

Script readScript(const std::string& text) {
    Script s;
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    const std::regex ticks(R"(// ticks: (\S+) (\d+))");
    const std::regex pin(R"(// at (\S+): pin (\S+)=(\S+))");
    const std::regex serial(R"(// at (\S+): serial (.*))");
    const std::regex expect(R"(// expect: ?(.*))");
    const std::regex drive(R"(// expect (drive|tone) (\S+): (\S+)=(\S+))");
    const std::regex error(R"(// expect error: (.*))");
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, ticks)) {
            s.tickMs = std::stod(m[1]);
            s.ticks = std::stoi(m[2]);
        } else if (std::regex_search(line, m, pin)) {
            s.pins.emplace(std::stod(m[1]), std::make_pair(m[2].str(), std::stod(m[3])));
        } else if (std::regex_search(line, m, serial)) {
            s.serial.emplace(std::stod(m[1]), unescape(m[2]));
        } else if (std::regex_search(line, m, error)) {
            s.error = m[1];
        } else if (std::regex_search(line, m, drive)) {
            auto& into = m[1] == "drive" ? s.drives : s.tones;
            into.emplace(std::stod(m[2]), std::make_pair(m[3].str(), std::stod(m[4])));
        } else if (std::regex_search(line, m, expect)) {
            s.lines.push_back(m[1]);
        }
    }
    return s;
}

class BoardSketch : public ::testing::TestWithParam<std::string> {};

TEST_P(BoardSketch, BehavesAsItsCommentsSay) {
    std::ifstream file(sketchesDir() / GetParam());
    std::stringstream buffer;
    buffer << file.rdbuf();
    Script script = readScript(buffer.str());
    ASSERT_TRUE(!script.lines.empty() || !script.error.empty() || !script.drives.empty());

    BoardRuntime board(buffer.str());
    PinVoltageMap inputs;
    std::vector<std::string> lines;
    std::string error;
    for (int i = 0; i < script.ticks; ++i) {
        double t = i * script.tickMs;
        for (auto [it, end] = script.pins.equal_range(t); it != end; ++it) {
            inputs[it->second.first] = it->second.second;
        }
        for (auto [it, end] = script.serial.equal_range(t); it != end; ++it) {
            board.receiveSerial(it->second);
        }
        BoardTickResult result = board.tick(t, inputs);
        lines.insert(lines.end(), result.serialLog.begin(), result.serialLog.end());
        error = result.error.value_or("");
        for (auto [it, end] = script.drives.equal_range(t); it != end; ++it) {
            double volts = -1;
            for (const auto& [label, v] : result.pinDriveVolts) {
                if (label == it->second.first) volts = v;
            }
            EXPECT_DOUBLE_EQ(volts, it->second.second) << it->second.first << " at " << t;
        }
        for (auto [it, end] = script.tones.equal_range(t); it != end; ++it) {
            auto tone = board.tones().find(it->second.first);
            double hz = tone == board.tones().end() ? 0 : tone->second;
            EXPECT_DOUBLE_EQ(hz, it->second.second) << it->second.first << " at " << t;
        }
    }
    EXPECT_EQ(error, script.error);
    EXPECT_EQ(lines, script.lines);
}

INSTANTIATE_TEST_SUITE_P(Board, BoardSketch, ::testing::ValuesIn(sketchFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param.substr(0, param.param.size() - 4);
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace voltaro
