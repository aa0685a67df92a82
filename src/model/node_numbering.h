#pragma once
// Node numbering of a circuit's terminals, shared by the file outline (which counts a file's
// unknowns before building records) and the netlist, so that the two always agree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string_view>
#include <vector>

namespace voltaro {

// Disjoint sets of the numbers 0 .. count - 1 (node numbers, part indices), with path
// halving. Only which numbers share a set is meant; which one is a set's root is not.
class NodeSets {
  public:
    explicit NodeSets(std::size_t count) : parent_(count) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }
    int root(int node) {
        while (parent_[static_cast<std::size_t>(node)] != node) {
            int& parent = parent_[static_cast<std::size_t>(node)];
            node = parent = parent_[static_cast<std::size_t>(parent)];
        }
        return node;
    }
    void join(int a, int b) { parent_[static_cast<std::size_t>(root(a))] = root(b); }

  private:
    std::vector<int> parent_;
};

// Terminal id -> number, open addressing in one flat table: a node-based hash map would
// allocate once per terminal. Each slot keeps the hash beside the number so that a probe
// reads an id's text only when the hashes match. The ids must outlive the index.
class TerminalIndex {
  public:
    explicit TerminalIndex(std::size_t capacity) {
        std::size_t size = 16;  // not "slots": Qt reserves that word
        while (size < capacity * 2) size *= 2;
        slots_.assign(size, Slot{});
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

// Each part's terminals numbered by node: part i's are terminalNodes[firstTerminal[i]] on.
struct NodeNumbering {
    std::vector<int> terminalNodes;
    std::vector<int> firstTerminal;
    int nodeCount = 0;

    int nodeOf(std::size_t component, std::size_t terminal) const {
        return terminalNodes[static_cast<std::size_t>(firstTerminal[component]) + terminal];
    }
    std::size_t terminalCount(std::size_t component) const {
        return static_cast<std::size_t>(firstTerminal[component + 1] - firstTerminal[component]);
    }
};

// Terminals that share an id share a node, and so do terminals a wire joins; a wire naming a
// terminal that no part has (left over from a removed part) joins nothing. Nodes are numbered
// in order of first appearance. terminalsOf(part) gives a part's terminals, idOf(terminal)
// a terminal's id, and endsOf(wire) a wire's two terminal ids as a pair.
template <typename Parts, typename TerminalsOf, typename IdOf, typename Wires, typename EndsOf>
NodeNumbering numberNodes(const Parts& parts, TerminalsOf terminalsOf, IdOf idOf,
                          const Wires& wires, EndsOf endsOf) {
    NodeNumbering result;
    result.firstTerminal.reserve(parts.size() + 1);
    std::size_t total = 0;
    for (const auto& part : parts) {
        result.firstTerminal.push_back(static_cast<int>(total));
        total += terminalsOf(part).size();
    }
    result.firstTerminal.push_back(static_cast<int>(total));

    TerminalIndex index(total);
    std::vector<int> terminalSet;
    terminalSet.reserve(total);
    for (const auto& part : parts) {
        for (const auto& terminal : terminalsOf(part))
            terminalSet.push_back(index.add(idOf(terminal)));
    }
    NodeSets sets(index.size());
    for (const auto& wire : wires) {
        const auto [fromId, toId] = endsOf(wire);
        const int from = index.find(fromId), to = index.find(toId);
        if (from >= 0 && to >= 0) sets.join(from, to);
    }
    std::vector<int> rootName(index.size(), -1);
    result.terminalNodes.reserve(total);
    for (int set : terminalSet) {
        int& name = rootName[static_cast<std::size_t>(sets.root(set))];
        if (name < 0) name = result.nodeCount++;
        result.terminalNodes.push_back(name);
    }
    return result;
}

}  // namespace voltaro
