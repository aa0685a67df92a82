#pragma once
// The plain-text description of a circuit that every request to the assistant carries.

#include <cstddef>
#include <string>

#include "model/circuit.h"

namespace voltaro {

// Components listed in a summary; the rest are only counted.
inline constexpr std::size_t SUMMARY_COMPONENT_LIMIT = 60;

// Lines joined by "\n", none at the end. Pure.
std::string summarizeCircuit(const Circuit& circuit);

}  // namespace voltaro
