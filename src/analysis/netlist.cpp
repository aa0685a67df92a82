#include "analysis/netlist.h"

#include <string_view>
#include <unordered_map>

namespace voltaro {

namespace {

// Disjoint sets over terminal ids, with path compression and no ranking.
class TerminalSets {
  public:
    explicit TerminalSets(std::size_t capacity) {
        parent_.reserve(capacity);
        index_.reserve(capacity);
    }

    // The set of a terminal id, made on first sight. Terminals that share an id share a set.
    int add(std::string_view id) {
        auto [it, inserted] = index_.try_emplace(id, static_cast<int>(parent_.size()));
        if (inserted) parent_.push_back(it->second);
        return it->second;
    }

    // -1 for an id that no terminal carries.
    int find(std::string_view id) const {
        auto it = index_.find(id);
        return it == index_.end() ? -1 : it->second;
    }

    int root(int set) {
        int top = set;
        while (parent_[top] != top) top = parent_[top];
        while (parent_[set] != top) {
            int next = parent_[set];
            parent_[set] = top;
            set = next;
        }
        return top;
    }

    // The root of the first set becomes a child of the root of the second.
    void join(int child, int parentSide) {
        int a = root(child);
        int b = root(parentSide);
        if (a != b) parent_[a] = b;
    }

    std::size_t size() const { return parent_.size(); }

  private:
    std::vector<int> parent_;
    std::unordered_map<std::string_view, int> index_;
};

}  // namespace

std::string nodeName(int node) {
    return "n" + std::to_string(node);
}

NodeAssignment assignNodes(const std::vector<Component>& components,
                           const std::vector<Wire>& wires) {
    NodeAssignment result;
    result.firstTerminal.reserve(components.size() + 1);
    std::size_t terminalTotal = 0;
    for (const auto& component : components) {
        result.firstTerminal.push_back(static_cast<int>(terminalTotal));
        terminalTotal += component.terminals.size();
    }
    result.firstTerminal.push_back(static_cast<int>(terminalTotal));

    TerminalSets sets(terminalTotal);
    std::vector<int> terminalSet;
    terminalSet.reserve(terminalTotal);
    for (const auto& component : components) {
        for (const auto& terminal : component.terminals)
            terminalSet.push_back(sets.add(terminal.id));
    }

    // A wire that names a terminal the circuit no longer has is left over from a removed part.
    for (const auto& wire : wires) {
        int from = sets.find(wire.fromTerminal);
        int to = sets.find(wire.toTerminal);
        if (from >= 0 && to >= 0) sets.join(from, to);
    }

    std::vector<int> rootName(sets.size(), -1);
    result.terminalNodes.reserve(terminalTotal);
    for (int set : terminalSet) {
        int& name = rootName[sets.root(set)];
        if (name < 0) name = result.nodeCount++;
        result.terminalNodes.push_back(name);
    }
    return result;
}

Netlist buildGraph(const std::vector<Component>& components, const std::vector<Wire>& wires) {
    NodeAssignment nodes = assignNodes(components, wires);
    Netlist netlist;
    netlist.nodeCount = nodes.nodeCount;
    netlist.components = components;
    std::size_t k = 0;
    for (auto& component : netlist.components) {
        for (auto& terminal : component.terminals) {
            terminal.nodeId = nodeName(nodes.terminalNodes[k++]);
        }
    }
    return netlist;
}

Netlist buildGraph(const Circuit& circuit) {
    static const std::vector<Component> noComponents;
    static const std::vector<Wire> noWires;
    return buildGraph(circuit.components ? *circuit.components : noComponents,
                      circuit.wires ? *circuit.wires : noWires);
}

}  // namespace voltaro
