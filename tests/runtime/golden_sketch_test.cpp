// Runs every sketch under sketches/<feature>/<case>.ino and compares what it did with the
// comments in it:
//   // expect: <line>          the next line of the transcript (serial, notices, pauses)
//   // expect error: <text>    the compile error, or the run-time error that stopped it
//   // loops: <n>              runs of loop after setup (default 1)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sketch_host_fixture.h"

namespace voltaro::testing {
namespace {

namespace fs = std::filesystem;

fs::path sketchesDir() {
    return fs::path(VOLTARO_TEST_SOURCE_DIR) / "sketches";
}

std::vector<std::string> sketchFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(sketchesDir())) {
        if (entry.path().extension() == ".ino") {
            files.push_back(fs::relative(entry.path(), sketchesDir()).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Expectations {
    std::vector<std::string> lines;
    std::string error;
    int loops = 1;
};

Expectations readExpectations(const std::string& text) {
    Expectations ex;
    std::istringstream in(text);
    std::string line;
    // The text after the marker and one space; an empty expected line may lose its space.
    auto after = [&](const std::string& marker, std::string& out) {
        std::size_t at = line.find(marker);
        if (at == std::string::npos) return false;
        out = line.substr(at + marker.size());
        if (!out.empty() && out[0] == ' ') out.erase(0, 1);
        return true;
    };
    while (std::getline(in, line)) {
        std::string value;
        if (after("// expect error:", value)) {
            ex.error = value;
        } else if (after("// expect:", value)) {
            ex.lines.push_back(value);
        } else if (after("// loops:", value)) {
            ex.loops = std::stoi(value);
        }
    }
    return ex;
}

class GoldenSketch : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenSketch, BehavesAsItsCommentsSay) {
    std::ifstream file(sketchesDir() / GetParam());
    std::stringstream buffer;
    buffer << file.rdbuf();
    std::string text = buffer.str();
    Expectations ex = readExpectations(text);
    ASSERT_TRUE(!ex.lines.empty() || !ex.error.empty()) << "no expectations in " << GetParam();

    SketchHost host;
    SketchTranscript got = host.run(text, ex.loops);
    std::string error = got.compileError.empty() ? got.runtimeError : got.compileError;
    EXPECT_EQ(error, ex.error);
    EXPECT_EQ(got.lines, ex.lines);
}

INSTANTIATE_TEST_SUITE_P(Sketches, GoldenSketch, ::testing::ValuesIn(sketchFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param.substr(0, param.param.size() - 4);
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace voltaro::testing
