/*
 * Finds parts by id, the first match winning, and supplies the shared empty lists a default
 * Circuit starts with.
 */
#include "model/circuit.h"

namespace voltaro {

const Component* findComponentById(const std::vector<Component>& components, std::string_view id) {
    for (const Component& component : components) {
        if (component.id == id) return &component;
    }
    return nullptr;
}

const ComponentList& emptyComponentList() {
    // Built once, so two default circuits hold the same pointer and sameLists finds them
    // unchanged.
    static const ComponentList empty = std::make_shared<const std::vector<Component>>();
    return empty;
}

const WireList& emptyWireList() {
    static const WireList empty = std::make_shared<const std::vector<Wire>>();
    return empty;
}

}  // namespace voltaro
