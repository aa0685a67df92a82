#include <iostream>

#include "analysis/solver.h"
#include "cli_common.h"
#include "command_registry.h"
#include "output_json.h"

namespace voltaro::cli {

namespace {

constexpr const char* SOLVE_USAGE = "solve FILE [--circuit ID_OR_NAME]";

int runSolve(const std::vector<std::string>& args) {
    auto chosen = readChosenCircuit("solve", SOLVE_USAGE, args);
    if (!chosen) return 2;
    printJsonLine(solveResultToJson(solveCircuit(chosen->circuit().circuit)));
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND(
    "solve", SOLVE_USAGE,
    "Solves the circuit once, with no board pins driven, and prints the result as JSON.", runSolve);

}  // namespace voltaro::cli
