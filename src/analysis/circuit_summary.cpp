/*
 * Turns a circuit into a short plain text for the assistant: a count, one line per listed part,
 * then the nodes that tie listed parts together. Nodes are numbered over the whole circuit first,
 * and the numbers are then written onto copies of the first parts, up to the limit, so a cut list
 * still shows the node names of the full circuit. The shared-node section is built from those same
 * copies and refers to them by pointer, so the copied list must stay unchanged until the text is
 * done.
 */
#include "analysis/circuit_summary.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "analysis/netlist.h"
#include "model/format.h"
#include "model/parts/catalog.h"

namespace voltaro {

namespace {

std::string displayLabel(const Component& component) {
    return componentLabel(component.type);
}

std::string componentLine(const Component& component) {
    std::string line = "- " + displayLabel(component) + " (id " + component.id + ")";
    std::string value = getValueLabel(component);
    if (!value.empty()) line += ", value: " + value;
    line += ", terminals on nodes: ";
    bool first = true;
    for (const Terminal& terminal : component.terminals) {
        if (!first) line += ", ";
        first = false;
        // A terminal without a node gives an empty name, so a labelled one still appears, as "A="
        // with nothing after it.
        std::string node = terminal.nodeId.value_or("");
        if (terminal.label && !terminal.label->empty()) {
            line += *terminal.label + "=" + node;
        } else {
            line += node;
        }
    }
    return line;
}

// Node id -> the distinct listed components on it, nodes in order of first appearance.
struct SharedNode {
    std::string nodeId;
    // Points into the list given to nodesOf, which must outlive the result and not be resized.
    std::vector<const Component*> components;
};

std::vector<SharedNode> nodesOf(const std::vector<Component>& listed) {
    std::vector<SharedNode> nodes;
    std::unordered_map<std::string_view, std::size_t> index;
    for (const Component& component : listed) {
        for (const Terminal& terminal : component.terminals) {
            if (!terminal.nodeId) continue;
            // The map holds a position rather than a pointer, because the vector may move its
            // elements as it grows. The first node gets 0, the next new one 1; a node seen again
            // keeps its earlier position.
            auto [it, added] = index.try_emplace(*terminal.nodeId, nodes.size());
            if (added) nodes.push_back(SharedNode{*terminal.nodeId, {}});
            auto& members = nodes[it->second].components;
            // Distinct by position in the list, so parts sharing a damaged id still count twice.
            if (std::find(members.begin(), members.end(), &component) == members.end()) {
                members.push_back(&component);
            }
        }
    }
    return nodes;
}

}  // namespace

std::string summarizeCircuit(const Circuit& circuit) {
    if (!circuit.components || circuit.components->empty()) {
        return "The circuit canvas is empty -- no components placed yet.";
    }
    // Node numbers come from the whole circuit; only the listed parts are copied to carry them.
    const std::vector<Component>& all = *circuit.components;
    const NodeAssignment nodes =
        assignNodes(all, circuit.wires ? *circuit.wires : *emptyWireList());
    const std::size_t total = all.size();
    // With 75 parts, 60 are copied here and the line after the list reports 15 more.
    std::vector<Component> listed(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                 total, SUMMARY_COMPONENT_LIMIT)));
    nameTerminalNodes(listed, nodes);

    std::vector<std::string> lines;
    lines.push_back(std::to_string(total) + " component(s):");
    for (const Component& component : listed) lines.push_back(componentLine(component));
    if (total > SUMMARY_COMPONENT_LIMIT) {
        lines.push_back("... and " + std::to_string(total - SUMMARY_COMPONENT_LIMIT) +
                        " more component(s) not listed.");
    }

    std::vector<SharedNode> shared = nodesOf(listed);
    // A part with both terminals on one node was entered once there, so that node is dropped
    // unless a second listed part joins it.
    std::erase_if(shared, [](const SharedNode& node) { return node.components.size() < 2; });
    if (!shared.empty()) {
        lines.push_back("Nodes with more than one component attached (i.e. wired together):");
        for (const SharedNode& node : shared) {
            std::string line = "- " + node.nodeId + ": ";
            for (std::size_t i = 0; i < node.components.size(); ++i) {
                if (i > 0) line += ", ";
                line += displayLabel(*node.components[i]) + " (" + node.components[i]->id + ")";
            }
            lines.push_back(std::move(line));
        }
    }

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\n";
        text += lines[i];
    }
    return text;
}

}  // namespace voltaro
