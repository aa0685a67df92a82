/*
 * Turns components and wires into a netlist whose terminals carry node names. assignNodes gets the
 * numbers from numberNodes, buildGraph copies the components, and nameTerminalNodes writes the
 * numbers onto the copies as text, leaving the caller's components unchanged.
 */
#include "analysis/netlist.h"

#include <cstdint>
#include <functional>
#include <string_view>

#include "model/node_numbering.h"

namespace voltaro {

std::string nodeName(int node) {
    return "n" + std::to_string(node);
}

bool nodeNameLess(int x, int y) {
    // The digits of the shorter number, scaled to the other's length, decide; on a tie the
    // shorter one is a prefix of the other and comes first.
    auto digits = [](int n) {
        int count = 1;
        for (; n >= 10; n /= 10) ++count;
        return count;
    };
    const int dx = digits(x), dy = digits(y);
    // For 10 and 2 this compares 10 with 20, so n10 comes first; 1 and 10 tie at 10 and the
    // shorter n1 wins. Scaling 9 to ten digits would overflow an int, hence long long.
    long long sx = x, sy = y;
    for (int k = dx; k < dy; ++k) sx *= 10;
    for (int k = dy; k < dx; ++k) sy *= 10;
    return sx != sy ? sx < sy : dx < dy;
}

NodeAssignment assignNodes(const std::vector<Component>& components,
                           const std::vector<Wire>& wires) {
    return numberNodes(
        components, [](const Component& part) -> const auto& { return part.terminals; },
        [](const Terminal& terminal) { return std::string_view(terminal.id); }, wires,
        [](const Wire& wire) {
            return std::pair<std::string_view, std::string_view>(wire.fromTerminal,
                                                                 wire.toTerminal);
        });
}

Netlist buildGraph(const std::vector<Component>& components, const std::vector<Wire>& wires) {
    return buildGraph(components, assignNodes(components, wires));
}

Netlist buildGraph(const std::vector<Component>& components, const NodeAssignment& nodes) {
    Netlist netlist;
    netlist.nodeCount = nodes.nodeCount;
    netlist.components = components;
    nameTerminalNodes(netlist.components, nodes);
    return netlist;
}

void nameTerminalNodes(std::vector<Component>& components, const NodeAssignment& nodes) {
    // One counter runs across all components because terminalNodes is a flat list; the walk must
    // keep the order in which the nodes were assigned.
    std::size_t k = 0;
    for (auto& component : components) {
        for (auto& terminal : component.terminals) {
            terminal.nodeId = nodeName(nodes.terminalNodes[k++]);
        }
    }
}

Netlist buildGraph(const Circuit& circuit) {
    // A null list counts as empty. Being static, the empty vectors can be bound by reference
    // without copying the circuit's lists.
    static const std::vector<Component> noComponents;
    static const std::vector<Wire> noWires;
    return buildGraph(circuit.components ? *circuit.components : noComponents,
                      circuit.wires ? *circuit.wires : noWires);
}

}  // namespace voltaro
