#pragma once
// Circuits for the analysis benchmarks, with ids shaped like the store's random UUIDs.

#include <string>
#include <vector>

#include "model/circuit.h"

namespace voltaro::bench {

class Generator {
  public:
    const Component& add(const std::string& type, const PropertyRecord& properties = {});
    void wire(const std::string& from, const std::string& to);
    Circuit circuit() const;
    std::size_t size() const { return parts_.size(); }

  private:
    std::vector<Component> parts_;
    std::vector<Wire> wires_;
};

// 60 parts: a 9 V battery, 10 LEDs, 5 switches and 44 resistors; three solves per call.
Circuit sixtyPartCircuit();
// A 9 V battery feeding rungs of a 1 kΩ series and a 2 kΩ shunt resistor, one node per rung,
// and a 1 kΩ load at the end when `parts` is even.
Circuit ladderCircuit(int parts);
// A square grid of 1 kΩ resistors with a 9 V battery across opposite corners: about `parts`
// parts on parts / 2 nodes.
Circuit meshCircuit(int parts);
// Resistors whose terminals are joined in random pairs: about one wire per terminal.
Circuit wiredResistors(int terminals);

}  // namespace voltaro::bench
