#pragma once

#include <vector>

#include <QString>

#include "model/circuit.h"

namespace voltaro {

// A part as the plots name it: its readable name by type and order among the parts
// ("Resistor 2"), never its id.
QString partCaption(const std::vector<Component>& components, const Component& component);

}  // namespace voltaro
