#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace voltaro::cli {

// A command gets its arguments after the command name and returns the exit status.
using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct CommandInfo {
    std::string usage;        // "solve FILE [--circuit ID_OR_NAME]": help, errors, completions
    std::string description;  // one line for help and the manual page
    CommandFn run;
};

std::map<std::string, CommandInfo>& commandRegistry();

struct CommandRegistration {
    CommandRegistration(const std::string& name, std::string usage, std::string description,
                        CommandFn run) {
        commandRegistry()[name] =
            CommandInfo{std::move(usage), std::move(description), std::move(run)};
    }
};

}  // namespace voltaro::cli

#define VOLTARO_CLI_CONCAT2(a, b) a##b
#define VOLTARO_CLI_CONCAT(a, b) VOLTARO_CLI_CONCAT2(a, b)
// Registers a command at start-up; each command lives in a file of its own.
#define VOLTARO_CLI_COMMAND(name, usage, description, fn)                                        \
    static ::voltaro::cli::CommandRegistration VOLTARO_CLI_CONCAT(voltaroCliCommand_, __LINE__)( \
        name, usage, description, fn)
