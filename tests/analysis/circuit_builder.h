#pragma once
// Builds small circuits for tests: parts by id, wires by part id and terminal index or label,
// instead of the generated terminal ids.

#include <string>
#include <utility>
#include <vector>

#include "model/circuit.h"
#include "model/parts/component_factory.h"

namespace voltaro::testing {

class CircuitBuilder {
  public:
    // A part with its type's defaults, overridden by the given properties. Parts are placed
    // apart on the grid so that nothing overlaps; the position plays no role.
    Component& add(const std::string& id, const std::string& type,
                   const PropertyRecord& properties = PropertyRecord::object()) {
        Component component =
            createComponent(id, type, 200.0 * static_cast<double>(components_.size()), 0);
        for (const auto& [key, value] : properties.items()) component.properties[key] = value;
        components_.push_back(std::move(component));
        return components_.back();
    }

    CircuitBuilder& part(const std::string& id, const std::string& type,
                         const PropertyRecord& properties = PropertyRecord::object()) {
        add(id, type, properties);
        return *this;
    }

    // A part with every property removed.
    CircuitBuilder& bare(const std::string& id, const std::string& type) {
        add(id, type).properties = PropertyRecord::object();
        return *this;
    }

    CircuitBuilder& wire(const std::string& from, int fromIndex, const std::string& to,
                         int toIndex) {
        return wireIds(terminalId(from, fromIndex), terminalId(to, toIndex));
    }

    // Pins by index text ("0", "1") or by label ("D13", "GND").
    CircuitBuilder& wire(const std::string& from, const std::string& fromPin, const std::string& to,
                         const std::string& toPin) {
        return wireIds(terminal(from, fromPin), terminal(to, toPin));
    }

    CircuitBuilder& wireIds(const std::string& fromTerminal, const std::string& toTerminal) {
        wires_.push_back(Wire{"w" + std::to_string(wires_.size()), fromTerminal, toTerminal});
        return *this;
    }

    // Two-terminal parts in a ring: each part's terminal 1 to the next part's terminal 0, the
    // last back to the first.
    CircuitBuilder& loop(const std::vector<std::string>& ids) {
        for (std::size_t i = 0; i < ids.size(); ++i) wire(ids[i], 1, ids[(i + 1) % ids.size()], 0);
        return *this;
    }

    const std::string& terminalId(const std::string& componentId, int index) const {
        return component(componentId).terminals.at(static_cast<std::size_t>(index)).id;
    }

    // A terminal id by index text or label; a made-up id for a pin the part lacks, so that
    // the wire is one the netlist ignores.
    std::string terminal(const std::string& componentId, const std::string& pin) const {
        for (const Component& c : components_) {
            if (c.id != componentId) continue;
            for (std::size_t i = 0; i < c.terminals.size(); ++i) {
                const Terminal& t = c.terminals[i];
                if ((t.label && *t.label == pin) || (!t.label && std::to_string(i) == pin)) {
                    return t.id;
                }
            }
        }
        return "missing:" + componentId + "." + pin;
    }

    // The index of a labelled pin, e.g. "GND" on a board.
    int pin(const std::string& componentId, const std::string& label) const {
        const auto& terminals = component(componentId).terminals;
        for (std::size_t i = 0; i < terminals.size(); ++i) {
            if (terminals[i].label == label) return static_cast<int>(i);
        }
        return -1;
    }

    const Component& component(const std::string& id) const {
        for (const auto& c : components_) {
            if (c.id == id) return c;
        }
        return components_.at(components_.size());  // throws: a typo in the test
    }

    std::vector<Component>& components() { return components_; }
    std::vector<Wire>& wires() { return wires_; }

    Circuit build() const { return Circuit{makeComponentList(components_), makeWireList(wires_)}; }

  private:
    std::vector<Component> components_;
    std::vector<Wire> wires_;
};

}  // namespace voltaro::testing
