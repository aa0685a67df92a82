// Hostile project files through every command that reads one: each ends with a clear message
// and a documented status, never a crash.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process_runner.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;
using testing::linesOf;
using testing::runCli;

// Gives each test a scratch folder of its own. The process id and the test name in its path keep
// tests that run at the same time from sharing files, and the folder is removed with all its
// contents afterwards.
class HostileFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("voltaro-hostile-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the text is fully
        // flushed before a command opens the file. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path dir_;
};

// Builds a number wrapped in arrays: nested(2) is [[0]].
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + "0" + std::string(depth, ']');
}

// The rotation and properties are raw JSON pasted in unquoted, so a test can put an array or an
// out-of-range number where a plain value belongs. The id is put inside quotes without escaping,
// and the terminals are named after it: r1 gets r1a and r1b.
std::string resistor(const std::string& id, const std::string& rotation,
                     const std::string& properties) {
    return R"({"id":")" + id + R"(","type":"resistor","x":0,"y":0,"rotation":)" + rotation +
           R"(,"terminals":[{"id":")" + id + R"(a"},{"id":")" + id + R"(b"}],"properties":)" +
           properties + "}";
}

// The components are the comma-separated items of the array and may be empty. The name is raw JSON
// too, which is why its default carries its own quotes.
std::string projectOf(const std::string& components, const std::string& name = "\"p\"") {
    return R"({"version":2,"name":)" + name +
           R"(,"activeCircuitId":"c","circuits":[{"id":"c","name":"C","circuit":{"components":[)" +
           components + R"(],"wires":[]}}]})";
}

const char* const COMMANDS[] = {"solve", "run", "diagnose", "summarize"};

TEST_F(HostileFileTest, RefusedFilesNameTheReasonWithStatusTwo) {
    const std::string deep = nested(100000);
    struct Case {
        std::string file;
        std::string text;
        std::string reason;
    };
    // The deep array is placed under an unknown key, in the properties, in a numeric field and in
    // the project name, so the depth limit has to hold wherever the nesting occurs. 1e400 is valid
    // JSON grammar, but a double ends near 1.8e308.
    const Case cases[] = {
        {"deep_first.json", R"({"a":)" + deep + R"(,"b":0})", "nested deeper than 512 levels"},
        {"deep_properties.json", projectOf(resistor("r", "0", R"({"x":)" + deep + "}")),
         "nested deeper than 512 levels"},
        {"deep_rotation.json", projectOf(resistor("r", deep, "{}")),
         "nested deeper than 512 levels"},
        {"deep_name.json", projectOf("", deep), "nested deeper than 512 levels"},
        {"huge_number.json", projectOf(resistor("r", "0", R"({"resistance":1e400})")),
         "a number is beyond the range of a double: 1e400"},
        {"negative_huge.json", projectOf(resistor("r", "-1e999", "{}")),
         "a number is beyond the range of a double: -1e999"},
    };
    for (const Case& c : cases) {
        const std::string path = write(c.file, c.text);
        for (const char* command : COMMANDS) {
            auto output = runCli({command, path});
            EXPECT_EQ(output.status, 2) << command << " " << c.file << ": " << output.err;
            EXPECT_TRUE(output.out.empty()) << command << " " << c.file;
            // Exactly one line is allowed, so a second message or a stack trace fails even if the
            // reason is present.
            EXPECT_EQ(linesOf(output.err).size(), 1u) << output.err;
            EXPECT_NE(output.err.find(c.reason), std::string::npos)
                << command << " " << c.file << ": " << output.err;
        }
    }
}

TEST_F(HostileFileTest, HugeButValidNumbersAreWorkedWith) {
    // A rotation of 1e300 once went through an overflowing cast; extreme values still solve.
    const std::string path =
        write("extreme.json",
              projectOf(resistor("r1", "1e300", R"({"resistance":1e308})") + "," +
                        resistor("r2", "-2147483649", R"({"resistance":5e-324})") + "," +
                        R"({"id":"b","type":"battery","x":1e300,"y":-1e300,"rotation":9e18,
                      "terminals":[{"id":"ba","x":1e308},{"id":"bb"}],
                      "properties":{"voltage":1e308}})"));
    for (const char* command : COMMANDS) {
        auto output = runCli({command, path});
        EXPECT_EQ(output.status, 0) << command << ": " << output.err;
        EXPECT_FALSE(output.out.empty()) << command;
    }
    auto run = runCli({"run", path, "--ms", "200"});
    ASSERT_EQ(run.status, 0) << run.err;
    // JSON has no spelling for infinity or NaN, so a bare inf or nan in the output would be
    // rejected here.
    EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;
}

TEST_F(HostileFileTest, AHundredThousandPartsEndInAnAnswerOrTheOutOfMemoryStatus) {
    std::string components;
    components.reserve(100000 * 120);
    for (int i = 0; i < 100000; ++i) {
        if (i) components += ",";
        // No wires join the resistors, so the circuit has 200000 terminals that are all separate.
        components += resistor("r" + std::to_string(i), "0", R"({"resistance":100})");
    }
    const std::string path = write("large.json", projectOf(components));
    // Under AddressSanitizer a failed allocation must throw, as it does in a normal build.
    ::setenv("ASAN_OPTIONS", "allocator_may_return_null=1", 0);
    for (const char* command : {"solve", "diagnose"}) {
        auto output = runCli({command, path});
        // Either the solver copes, or the command says it ran out of memory: never a crash.
        if (output.status == 0) {
            EXPECT_TRUE(nlohmann::json::accept(output.out)) << command;
        } else {
            EXPECT_EQ(output.status, 3) << command << ": " << output.err;
            EXPECT_EQ(output.err, std::string("voltaro-cli ") + command +
                                      ": not enough memory to finish (the input is too large)\n");
        }
    }
}

TEST_F(HostileFileTest, TheCommandLineNeverTouchesTheStore) {
    // The path lies in the scratch folder, where nothing exists yet. The commands inherit the
    // variable from this process, so one that opened the store would leave a file here.
    const fs::path store = dir_ / "store.sqlite3";
    ::setenv("VOLTARO_STORE", store.c_str(), 1);
    const std::string path = write("ok.json", projectOf(resistor("r", "0", "{}")));
    for (const char* command : COMMANDS) {
        auto output = runCli({command, path});
        // A failed EXPECT lets the loop go on, so the variable is still unset below and does not
        // leak into later tests in this process.
        EXPECT_EQ(output.status, 0) << command << ": " << output.err;
    }
    ::unsetenv("VOLTARO_STORE");
    EXPECT_FALSE(fs::exists(store));
}

}  // namespace
}  // namespace voltaro
