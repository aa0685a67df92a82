#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace voltaro {

// A part's named values. Kept as the JSON object it was read from so that every key a file
// carries survives a load and a save, in its order.
using PropertyRecord = nlohmann::ordered_json;

struct Terminal {
    std::string id;
    std::string componentId;
    double x = 0;
    double y = 0;
    std::optional<std::string> nodeId;  // set only in the netlist builder's copy
    std::optional<std::string> label;   // only on the pins of multi-pin parts

    bool operator==(const Terminal&) const = default;
};

struct Component {
    std::string id;
    std::string type;
    double x = 0;
    double y = 0;
    int rotation = 0;
    std::vector<Terminal> terminals;
    PropertyRecord properties = PropertyRecord::object();

    bool operator==(const Component&) const = default;
};

struct Wire {
    std::string id;
    std::string fromTerminal;
    std::string toTerminal;

    bool operator==(const Wire&) const = default;
};

// Published lists are shared and never changed: "did it change" is pointer identity.
using ComponentList = std::shared_ptr<const std::vector<Component>>;
using WireList = std::shared_ptr<const std::vector<Wire>>;

// The part with this id, or null.
const Component* findComponentById(const std::vector<Component>& components, std::string_view id);

const ComponentList& emptyComponentList();
const WireList& emptyWireList();

inline ComponentList makeComponentList(std::vector<Component> components) {
    return std::make_shared<const std::vector<Component>>(std::move(components));
}
inline WireList makeWireList(std::vector<Wire> wires) {
    return std::make_shared<const std::vector<Wire>>(std::move(wires));
}

struct Circuit {
    ComponentList components = emptyComponentList();
    WireList wires = emptyWireList();

    // Same content, whether or not the lists are shared.
    bool sameContent(const Circuit& other) const {
        return *components == *other.components && *wires == *other.wires;
    }
    // Same lists (the store's notion of "unchanged").
    bool sameLists(const Circuit& other) const {
        return components == other.components && wires == other.wires;
    }
};

}  // namespace voltaro
