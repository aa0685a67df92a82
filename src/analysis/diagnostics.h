#pragma once
// Rule-based findings about a circuit and its latest solve: the Diagnostics panel lists
// them, the assistant explains them and the narration reports when they come and go.

#include <string>
#include <vector>

#include "analysis/netlist.h"
#include "analysis/solve_result.h"

namespace voltaro {

struct Finding {
    std::string id;        // rule and component id, unique within one list
    std::string severity;  // "error", "warning" or "info"
    std::string message;
    std::vector<std::string> componentIds;  // empty for circuit-wide findings

    bool operator==(const Finding&) const = default;
};

// graph: buildGraph of the circuit; solveResult: its latest solve, or null when there is
// none. Findings come in rule order. Pure.
std::vector<Finding> diagnoseCircuit(const Netlist& graph, const SolveResult* solveResult);

}  // namespace voltaro
