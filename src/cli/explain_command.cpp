/*
 * Solves one circuit, gathers its findings and sends them with a summary and the board sketches to
 * the AI backend, then prints the returned explanation as plain text. runExplain does the local
 * work first, so a file that yields no circuit ends in status 2 before a request is made.
 */
#include <iostream>

#include "ai/ai_errors.h"
#include "ai/chat_context.h"
#include "analysis/circuit_summary.h"
#include "analysis/diagnostics.h"
#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "backend_call.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* EXPLAIN_USAGE = "explain FILE [--circuit ID_OR_NAME]";

int runExplain(const std::vector<std::string>& args) {
    auto chosen = readChosenCircuit("explain", EXPLAIN_USAGE, args);
    if (!chosen) return 2;
    const Circuit& circuit = chosen->circuit().circuit;
    // The findings as diagnose prints them: after one solve.
    const SolveResult solve = solveCircuit(circuit);
    const std::vector<Finding> findings = diagnoseCircuit(buildGraph(circuit), &solve);
    const std::string summary = summarizeCircuit(circuit);
    const ApiResult result = callBackend([&](ApiClient& client, ApiCompletion done) {
        client.apiAiDiagnose(summary, findings, boardSketches(*circuit.components),
                             std::move(done));
    });
    // An answer that is ok but carries no explanation text becomes empty here as well, so it takes
    // the same failure path as a failed request.
    auto explanation = result.ok() ? result.textField("explanation") : std::nullopt;
    if (!explanation) return backendFailure(describeAiError(result));
    std::cout << *explanation << "\n";
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND(
    "explain", EXPLAIN_USAGE,
    "Asks the AI backend to explain the circuit's findings and prints the explanation.",
    runExplain);

}  // namespace voltaro::cli
