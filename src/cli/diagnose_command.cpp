/*
 * Solves one circuit of a project file once and prints what the diagnosis finds as a JSON array on
 * one line, in the order diagnoseCircuit gives. runDiagnose turns each finding into an object
 * through findingToJson, and the registration at the end ties it to its command name and usage.
 */
#include <iostream>

#include "analysis/diagnostics.h"
#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "cli_common.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* DIAGNOSE_USAGE = "diagnose FILE [--circuit ID_OR_NAME]";

nlohmann::ordered_json findingToJson(const Finding& finding) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = finding.id;
    json["severity"] = finding.severity;
    json["message"] = finding.message;
    json["componentIds"] = finding.componentIds;
    return json;
}

int runDiagnose(const std::vector<std::string>& args) {
    auto chosen = readChosenCircuit("diagnose", DIAGNOSE_USAGE, args);
    if (!chosen) return 2;
    const Circuit& circuit = chosen->circuit().circuit;

    const SolveResult solve = solveCircuit(circuit);
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& finding : diagnoseCircuit(buildGraph(circuit), &solve)) {
        findings.push_back(findingToJson(finding));
    }
    printJsonLine(findings);
    // Findings do not change the status: a circuit with many ends in 0 just like one that prints
    // an empty array.
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("diagnose", DIAGNOSE_USAGE,
                    "Prints the diagnostics panel's findings after one solve, as JSON.",
                    runDiagnose);

}  // namespace voltaro::cli
