#include "model/files/direct_reader.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "model/files/json_reader.h"
#include "model/files/number_conversion.h"
#include "model/parts/catalog.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// On-Demand checks only what is read, so every value is read, also those the records do not
// keep: a file reads here only if the tree reader would read it too.
class Reader {
  public:
    // Any JSON value as a tree, numbers in the kind the tree reader gives them (signed, then
    // unsigned, then double), objects built the same way.
    bool json(od::value value, OrderedJson& out) {
        od::json_type type;
        if (value.type().get(type)) return false;
        switch (type) {
            case od::json_type::object: {
                od::object object;
                if (value.get_object().get(object)) return false;
                std::vector<std::pair<std::string, OrderedJson>> members;
                for (auto field : object) {
                    std::string_view key;
                    od::value item;
                    if (field.unescaped_key().get(key)) return false;
                    std::string name(key);
                    if (field.value().get(item)) return false;
                    OrderedJson member;
                    if (!json(item, member)) return false;
                    members.emplace_back(std::move(name), std::move(member));
                }
                out = objectFromMembers(std::move(members));
                return true;
            }
            case od::json_type::array: {
                od::array array;
                if (value.get_array().get(array)) return false;
                out = OrderedJson::array();
                for (auto element : array) {
                    od::value item;
                    if (element.get(item)) return false;
                    OrderedJson member;
                    if (!json(item, member)) return false;
                    out.push_back(std::move(member));
                }
                return true;
            }
            case od::json_type::number:
                return number(value, out);
            case od::json_type::string: {
                std::string_view text;
                if (value.get_string().get(text)) return false;
                out = std::string(text);
                return true;
            }
            case od::json_type::boolean: {
                bool flag = false;
                if (value.get_bool().get(flag)) return false;
                out = flag;
                return true;
            }
            case od::json_type::null: {
                bool isNull = false;
                if (value.is_null().get(isNull) || !isNull) return false;
                out = nullptr;
                return true;
            }
        }
        return false;
    }

    // A value the records do not keep: checked, then dropped.
    bool skip(od::value value) {
        od::json_type type;
        if (value.type().get(type)) return false;
        switch (type) {
            case od::json_type::object: {
                od::object object;
                if (value.get_object().get(object)) return false;
                for (auto field : object) {
                    std::string_view key;
                    od::value item;
                    if (field.unescaped_key().get(key) || field.value().get(item)) return false;
                    if (!skip(item)) return false;
                }
                return true;
            }
            case od::json_type::array: {
                od::array array;
                if (value.get_array().get(array)) return false;
                for (auto element : array) {
                    od::value item;
                    if (element.get(item) || !skip(item)) return false;
                }
                return true;
            }
            case od::json_type::number: {
                OrderedJson ignored;
                return number(value, ignored);
            }
            case od::json_type::string: {
                std::string_view text;
                return !value.get_string().get(text);
            }
            case od::json_type::boolean: {
                bool flag = false;
                return !value.get_bool().get(flag);
            }
            case od::json_type::null: {
                bool isNull = false;
                return !value.is_null().get(isNull) && isNull;
            }
        }
        return false;
    }

    // A member's value when it is text; none (and the value checked) otherwise. A repeated
    // key is read again, so the last one decides, as in the tree.
    bool text(od::value value, std::optional<std::string>& out) {
        od::json_type type;
        if (value.type().get(type)) return false;
        if (type != od::json_type::string) {
            out.reset();
            return skip(value);
        }
        std::string_view content;
        if (value.get_string().get(content)) return false;
        out = std::string(content);
        return true;
    }

    bool numberMember(od::value value, std::optional<double>& out) {
        od::json_type type;
        if (value.type().get(type)) return false;
        if (type != od::json_type::number) {
            out.reset();
            return skip(value);
        }
        OrderedJson read;
        if (!number(value, read)) return false;
        out = read.get<double>();
        return true;
    }

    bool terminal(od::value value, Terminal& out, std::optional<std::string>& owner) {
        od::object object;
        if (value.get_object().get(object)) return false;
        std::optional<std::string> id, nodeId, label;
        std::optional<double> x, y;
        for (auto field : object) {
            std::string_view key;
            od::value item;
            if (field.unescaped_key().get(key)) return false;
            const std::string name(key);
            if (field.value().get(item)) return false;
            bool read = true;
            if (name == "id") {
                read = text(item, id);
            } else if (name == "componentId") {
                read = text(item, owner);
            } else if (name == "x") {
                read = numberMember(item, x);
            } else if (name == "y") {
                read = numberMember(item, y);
            } else if (name == "nodeId") {
                read = text(item, nodeId);
            } else if (name == "label") {
                read = text(item, label);
            } else {
                read = skip(item);
            }
            if (!read) return false;
        }
        if (!id) return false;
        out.id = std::move(*id);
        out.x = x.value_or(0);
        out.y = y.value_or(0);
        out.nodeId = std::move(nodeId);
        out.label = std::move(label);
        return true;
    }

