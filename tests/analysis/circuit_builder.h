#pragma once
// Builds small circuits for tests: parts by id, wires by part id and terminal index or label.

#include <string>
#include <utility>
#include <vector>

#include "model/circuit.h"
#include "model/component_factory.h"

namespace voltaro::testing {

class CircuitBuilder {
  public:
    // Parts are placed apart on the grid so that nothing overlaps; the position plays no role.
    Component& add(const std::string& id, const std::string& type,
                   PropertyRecord properties = PropertyRecord::object()) {
        Component component =
            createComponent(id, type, 200.0 * static_cast<double>(components_.size()), 0);
        for (auto& [key, value] : properties.items()) component.properties[key] = value;
        components_.push_back(std::move(component));
        return components_.back();
    }

    // A terminal by index ("0", "1") or by label ("D13", "GND").
    std::string terminal(const std::string& componentId, const std::string& pin) const {
        for (const Component& component : components_) {
            if (component.id != componentId) continue;
            for (std::size_t i = 0; i < component.terminals.size(); ++i) {
                const Terminal& t = component.terminals[i];
                if ((t.label && *t.label == pin) || (!t.label && std::to_string(i) == pin)) {
                    return t.id;
                }
            }
        }
        return "missing:" + componentId + "." + pin;
    }

    CircuitBuilder& wire(const std::string& a, const std::string& pinA, const std::string& b,
                         const std::string& pinB) {
        wires_.push_back(
            Wire{"w" + std::to_string(wires_.size()), terminal(a, pinA), terminal(b, pinB)});
        return *this;
    }

    std::vector<Component>& components() { return components_; }
    Circuit circuit() const {
        return Circuit{makeComponentList(components_), makeWireList(wires_)};
    }

  private:
    std::vector<Component> components_;
    std::vector<Wire> wires_;
};

}  // namespace voltaro::testing
