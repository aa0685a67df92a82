#include <iostream>

#include "analysis/solver.h"
#include "cli_common.h"
#include "command_registry.h"
#include "output_json.h"
#include "oversized_circuit.h"

namespace voltaro::cli {

namespace {

constexpr const char* SOLVE_USAGE = "solve FILE [--circuit ID_OR_NAME]";

int runSolve(const std::vector<std::string>& args) {
    auto parsed = parseFileAndCircuit("solve", SOLVE_USAGE, args);
    if (!parsed) return 2;
    const std::string& path = parsed->positional.front();
    const std::string choice = parsed->last("circuit").value_or("");
    auto text = readTextFile(path);
    if (!text) return 2;
    // A circuit too large to solve is refused from an outline of the file: building its
    // records would cost far more than the answer.
    std::optional<ProjectExport> file;
    if (mayHoldOversizedCircuit(*text)) {
        std::optional<SolveResult> refused;
        auto read = readProjectExportOutlined(*text, ProjectFileRules::Lenient,
                                              [&](ProjectOutline& outline) {
                                                  refused = refuseOversizedCircuit(outline, choice);
                                                  return refused.has_value();
                                              });
        if (read.stopped) {
            printSolveResult(*refused);
            return 0;
        }
        file = std::move(read.file);
    }
    // A file that does not read that way goes the tree way, which words why.
    if (!file) file = parseProjectText(path, *text);
    text.reset();
    auto chosen = chooseIn(path, std::move(file), choice);
    if (!chosen) return 2;
    printSolveResult(solveCircuit(chosen->circuit().circuit));
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND(
    "solve", SOLVE_USAGE,
    "Solves the circuit once, with no board pins driven, and prints the result as JSON.", runSolve);

}  // namespace voltaro::cli