    bool terminals(od::value value, std::optional<std::vector<Terminal>>& out,
                   std::vector<std::optional<std::string>>& owners) {
        od::json_type type;
        if (value.type().get(type)) return false;
        out.reset();
        owners.clear();
        if (type != od::json_type::array) return skip(value);
        od::array array;
        if (value.get_array().get(array)) return false;
        std::vector<Terminal> list;
        for (auto element : array) {
            od::value item;
            if (element.get(item)) return false;
            Terminal terminal;
            owners.emplace_back();
            if (!this->terminal(item, terminal, owners.back())) return false;
            list.push_back(std::move(terminal));
        }
        out = std::move(list);
        return true;
    }

    bool component(od::value value, Component& out, UnknownTypes unknown) {
        od::object object;
        if (value.get_object().get(object)) return false;
        std::optional<std::string> id, type;
        std::optional<double> x, y, rotation;
        std::optional<std::vector<Terminal>> terminalList;
        std::vector<std::optional<std::string>> owners;
        std::optional<OrderedJson> properties;
        for (auto field : object) {
            std::string_view key;
            od::value item;
            if (field.unescaped_key().get(key)) return false;
            const std::string name(key);
            if (field.value().get(item)) return false;
            bool read = true;
            if (name == "id") {
                read = text(item, id);
            } else if (name == "type") {
                read = text(item, type);
            } else if (name == "x") {
                read = numberMember(item, x);
            } else if (name == "y") {
                read = numberMember(item, y);
            } else if (name == "rotation") {
                read = numberMember(item, rotation);
            } else if (name == "terminals") {
                read = terminals(item, terminalList, owners);
            } else if (name == "properties") {
                OrderedJson record;
                read = json(item, record);
                if (record.is_object()) {
                    properties = std::move(record);
                } else {
                    properties.reset();
                }
            } else {
                read = skip(item);
            }
            if (!read) return false;
        }
        if (!id || !type || !terminalList) return false;
        const bool known = isKnownType(*type);
        if (!known && unknown == UnknownTypes::Refuse) return false;
        if (known && terminalList->size() != terminalLayout(*type).size()) return false;
        for (std::size_t i = 0; i < terminalList->size(); ++i) {
            (*terminalList)[i].componentId = owners[i] ? std::move(*owners[i]) : *id;
        }
        out.id = std::move(*id);
        out.type = std::move(*type);
        out.x = x.value_or(0);
        out.y = y.value_or(0);
        out.rotation = wholeDegrees(rotation.value_or(0));
        out.terminals = std::move(*terminalList);
        if (properties) out.properties = std::move(*properties);
        return true;
    }

    bool wire(od::value value, Wire& out) {
        od::object object;
        if (value.get_object().get(object)) return false;
        std::optional<std::string> id, from, to;
        for (auto field : object) {
            std::string_view key;
            od::value item;
            if (field.unescaped_key().get(key)) return false;
            const std::string name(key);
            if (field.value().get(item)) return false;
            bool read = true;
            if (name == "id") {
                read = text(item, id);
            } else if (name == "fromTerminal") {
                read = text(item, from);
            } else if (name == "toTerminal") {
                read = text(item, to);
            } else {
                read = skip(item);
            }
            if (!read) return false;
        }
        if (!id || !from || !to) return false;
        out = Wire{std::move(*id), std::move(*from), std::move(*to)};
        return true;
    }

    template <class Record, class ReadOne>
    bool list(od::value value, std::optional<std::vector<Record>>& out, ReadOne readOne) {
        od::json_type type;
        if (value.type().get(type)) return false;
        out.reset();
        if (type != od::json_type::array) return skip(value);
        od::array array;
        if (value.get_array().get(array)) return false;
        std::vector<Record> records;
        for (auto element : array) {
            od::value item;
            if (element.get(item)) return false;
            Record record;
            if (!readOne(item, record)) return false;
            records.push_back(std::move(record));
        }
        out = std::move(records);
        return true;
    }

    bool circuit(od::value value, Circuit& out, UnknownTypes unknown) {
        od::object object;
        if (value.get_object().get(object)) return false;
        std::optional<std::vector<Component>> components;
        std::optional<std::vector<Wire>> wires;
        for (auto field : object) {
            std::string_view key;
            od::value item;
            if (field.unescaped_key().get(key)) return false;
            const std::string name(key);
            if (field.value().get(item)) return false;
            bool read = true;
            if (name == "components") {
                read = list(item, components,
                            [&](od::value v, Component& c) { return component(v, c, unknown); });
            } else if (name == "wires") {
                read = list(item, wires, [&](od::value v, Wire& w) { return wire(v, w); });
            } else {
                read = skip(item);
            }
            if (!read) return false;
        }
        if (!components || !wires) return false;
        out = Circuit{makeComponentList(std::move(*components)), makeWireList(std::move(*wires))};
        return true;
    }

