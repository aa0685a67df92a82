#pragma once

#include <string>
#include <vector>

#include "model/circuit.h"
#include "model/node_numbering.h"

namespace voltaro {

// The circuit's components, copied, with every terminal's `nodeId` set to "n0", "n1", ...
// in order of first appearance. Wires are left out: callers keep the circuit's own list.
struct Netlist {
    std::vector<Component> components;
    int nodeCount = 0;
};

Netlist buildGraph(const Circuit& circuit);
Netlist buildGraph(const std::vector<Component>& components, const std::vector<Wire>& wires);

// The same naming as node numbers, without copying the components: node k is named "n<k>".
// The terminals of component i are terminalNodes[firstTerminal[i]] onward, in list order;
// firstTerminal has one entry more than there are components.
using NodeAssignment = NodeNumbering;

NodeAssignment assignNodes(const std::vector<Component>& components,
                           const std::vector<Wire>& wires);
// The netlist of components whose nodes are already assigned.
Netlist buildGraph(const std::vector<Component>& components, const NodeAssignment& nodes);
// Names each terminal's node from `nodes`; `components` are the first of those the nodes were
// assigned to, in list order.
void nameTerminalNodes(std::vector<Component>& components, const NodeAssignment& nodes);

// "n" followed by the node number.
std::string nodeName(int node);
// Whether node x's name comes before node y's as text ("n10" before "n2"), without making
// the names.
bool nodeNameLess(int x, int y);

}  // namespace voltaro
