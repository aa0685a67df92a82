#pragma once
// Runs the built voltaro-cli and collects what it printed.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace voltaro::testing {

struct CliOutput {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs a shell script (sh -c) in which $CLI names the built voltaro-cli; what the script
// prints on standard output and standard error is collected.
inline CliOutput runShell(const std::string& script) {
    const auto errPath = std::filesystem::temp_directory_path() /
                         ("voltaro-cli-test-" + std::to_string(::getpid()) + ".err");
    const std::string command = "CLI=" + shellQuoted(VOLTARO_CLI_PATH) + "; { " + script +
                                "\n} 2>" + shellQuoted(errPath.string());

    CliOutput output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.out.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    output.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errPath);
    std::stringstream text;
    text << err.rdbuf();
    output.err = text.str();
    std::filesystem::remove(errPath);
    return output;
}

inline CliOutput runCli(const std::vector<std::string>& args) {
    std::string command = "\"$CLI\"";
    for (const std::string& arg : args) command += " " + shellQuoted(arg);
    return runShell(command);
}

inline std::string dataFile(const std::string& name) {
    return std::string(VOLTARO_TEST_DATA_DIR) + "/" + name;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace voltaro::testing
