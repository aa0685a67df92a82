/*
 * Decides whether a circuit has too many unknowns to solve, and builds the result that says so.
 * exceedsUnknownLimit tries a cheap upper bound before limitedUnknowns does the exact count, which
 * covers touched nodes, source currents and drive currents, less the reference node that
 * chooseReference helps to pick.
 */
#include "analysis/size_limit.h"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "analysis/solver.h"
#include "model/parts/part_specs.h"

namespace voltaro {

namespace {

// A type without a spec is treated like a part that plays no electrical role.
ElectricalClass classOf(const Component& component) {
    const PartSpec* spec = findPartSpec(component.type);
    return spec == nullptr ? ElectricalClass::None : spec->electricalClass;
}

}  // namespace

// The reference is the first terminal of the first ground, else of the first voltage source, else
// of the first electrical part, else of the first component. Only the first two cases set byParts.
// List order breaks ties, so reordering components can move the reference.
ReferenceChoice chooseReference(const std::vector<Component>& components,
                                const NodeAssignment& nodes) {
    if (components.empty()) return {};
    auto firstWhere = [&](auto rule) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < components.size(); ++i) {
            if (rule(components[i])) return i;
        }
        return std::nullopt;
    };
    auto decider = firstWhere([](const Component& c) { return c.type == "ground"; });
    if (!decider) {
        decider = firstWhere(
            [](const Component& c) { return classOf(c) == ElectricalClass::VoltageSource; });
    }
    ReferenceChoice choice;
    choice.byParts = decider.has_value();
    if (!decider) {
        decider =
            firstWhere([](const Component& c) { return classOf(c) != ElectricalClass::None; });
    }
    const std::size_t i = decider.value_or(0);
    if (nodes.terminalCount(i) > 0) choice.node = nodes.nodeOf(i, 0);
    return choice;
}

long long limitedUnknowns(const std::vector<Component>& components, const NodeAssignment& nodes,
                          const std::vector<PinDrive>& drives) {
    if (components.empty()) return 0;
    std::vector<bool> touched(static_cast<std::size_t>(nodes.nodeCount), false);
    long long unknowns = 0;
    // Each node is counted once, however many terminals or drives meet on it.
    auto touch = [&](int node) {
        if (!touched[static_cast<std::size_t>(node)]) ++unknowns;
        touched[static_cast<std::size_t>(node)] = true;
    };
    for (std::size_t i = 0; i < components.size(); ++i) {
        const ElectricalClass kind = classOf(components[i]);
        if (kind == ElectricalClass::None) continue;
        // A voltage source adds its current as an unknown besides its nodes.
        if (kind == ElectricalClass::VoltageSource) ++unknowns;
        for (std::size_t t = 0; t < nodes.terminalCount(i); ++t) touch(nodes.nodeOf(i, t));
    }
    std::optional<int> firstDriveGround;
    if (!drives.empty()) {
        std::unordered_map<std::string_view, int> terminalNodes;
        for (std::size_t i = 0; i < components.size(); ++i) {
            for (std::size_t t = 0; t < components[i].terminals.size(); ++t) {
                // If a terminal id occurs twice, the first one keeps its node.
                terminalNodes.try_emplace(components[i].terminals[t].id, nodes.nodeOf(i, t));
            }
        }
        auto lookUp = [&](const std::string& id) -> std::optional<int> {
            auto it = terminalNodes.find(id);
            // An id that matches no terminal adds no node.
            if (it == terminalNodes.end()) return std::nullopt;
            touch(it->second);
            return it->second;
        };
        for (std::size_t j = 0; j < drives.size(); ++j) {
            lookUp(drives[j].terminalId);
            const auto ground = lookUp(drives[j].groundTerminalId);
            if (j == 0) firstDriveGround = ground;
            // A drive without positive series resistance needs a current unknown, as a voltage
            // source does; written as a negation, the test also catches NaN.
            if (!(drives[j].seriesOhms > 0)) ++unknowns;
        }
    }
    const std::optional<int> reference =
        chooseReference(components, nodes).withDrives(firstDriveGround);
    // The reference is subtracted only if it was counted. One source and one resistor in a loop
    // give two nodes plus one current, less the reference: 2 unknowns.
    if (reference && touched[static_cast<std::size_t>(*reference)]) --unknowns;
    return unknowns;
}

bool exceedsUnknownLimit(const std::vector<Component>& components, const NodeAssignment& nodes,
                         const std::vector<PinDrive>& drives) {
    // Every unknown is a node, a part or a drive: most circuits are ruled out at once.
    const auto bound = static_cast<long long>(nodes.nodeCount) +
                       static_cast<long long>(components.size()) +
                       static_cast<long long>(drives.size());
    // The exact count can't exceed this bound, so a circuit within it needs no node walk.
    if (bound <= MAX_UNKNOWNS) return false;
    return limitedUnknowns(components, nodes, drives) > MAX_UNKNOWNS;
}

// The broken ids still travel with the failed result, so they aren't lost when no solve takes
// place.
SolveResult oversizedResult(IdSet broken) {
    SolveResult result;
    result.converged = false;
    result.error = CIRCUIT_TOO_LARGE_ERROR;
    result.brokenComponentIds = std::move(broken);
    return result;
}

}  // namespace voltaro
