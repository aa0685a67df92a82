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

class JsonWriter;
// The same forms written straight to text, byte for byte what dumping the trees above gives.
void writeTerminal(JsonWriter& writer, const Terminal& terminal);
void writeComponent(JsonWriter& writer, const Component& component);
void writeWire(JsonWriter& writer, const Wire& wire);
void writeCircuit(JsonWriter& writer, const Circuit& circuit);

// What a reader does with a part whose type is outside the catalogue. Files handed in from
// outside refuse it with its id named; the user's own stored work keeps it as it stands (it may
// come from a newer version), so that nothing vanishes from view: such a part is drawn bare
// and takes no part in the solve.
enum class UnknownTypes { Refuse, Keep };

// Readers of the stored and exported forms. Missing numbers read as 0 and a missing property
// record as empty; a record that cannot be a part at all (no text id, a known type with a
// terminal count that is not its type's, an unknown type unless kept) is refused with the
// reason.
Result<Terminal> terminalFromJson(const OrderedJson& json, const std::string& componentId);
Result<Component> componentFromJson(const OrderedJson& json,
                                    UnknownTypes unknown = UnknownTypes::Refuse);
Result<Wire> wireFromJson(const OrderedJson& json);
Result<Circuit> circuitFromJson(const OrderedJson& json,
                                UnknownTypes unknown = UnknownTypes::Refuse);

}  // namespace voltaro
