#include <iostream>

#include "analysis/solver.h"
#include "cli_common.h"
#include "command_registry.h"
#include "output_json.h"

namespace voltaro::cli {

namespace {

constexpr const char* SOLVE_USAGE = "solve FILE [--circuit ID_OR_NAME]";

int runSolve(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"circuit"});
    if (parsed.error.empty() && parsed.positional.size() != 1) {
        parsed.error = parsed.positional.empty() ? "missing FILE" : "more than one FILE";
    }
    if (!parsed.error.empty()) {
        std::cerr << "voltaro-cli solve: " << parsed.error << "\nusage: voltaro-cli " << SOLVE_USAGE
                  << "\n";
        return 2;
    }
    const std::string& path = parsed.positional.front();
    auto file = readProjectFile(path);
    if (!file) return 2;
    const ProjectCircuit* chosen = chooseCircuit(*file, path, parsed.last("circuit").value_or(""));
    if (!chosen) return 2;
    printJsonLine(solveResultToJson(solveCircuit(chosen->circuit)));
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("solve", SOLVE_USAGE, runSolve);

}  // namespace voltaro::cli
