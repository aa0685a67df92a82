#include <iostream>

#include "analysis/circuit_summary.h"
#include "cli_common.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* SUMMARIZE_USAGE = "summarize FILE [--circuit ID_OR_NAME]";

int runSummarize(const std::vector<std::string>& args) {
    auto chosen = readChosenCircuit("summarize", SUMMARIZE_USAGE, args);
    if (!chosen) return 2;
    // The summary itself has no final line feed; the terminal gets one.
    std::cout << summarizeCircuit(chosen->circuit().circuit) << "\n";
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("summarize", SUMMARIZE_USAGE,
                    "Prints the plain-text circuit summary that the AI assistant is given.",
                    runSummarize);

}  // namespace voltaro::cli
