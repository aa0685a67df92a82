#pragma once

#include <cstddef>
#include <numeric>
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

}  // namespace voltaro
