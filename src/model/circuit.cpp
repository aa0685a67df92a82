#include "model/circuit.h"

namespace voltaro {

const ComponentList& emptyComponentList() {
    static const ComponentList empty = std::make_shared<const std::vector<Component>>();
    return empty;
}

const WireList& emptyWireList() {
    static const WireList empty = std::make_shared<const std::vector<Wire>>();
    return empty;
}

}  // namespace voltaro
