#include <iostream>

#include "analysis/circuit_summary.h"
#include "cli_common.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* SUMMARIZE_USAGE = "summarize FILE [--circuit ID_OR_NAME]";

int runSummarize(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"circuit"});
    if (parsed.error.empty() && parsed.positional.size() != 1) {
        parsed.error = parsed.positional.empty() ? "missing FILE" : "more than one FILE";
    }
    if (!parsed.error.empty()) {
        std::cerr << "voltaro-cli summarize: " << parsed.error << "\nusage: voltaro-cli "
                  << SUMMARIZE_USAGE << "\n";
        return 2;
    }
    const std::string& path = parsed.positional.front();
    auto file = readProjectFile(path);
    if (!file) return 2;
    const ProjectCircuit* chosen = chooseCircuit(*file, path, parsed.last("circuit").value_or(""));
    if (!chosen) return 2;
    // The summary itself has no final line feed; the terminal gets one.
    std::cout << summarizeCircuit(chosen->circuit) << "\n";
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("summarize", SUMMARIZE_USAGE, runSummarize);

}  // namespace voltaro::cli
