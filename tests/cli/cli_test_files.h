/*
 * Gives tests a folder that lives as long as a ScratchFolder object, and the text of a circuit
 * project of chosen length. chainProject touches no file: its result can be passed to write(),
 * which returns the path to hand to a command. The object has to outlive the commands that read
 * from it.
 */
#pragma once
// Scratch files for the command-line tests: a folder per test, removed afterwards, and
// generated project files.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace voltaro::testing {

// Must be created inside a running test, whose name becomes part of the path. Two objects in one
// test share a folder, and the first destroyed removes it for both; a copy would do the same, so
// copying is deleted.
class ScratchFolder {
  public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("voltaro-cli-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string write(const std::string& name, const std::string& text) const {
        const auto file = path_ / name;
        // Lets a name contain subfolders, such as "a/b.json".
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    // Creates nothing, so it can name a missing file. Without a name it gives the folder with a
    // trailing separator.
    std::string path(const std::string& name = "") const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A 5 V battery driving a chain of `resistors` resistors of `ohms` each and a red LED: a
// project file of one circuit, "Chain".
inline std::string chainProject(int resistors, int ohms = 10) {
    auto part = [](const std::string& id, const std::string& type, const std::string& props) {
        return R"({"id":")" + id + R"(","type":")" + type +
               R"(","x":0,"y":0,"rotation":0,"terminals":[{"id":")" + id + R"(.0"},{"id":")" + id +
               R"(.1"}],"properties":)" + props + "}";
    };
    auto wire = [](int n, const std::string& from, const std::string& to) {
        return R"({"id":"w)" + std::to_string(n) + R"(","fromTerminal":")" + from +
               R"(","toTerminal":")" + to + R"("})";
    };
    std::string components = part("bat", "battery", R"({"voltage":5})");
    std::string wires;
    std::string previous = "bat.1";
    // For two resistors the wires run bat.1 to r1.0, r1.1 to r2.0, r2.1 to led.0 and led.1 to
    // bat.0, numbered w1 to w4.
    for (int i = 1; i <= resistors; ++i) {
        const std::string id = "r" + std::to_string(i);
        components += "," + part(id, "resistor", R"({"resistance":)" + std::to_string(ohms) + "}");
        wires += (i > 1 ? "," : "") + wire(i, previous, id + ".0");
        previous = id + ".1";
    }
    components += "," + part("led", "led", R"({"color":"red"})");
    // The leading comma relies on the loop having written a wire, so resistors must be at least 1.
    wires +=
        "," + wire(resistors + 1, previous, "led.0") + "," + wire(resistors + 2, "led.1", "bat.0");
    return R"({"version":2,"name":"Chain","activeCircuitId":"c","circuits":[{"id":"c",)"
           R"("name":"Chain","circuit":{"components":[)" +
           components + R"(],"wires":[)" + wires + "]}}]}";
}

}  // namespace voltaro::testing
