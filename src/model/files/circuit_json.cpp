/*
 * Converts circuits to and from JSON. There are two ways out: the ToJson functions build a tree,
 * and the write functions send the same members in the same order to a JsonWriter. The way in is
 * circuitFromJson, which calls down through components to terminals and then reads the wires; the
 * first failure travels back up as the error of the whole circuit. Required ids and lists must be
 * there, while coordinates, rotation, owner, node, label and properties fall back quietly.
 */
#include "model/files/circuit_json.h"

#include <cmath>

#include "model/files/json_writer.h"
#include "model/files/number_conversion.h"
#include "model/parts/catalog.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {

namespace {

// 2^53 - 1: up to here a double holds every whole number exactly, beyond it neighbouring whole
// numbers start to share a value.
constexpr double MAX_SAFE_INTEGER = 9007199254740991.0;

// Whole-number floats inside a property record are written as integers too.
OrderedJson normalizedNumbers(const OrderedJson& value) {
    // Recursion reaches numbers nested at any depth: {"a": [5.0, 2.5]} becomes {"a": [5, 2.5]}.
    // Integers, texts, booleans and null are returned unchanged.
    if (value.is_number_float()) return jsonNumber(value.get<double>());
    if (value.is_object()) {
        OrderedJson out = OrderedJson::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out[it.key()] = normalizedNumbers(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        OrderedJson out = OrderedJson::array();
        for (const auto& item : value) out.push_back(normalizedNumbers(item));
        return out;
    }
    return value;
}

// A member of the wrong kind counts as missing, so "x": "12" gives the fallback and not 12.
double numberOr(const OrderedJson& json, const char* key, double fallback) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

// Gives nullptr both for a missing member and for one that is not text. The pointer leads into
// json and is good only while that value lives unchanged.
const std::string* textMember(const OrderedJson& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace

// 3.0 becomes the integer 3, while 2.5, NaN, infinities and whole numbers past the limit stay
// floats. The finite and range tests also keep the cast to long long within its range.
OrderedJson jsonNumber(double value) {
    // -0 stays a float so that it reads back with its sign.
    if (std::isfinite(value) && std::trunc(value) == value &&
        std::fabs(value) <= MAX_SAFE_INTEGER && !(value == 0 && std::signbit(value))) {
        return static_cast<long long>(value);
    }
    return value;
}

OrderedJson terminalToJson(const Terminal& terminal) {
    OrderedJson json = OrderedJson::object();
    json["id"] = terminal.id;
    json["componentId"] = terminal.componentId;
    json["x"] = jsonNumber(terminal.x);
    json["y"] = jsonNumber(terminal.y);
    // nodeId is written even when unset, as null, whereas an unset label is left out altogether.
    json["nodeId"] = terminal.nodeId ? OrderedJson(*terminal.nodeId) : OrderedJson(nullptr);
    if (terminal.label) json["label"] = *terminal.label;
    return json;
}

OrderedJson componentToJson(const Component& component) {
    OrderedJson json = OrderedJson::object();
    json["id"] = component.id;
    json["type"] = component.type;
    json["x"] = jsonNumber(component.x);
    json["y"] = jsonNumber(component.y);
    json["rotation"] = component.rotation;
    OrderedJson terminals = OrderedJson::array();
    for (const auto& terminal : component.terminals) terminals.push_back(terminalToJson(terminal));
    json["terminals"] = std::move(terminals);
    // Properties that are not an object are written as an empty one, so the member is present in
    // every component and has one shape.
    json["properties"] = component.properties.is_object() ? normalizedNumbers(component.properties)
                                                          : OrderedJson::object();
    return json;
}

OrderedJson wireToJson(const Wire& wire) {
    OrderedJson json = OrderedJson::object();
    json["id"] = wire.id;
    json["fromTerminal"] = wire.fromTerminal;
    json["toTerminal"] = wire.toTerminal;
    return json;
}

// Both list pointers are dereferenced without a test, so the circuit must have its components and
// wires set.
OrderedJson circuitToJson(const Circuit& circuit) {
    OrderedJson json = OrderedJson::object();
    OrderedJson components = OrderedJson::array();
    for (const auto& component : *circuit.components) {
        components.push_back(componentToJson(component));
    }
    OrderedJson wires = OrderedJson::array();
    for (const auto& wire : *circuit.wires) wires.push_back(wireToJson(wire));
    json["components"] = std::move(components);
    json["wires"] = std::move(wires);
    return json;
}

// Must stay in step with terminalToJson: a member added, renamed or moved in one has to change in
// the other for both outputs to agree.
void writeTerminal(JsonWriter& writer, const Terminal& terminal) {
    writer.beginObject();
    writer.textMember("id", terminal.id);
    writer.textMember("componentId", terminal.componentId);
    writer.numberMember("x", terminal.x);
    writer.numberMember("y", terminal.y);
    // The key is written once and exactly one branch supplies its value.
    writer.key("nodeId");
    if (terminal.nodeId) {
        writer.text(*terminal.nodeId);
    } else {
        writer.null();
    }
    if (terminal.label) writer.textMember("label", *terminal.label);
    writer.endObject();
}

// The streaming twin of componentToJson, with the same member order.
void writeComponent(JsonWriter& writer, const Component& component) {
    writer.beginObject();
    writer.textMember("id", component.id);
    writer.textMember("type", component.type);
    writer.numberMember("x", component.x);
    writer.numberMember("y", component.y);
    writer.key("rotation");
    writer.integer(component.rotation);
    writer.key("terminals");
    writer.beginArray();
    for (const auto& terminal : component.terminals) writeTerminal(writer, terminal);
    writer.endArray();
    writer.key("properties");
    if (component.properties.is_object()) {
        // Properties have no fixed members, so this part alone is still built as a tree before it
        // is written.
        writer.value(normalizedNumbers(component.properties));
    } else {
        writer.value(OrderedJson::object());
    }
    writer.endObject();
}

void writeWire(JsonWriter& writer, const Wire& wire) {
    writer.beginObject();
    writer.textMember("id", wire.id);
    writer.textMember("fromTerminal", wire.fromTerminal);
    writer.textMember("toTerminal", wire.toTerminal);
    writer.endObject();
}

// Needs both lists set, as circuitToJson does.
void writeCircuit(JsonWriter& writer, const Circuit& circuit) {
    writer.beginObject();
    writer.key("components");
    writer.beginArray();
    for (const auto& component : *circuit.components) writeComponent(writer, component);
    writer.endArray();
    writer.key("wires");
    writer.beginArray();
    for (const auto& wire : *circuit.wires) writeWire(writer, wire);
    writer.endArray();
    writer.endObject();
}

// componentId is the id of the enclosing component; it names the culprit in error messages and
// stands in as owner when the terminal names none.
Result<Terminal> terminalFromJson(const OrderedJson& json, const std::string& componentId) {
    if (!json.is_object()) {
        return Result<Terminal>::failure("component " + componentId +
                                         ": a terminal is not an object");
    }
    const std::string* id = textMember(json, "id");
    if (!id) {
        return Result<Terminal>::failure("component " + componentId + ": a terminal has no id");
    }
    Terminal terminal;
    terminal.id = *id;
    const std::string* owner = textMember(json, "componentId");
    terminal.componentId = owner ? *owner : componentId;
    terminal.x = numberOr(json, "x", 0);
    terminal.y = numberOr(json, "y", 0);
    // A null nodeId, as written for an unset one, is not text and so leaves the field unset again.
    if (const std::string* node = textMember(json, "nodeId")) terminal.nodeId = *node;
    if (const std::string* label = textMember(json, "label")) terminal.label = *label;
    return Result<Terminal>::success(std::move(terminal));
}

// The id is read first so that the later messages can name the component.
Result<Component> componentFromJson(const OrderedJson& json, UnknownTypes unknown) {
    using R = Result<Component>;
    if (!json.is_object()) return R::failure("a component is not an object");
    const std::string* id = textMember(json, "id");
    if (!id) return R::failure("a component has no text id");
    const std::string* type = textMember(json, "type");
    if (!type) return R::failure("component " + *id + " has no type");
    // Kept for the terminal count check below: an unknown type that is let through has no known
    // layout to be measured against.
    const bool known = isKnownType(*type);
    if (!known && unknown == UnknownTypes::Refuse) {
        return R::failure("component " + *id + " has unknown type \"" + *type + "\"");
    }

    Component component;
    component.id = *id;
    component.type = *type;
    component.x = numberOr(json, "x", 0);
    component.y = numberOr(json, "y", 0);
    component.rotation = wholeDegrees(numberOr(json, "rotation", 0));

    auto terminals = json.find("terminals");
    if (terminals == json.end() || !terminals->is_array()) {
        return R::failure("component " + *id + " has no terminal list");
    }
    // One bad terminal fails the whole component; skipping it would shift the positions of those
    // after it.
    for (const auto& item : *terminals) {
        auto terminal = terminalFromJson(item, *id);
        if (!terminal) return R::failure(terminal.error());
        component.terminals.push_back(std::move(terminal).value());
    }
    // Every consumer indexes terminals by layout position; a wrong count cannot be drawn or solved.
    size_t expected = terminalLayout(*type).size();
    // If the layout lists 2 terminals for a resistor and r1 brings 3, the message reads: component
    // r1 has 3 terminals; a resistor has 2.
    if (known && component.terminals.size() != expected) {
        return R::failure("component " + *id + " has " +
                          std::to_string(component.terminals.size()) + " terminals; a " + *type +
                          " has " + std::to_string(expected));
    }

    auto properties = json.find("properties");
    // Missing properties or ones of another kind are no error; the component keeps its default.
    if (properties != json.end() && properties->is_object()) component.properties = *properties;
    return R::success(std::move(component));
}

// The two ends are taken as plain ids and are not looked up among the components here.
Result<Wire> wireFromJson(const OrderedJson& json) {
    using R = Result<Wire>;
    if (!json.is_object()) return R::failure("a wire is not an object");
    const std::string* id = textMember(json, "id");
    const std::string* from = textMember(json, "fromTerminal");
    const std::string* to = textMember(json, "toTerminal");
    // Tested before the ends because the next message uses the id.
    if (!id) return R::failure("a wire has no text id");
    if (!from || !to) return R::failure("wire " + *id + " does not name both terminals");
    return R::success(Wire{*id, *from, *to});
}

// Both lists must be present, though either may be empty. Their presence is tested before any item
// is read, so a missing wires list is reported ahead of a bad component.
Result<Circuit> circuitFromJson(const OrderedJson& json, UnknownTypes unknown) {
    using R = Result<Circuit>;
    if (!json.is_object()) return R::failure("a circuit is not an object");
    auto components = json.find("components");
    auto wires = json.find("wires");
    if (components == json.end() || !components->is_array()) {
        return R::failure("a circuit has no components list");
    }
    if (wires == json.end() || !wires->is_array()) return R::failure("a circuit has no wires list");

    std::vector<Component> parts;
    parts.reserve(components->size());
    for (const auto& item : *components) {
        auto component = componentFromJson(item, unknown);
        if (!component) return R::failure(component.error());
        parts.push_back(std::move(component).value());
    }
    std::vector<Wire> links;
    links.reserve(wires->size());
    for (const auto& item : *wires) {
        auto wire = wireFromJson(item);
        if (!wire) return R::failure(wire.error());
        links.push_back(std::move(wire).value());
    }
    // The shared lists are made only after each item has been read, so a failure never hands out a
    // partial circuit.
    return R::success(Circuit{makeComponentList(std::move(parts)), makeWireList(std::move(links))});
}

}  // namespace voltaro
