#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/circuit.h"

namespace voltaro {

// The short word people use for a type ("ESP32", "OLED"), the catalogue label where it is short.
std::string shortTypeName(std::string_view type);

// Readable names by type and order in the circuit ("Resistor 2", "LED 1"): computed from the
// list each time, never stored, so they follow deletions and never collide within a circuit.
std::unordered_map<std::string, std::string> readablePartNames(
    const std::vector<Component>& components);

// The readable name of one part of the list; its id when the list does not hold it.
std::string readablePartName(const std::vector<Component>& components,
                             std::string_view componentId);

}  // namespace voltaro
