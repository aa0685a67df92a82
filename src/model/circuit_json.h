#pragma once

#include <nlohmann/json.hpp>

#include "model/circuit.h"
#include "model/result.h"

namespace voltaro {

using OrderedJson = nlohmann::ordered_json;

// A number as JSON: whole numbers in the safe integer range are written without a fraction
// (220, not 220.0), so files read the same in any JSON reader.
OrderedJson jsonNumber(double value);

OrderedJson terminalToJson(const Terminal& terminal);
OrderedJson componentToJson(const Component& component);
OrderedJson wireToJson(const Wire& wire);
// {"components": [...], "wires": [...]}
OrderedJson circuitToJson(const Circuit& circuit);

// Readers of the stored and exported forms. Missing numbers read as 0 and a missing property
// record as empty; a record that cannot be a part at all (no text id, a type outside the
// catalogue, a terminal count that is not its type's) is refused with the reason.
Result<Terminal> terminalFromJson(const OrderedJson& json, const std::string& componentId);
Result<Component> componentFromJson(const OrderedJson& json);
Result<Wire> wireFromJson(const OrderedJson& json);
Result<Circuit> circuitFromJson(const OrderedJson& json);

}  // namespace voltaro