    bool projectCircuit(od::value value, ProjectCircuit& out) {
        od::object object;
        if (value.get_object().get(object)) return false;
        std::optional<std::string> id, name;
        std::optional<Circuit> content;
        for (auto field : object) {
            std::string_view key;
            od::value item;
            if (field.unescaped_key().get(key)) return false;
            const std::string member(key);
            if (field.value().get(item)) return false;
            bool read = true;
            if (member == "id") {
                read = text(item, id);
            } else if (member == "name") {
                read = text(item, name);
            } else if (member == "circuit") {
                Circuit circuit;
                read = this->circuit(item, circuit, UnknownTypes::Refuse);
                content = std::move(circuit);
            } else {
                read = skip(item);
            }
            if (!read) return false;
        }
        if (!id || !name || !content) return false;
        out = ProjectCircuit{std::move(*id), std::move(*name), std::move(*content)};
        return true;
    }

    bool projectExport(od::value value, ProjectExport& out, ProjectFileRules rules) {
        od::object object;
        if (value.get_object().get(object)) return false;
        std::optional<double> version;
        std::optional<std::string> name, active;
        std::optional<std::vector<ProjectCircuit>> circuits;
        for (auto field : object) {
            std::string_view key;
            od::value item;
            if (field.unescaped_key().get(key)) return false;
            const std::string member(key);
            if (field.value().get(item)) return false;
            bool read = true;
            if (member == "version") {
                read = numberMember(item, version);
            } else if (member == "name") {
                read = text(item, name);
            } else if (member == "activeCircuitId") {
                read = text(item, active);
            } else if (member == "circuits") {
                read = list(item, circuits,
                            [&](od::value v, ProjectCircuit& c) { return projectCircuit(v, c); });
            } else {
                read = skip(item);
            }
            if (!read) return false;
        }
        const bool strict = rules == ProjectFileRules::Import;
        if (strict && (!version || !name || !active)) return false;
        if (!circuits || (strict && circuits->empty())) return false;
        if (version) out.version = *version;
        if (name) out.name = std::move(*name);
        if (active) out.activeCircuitId = std::move(*active);
        out.circuits = std::move(*circuits);
        return true;
    }

  private:
    // Integers keep their kind: the tree reader makes them int64, then uint64.
    bool number(od::value value, OrderedJson& out) {
        od::number_type kind;
        if (value.get_number_type().get(kind)) return false;
        if (kind == od::number_type::signed_integer) {
            int64_t whole = 0;
            if (value.get_int64().get(whole)) return false;
            out = static_cast<OrderedJson::number_integer_t>(whole);
        } else if (kind == od::number_type::unsigned_integer) {
            uint64_t whole = 0;
            if (value.get_uint64().get(whole)) return false;
            out = static_cast<OrderedJson::number_unsigned_t>(whole);
        } else {
            double real = 0;
            if (value.get_double().get(real)) return false;
            out = real;
        }
        return true;
    }
};

// Parses the text as one object and hands its root to read; false unless the whole text is
// that one object and read succeeded.
template <class Read>
bool readRootObject(std::string_view text, Read read) {
    if (!withinJsonLimits(text)) return false;
    // The tree reader skips a byte order mark at the start.
    constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        text.remove_prefix(BYTE_ORDER_MARK.size());
    }
    try {
        const simdjson::padded_string padded(text);
        od::parser parser;
        od::document document;
        if (parser.iterate(padded).get(document)) return false;
        od::value root;
        if (document.get_value().get(root)) return false;
        od::json_type type;
        if (root.type().get(type) || type != od::json_type::object) return false;
        if (!read(root)) return false;
        // Nothing may follow the value.
        return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

std::optional<ProjectExport> readProjectExportDirect(std::string_view text,
                                                     ProjectFileRules rules) {
    ProjectExport file;
    Reader reader;
    if (!readRootObject(text,
                        [&](od::value root) { return reader.projectExport(root, file, rules); })) {
        return std::nullopt;
    }
    return file;
}

std::optional<Circuit> readCircuitDirect(std::string_view text, UnknownTypes unknown) {
    Circuit circuit;
    Reader reader;
    if (!readRootObject(text,
                        [&](od::value root) { return reader.circuit(root, circuit, unknown); })) {
        return std::nullopt;
    }
    return circuit;
}

}  // namespace voltaro
