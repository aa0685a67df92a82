/*
 * Finds circuits too large to solve before their full records are built. mayHoldOversizedCircuit
 * is the cheap test on the raw text; refuseOversizedCircuit measures the chosen circuit in the
 * parsed outline and returns the refusal together with the ids of its broken parts.
 */
#include "oversized_circuit.h"

#include <cstring>

#include "analysis/size_limit.h"
#include "analysis/solver.h"

namespace voltaro::cli {

bool mayHoldOversizedCircuit(std::string_view text) {
    long long objects = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (
        (at = static_cast<const char*>(std::memchr(at, '{', static_cast<std::size_t>(end - at))))) {
        // A brace inside a string is counted too, which can only raise the count: true calls for a
        // closer look, while false settles the matter.
        if (++objects > MAX_UNKNOWNS) return true;
        ++at;
    }
    return false;
}

std::optional<SolveResult> refuseOversizedCircuit(const ProjectOutline& outline,
                                                  const std::string& idOrName) {
    const ProjectCircuit* chosen = findProjectCircuit(outline.file, idOrName);
    if (!chosen || !chosen->circuit.components) return std::nullopt;
    const std::vector<Component>& parts = *chosen->circuit.components;
    // outline.nodes runs parallel to the file's circuits, so the chosen circuit's offset in that
    // vector is also the index of its nodes.
    const NodeAssignment& nodes =
        outline.nodes[static_cast<std::size_t>(chosen - outline.file.circuits.data())];
    if (!exceedsUnknownLimit(parts, nodes)) return std::nullopt;
    const std::vector<bool> marks = markBrokenParts(parts, nodes);
    IdSet broken;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (marks[i]) broken.insert(parts[i].id);
    }
    return oversizedResult(std::move(broken));
}

}  // namespace voltaro::cli
