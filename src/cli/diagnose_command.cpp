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
    ParsedArgs parsed = parseArgs(args, {"circuit"});
    if (parsed.error.empty() && parsed.positional.size() != 1) {
        parsed.error = parsed.positional.empty() ? "missing FILE" : "more than one FILE";
    }
    if (!parsed.error.empty()) {
        std::cerr << "voltaro-cli diagnose: " << parsed.error << "\nusage: voltaro-cli "
                  << DIAGNOSE_USAGE << "\n";
        return 2;
    }
    const std::string& path = parsed.positional.front();
    auto file = readProjectFile(path);
    if (!file) return 2;
    const ProjectCircuit* chosen = chooseCircuit(*file, path, parsed.last("circuit").value_or(""));
    if (!chosen) return 2;

    const SolveResult solve = solveCircuit(chosen->circuit);
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& finding : diagnoseCircuit(buildGraph(chosen->circuit), &solve)) {
        findings.push_back(findingToJson(finding));
    }
    printJsonLine(findings);
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("diagnose", DIAGNOSE_USAGE, runDiagnose);

}  // namespace voltaro::cli
