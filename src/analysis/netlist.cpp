#include "analysis/netlist.h"

#include <cstdint>
#include <functional>
#include <string_view>

#include "analysis/node_sets.h"

namespace voltaro {

namespace {

// Terminal id -> set number, open addressing in one flat table: the builder runs on every
// tick, and a node-based hash map would allocate once per terminal. Each slot keeps the
// hash beside the number so that a probe reads an id's text only when the hashes match.
class TerminalIndex {
  public:
    explicit TerminalIndex(std::size_t capacity) {
        std::size_t slots = 16;
        while (slots < capacity * 2) slots *= 2;
        slots_.assign(slots, Slot{});
        keys_.reserve(capacity);
    }

    // The number of an id, given on first sight. Terminals that share an id share it.
    int add(std::string_view id) {
        const std::uint32_t hash = hashOf(id);
        std::size_t slot = hash & mask();
        for (; slots_[slot].number >= 0; slot = (slot + 1) & mask()) {
            if (matches(slots_[slot], hash, id)) return slots_[slot].number;
        }
        slots_[slot] = Slot{hash, static_cast<int>(keys_.size())};
        keys_.push_back(id);
        return slots_[slot].number;
    }

    // -1 for an id that no terminal carries.
    int find(std::string_view id) const {
        const std::uint32_t hash = hashOf(id);
        for (std::size_t slot = hash & mask(); slots_[slot].number >= 0;
             slot = (slot + 1) & mask()) {
            if (matches(slots_[slot], hash, id)) return slots_[slot].number;
        }
        return -1;
    }

    std::size_t size() const { return keys_.size(); }

  private:
    // Eight bytes a slot, so that the table of a large circuit stays in cache.
    struct Slot {
        std::uint32_t hash = 0;
        int number = -1;
    };
    static std::uint32_t hashOf(std::string_view id) {
        const std::size_t full = std::hash<std::string_view>{}(id);
        return static_cast<std::uint32_t>(full ^ (full >> 32));
    }
    std::size_t mask() const { return slots_.size() - 1; }
    bool matches(const Slot& slot, std::uint32_t hash, std::string_view id) const {
        return slot.hash == hash && keys_[static_cast<std::size_t>(slot.number)] == id;
    }
    std::vector<Slot> slots_;
    std::vector<std::string_view> keys_;
};

}  // namespace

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
    long long sx = x, sy = y;
    for (int k = dx; k < dy; ++k) sx *= 10;
    for (int k = dy; k < dx; ++k) sy *= 10;
    return sx != sy ? sx < sy : dx < dy;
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

    TerminalIndex index(terminalTotal);
    std::vector<int> terminalSet;
    terminalSet.reserve(terminalTotal);
    for (const auto& component : components) {
        for (const auto& terminal : component.terminals) {
            terminalSet.push_back(index.add(terminal.id));
        }
    }

    // A wire that names a terminal the circuit no longer has is left over from a removed part.
    NodeSets sets(index.size());
    for (const auto& wire : wires) {
        int from = index.find(wire.fromTerminal);
        int to = index.find(wire.toTerminal);
        if (from >= 0 && to >= 0) sets.join(from, to);
    }

    std::vector<int> rootName(index.size(), -1);
    result.terminalNodes.reserve(terminalTotal);
    for (int set : terminalSet) {
        int& name = rootName[sets.root(set)];
        if (name < 0) name = result.nodeCount++;
        result.terminalNodes.push_back(name);
    }
    return result;
}

Netlist buildGraph(const std::vector<Component>& components, const std::vector<Wire>& wires) {
    return buildGraph(components, assignNodes(components, wires));
}

Netlist buildGraph(const std::vector<Component>& components, const NodeAssignment& nodes) {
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
