#include "model/files/direct_reader.h"

#include <cstddef>
#include <functional>
#include <new>
#include <optional>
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

static_assert(JSON_TEXT_PADDING >= simdjson::SIMDJSON_PADDING);

// On-Demand checks only what is read, so every value is read, also those the records do not
// keep: a file reads here only if the tree reader would read it too. Texts handed out by
// simdjson stay valid for the whole document, so member names are compared in place.

// How deep the walk is inside objects and arrays. Every value is walked, so this sees the
// text's whole nesting and bounds it as the tree reader does, before the walk recurses any
// deeper; the text need not be scanned for it beforehand.
thread_local std::size_t openLevels = 0;

class Level {
  public:
    Level() : within_(++openLevels <= MAX_JSON_DEPTH) {}
    ~Level() { --openLevels; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    bool within() const { return within_; }

  private:
    bool within_;
};

// Hands each member's name and value to read, in text order.
template <class ReadMember>
bool members(od::value value, ReadMember read) {
    const Level level;
    if (!level.within()) return false;
    od::object object;
    if (value.get_object().get(object)) return false;
    for (auto field : object) {
        std::string_view key;
        od::value item;
        if (field.unescaped_key().get(key) || field.value().get(item)) return false;
        if (!read(key, item)) return false;
    }
    return true;
}

// Hands each element of an array to read, in order.
template <class ReadElement>
bool elements(od::value value, ReadElement read) {
    const Level level;
    if (!level.within()) return false;
    od::array array;
    if (value.get_array().get(array)) return false;
    for (auto element : array) {
        od::value item;
        if (element.get(item) || !read(item)) return false;
    }
    return true;
}

bool typeOf(od::value value, od::json_type& type) {
    return !value.type().get(type);
}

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

// Any JSON value, checked; built into *out as the tree reader builds it when out is given,
// dropped when it is not (a member the records do not keep).
bool json(od::value value, OrderedJson* out) {
    od::json_type type;
    if (!typeOf(value, type)) return false;
    switch (type) {
        case od::json_type::object: {
            std::vector<std::pair<std::string, OrderedJson>> list;
            const bool read = members(value, [&](std::string_view key, od::value item) {
                if (!out) return json(item, nullptr);
                OrderedJson member;
                if (!json(item, &member)) return false;
                list.emplace_back(std::string(key), std::move(member));
                return true;
            });
            if (read && out) *out = objectFromMembers(std::move(list));
            return read;
        }
        case od::json_type::array: {
            if (out) *out = OrderedJson::array();
            return elements(value, [&](od::value item) {
                if (!out) return json(item, nullptr);
                OrderedJson element;
                if (!json(item, &element)) return false;
                out->push_back(std::move(element));
                return true;
            });
        }
        case od::json_type::number: {
            OrderedJson read;
            if (!number(value, read)) return false;
            if (out) *out = std::move(read);
            return true;
        }
        case od::json_type::string: {
            std::string_view text;
            if (value.get_string().get(text)) return false;
            if (out) *out = std::string(text);
            return true;
        }
        case od::json_type::boolean: {
            bool flag = false;
            if (value.get_bool().get(flag)) return false;
            if (out) *out = flag;
            return true;
        }
        case od::json_type::null: {
            bool isNull = false;
            if (value.is_null().get(isNull) || !isNull) return false;
            if (out) *out = nullptr;
            return true;
        }
    }
    return false;
}

bool skip(od::value value) {
    return json(value, nullptr);
}

// A member's value when it is text; none (and the value checked) otherwise. A repeated
// key is read again, so the last one decides, as in the tree.
bool text(od::value value, std::optional<std::string>& out) {
    od::json_type type;
    if (!typeOf(value, type)) return false;
    out.reset();
    if (type != od::json_type::string) return skip(value);
    std::string_view content;
    if (value.get_string().get(content)) return false;
    out = std::string(content);
    return true;
}

bool numberMember(od::value value, std::optional<double>& out) {
    od::json_type type;
    if (!typeOf(value, type)) return false;
    out.reset();
    if (type != od::json_type::number) return skip(value);
    OrderedJson read;
    if (!number(value, read)) return false;
    out = read.get<double>();
    return true;
}

// A member that must be an array of records: none (and the value checked) when it is not.
template <class Record, class ReadOne>
bool list(od::value value, std::optional<std::vector<Record>>& out, ReadOne readOne) {
    od::json_type type;
    if (!typeOf(value, type)) return false;
    out.reset();
    if (type != od::json_type::array) return skip(value);
    std::vector<Record> records;
    if (!elements(value, [&](od::value item) {
            Record record;
            if (!readOne(item, record)) return false;
            records.push_back(std::move(record));
            return true;
        })) {
        return false;
    }
    out = std::move(records);
    return true;
}

struct ReadTerminal {
    Terminal terminal;
    std::optional<std::string> owner;
};

bool terminal(od::value value, ReadTerminal& out) {
    std::optional<std::string> id, nodeId, label;
    std::optional<double> x, y;
    if (!members(value, [&](std::string_view name, od::value item) {
            if (name == "id") return text(item, id);
            if (name == "componentId") return text(item, out.owner);
            if (name == "x") return numberMember(item, x);
            if (name == "y") return numberMember(item, y);
            if (name == "nodeId") return text(item, nodeId);
            if (name == "label") return text(item, label);
            return skip(item);
        })) {
        return false;
    }
    if (!id) return false;
    out.terminal.id = std::move(*id);
    out.terminal.x = x.value_or(0);
    out.terminal.y = y.value_or(0);
    out.terminal.nodeId = std::move(nodeId);
    out.terminal.label = std::move(label);
    return true;
}

bool component(od::value value, Component& out, UnknownTypes unknown) {
    std::optional<std::string> id, type;
    std::optional<double> x, y, rotation;
    std::optional<std::vector<ReadTerminal>> terminals;
    std::optional<OrderedJson> properties;
    if (!members(value, [&](std::string_view name, od::value item) {
            if (name == "id") return text(item, id);
            if (name == "type") return text(item, type);
            if (name == "x") return numberMember(item, x);
            if (name == "y") return numberMember(item, y);
            if (name == "rotation") return numberMember(item, rotation);
            if (name == "terminals") return list(item, terminals, terminal);
            if (name == "properties") {
                OrderedJson record;
                if (!json(item, &record)) return false;
                properties.reset();
                if (record.is_object()) properties = std::move(record);
                return true;
            }
            return skip(item);
        })) {
        return false;
    }
    if (!id || !type || !terminals) return false;
    const bool known = isKnownType(*type);
    if (!known && unknown == UnknownTypes::Refuse) return false;
    if (known && terminals->size() != terminalLayout(*type).size()) return false;
    out.terminals.reserve(terminals->size());
    for (auto& read : *terminals) {
        read.terminal.componentId = read.owner ? std::move(*read.owner) : *id;
        out.terminals.push_back(std::move(read.terminal));
    }
    out.id = std::move(*id);
    out.type = std::move(*type);
    out.x = x.value_or(0);
    out.y = y.value_or(0);
    out.rotation = wholeDegrees(rotation.value_or(0));
    if (properties) out.properties = std::move(*properties);
    return true;
}

bool wire(od::value value, Wire& out) {
    std::optional<std::string> id, from, to;
    if (!members(value, [&](std::string_view name, od::value item) {
            if (name == "id") return text(item, id);
            if (name == "fromTerminal") return text(item, from);
            if (name == "toTerminal") return text(item, to);
            return skip(item);
        })) {
        return false;
    }
    if (!id || !from || !to) return false;
    out = Wire{std::move(*id), std::move(*from), std::move(*to)};
    return true;
}

bool circuit(od::value value, Circuit& out, UnknownTypes unknown) {
    std::optional<std::vector<Component>> components;
    std::optional<std::vector<Wire>> wires;
    if (!members(value, [&](std::string_view name, od::value item) {
            if (name == "components") {
                return list(item, components,
                            [&](od::value v, Component& c) { return component(v, c, unknown); });
            }
            if (name == "wires") return list(item, wires, wire);
            return skip(item);
        })) {
        return false;
    }
    if (!components || !wires) return false;
    out = Circuit{makeComponentList(std::move(*components)), makeWireList(std::move(*wires))};
    return true;
}

// A circuit entry's id, name and content, the content read by readContent; false unless all
// three are there.
template <class Content, class ReadContent>
bool circuitEntry(od::value value, std::string& id, std::string& name, Content& content,
                  ReadContent readContent) {
    std::optional<std::string> idText, nameText;
    std::optional<Content> read;
    if (!members(value, [&](std::string_view member, od::value item) {
            if (member == "id") return text(item, idText);
            if (member == "name") return text(item, nameText);
            if (member == "circuit") {
                Content one;
                if (!readContent(item, one)) return false;
                read = std::move(one);
                return true;
            }
            return skip(item);
        })) {
        return false;
    }
    if (!idText || !nameText || !read) return false;
    id = std::move(*idText);
    name = std::move(*nameText);
    content = std::move(*read);
    return true;
}

bool projectCircuit(od::value value, ProjectCircuit& out, UnknownTypes unknown) {
    return circuitEntry(value, out.id, out.name, out.circuit, [&](od::value item, Circuit& read) {
        return circuit(item, read, unknown);
    });
}

// The user's own circuits: parts of types this version does not know are kept.
bool storedCircuits(od::value value, std::optional<std::vector<ProjectCircuit>>& out) {
    return list(value, out, [](od::value v, ProjectCircuit& c) {
        return projectCircuit(v, c, UnknownTypes::Keep);
    });
}

// A project file's members, its circuit entries read by readEntry into circuits.
template <class Entry, class ReadEntry>
bool projectMembers(od::value value, ProjectExport& out, ProjectFileRules rules,
                    std::optional<std::vector<Entry>>& circuits, ReadEntry readEntry) {
    std::optional<double> version;
    std::optional<std::string> name, active;
    if (!members(value, [&](std::string_view member, od::value item) {
            if (member == "version") return numberMember(item, version);
            if (member == "name") return text(item, name);
            if (member == "activeCircuitId") return text(item, active);
            if (member == "circuits") return list(item, circuits, readEntry);
            return skip(item);
        })) {
        return false;
    }
    const bool strict = rules == ProjectFileRules::Import;
    if (strict && (!version || !name || !active)) return false;
    if (!circuits || (strict && circuits->empty())) return false;
    if (version) out.version = *version;
    if (name) out.name = std::move(*name);
    if (active) out.activeCircuitId = std::move(*active);
    return true;
}

bool projectExport(od::value value, ProjectExport& out, ProjectFileRules rules) {
    std::optional<std::vector<ProjectCircuit>> circuits;
    if (!projectMembers(value, out, rules, circuits, [](od::value v, ProjectCircuit& c) {
            return projectCircuit(v, c, UnknownTypes::Refuse);
        })) {
        return false;
    }
    out.circuits = std::move(*circuits);
    return true;
}

// The outline: the same walk and checks of the records' form as the records', keeping less.
// Values it does not keep are left unread and unchecked, so that it costs little beside the
// records' walk; whenever the outline is acted on, a full check of the text comes first.
bool unread(od::value) {
    return true;
}

// A member's text as a view into the parser's buffers, which live as long as the document.
bool textView(od::value value, std::optional<std::string_view>& out) {
    od::json_type type;
    if (!typeOf(value, type)) return false;
    out.reset();
    if (type != od::json_type::string) return unread(value);
    std::string_view content;
    if (value.get_string().get(content)) return false;
    out = content;
    return true;
}

bool outlineTerminal(od::value value, std::string_view& id) {
    std::optional<std::string_view> read;
    if (!members(value, [&](std::string_view name, od::value item) {
            if (name == "id") return textView(item, read);
            return unread(item);
        })) {
        return false;
    }
    if (!read) return false;
    id = *read;
    return true;
}

struct OutlinedPart {
    Component part;
    std::vector<std::string_view> terminalIds;
};

// The number "resistance" of a property record, the last one when repeated; none when the
// record is not an object or holds no such number.
bool outlineProperties(od::value value, std::optional<OrderedJson>& resistance) {
    od::json_type type;
    if (!typeOf(value, type)) return false;
    resistance.reset();
    if (type != od::json_type::object) return unread(value);
    return members(value, [&](std::string_view name, od::value item) {
        if (name != "resistance") return unread(item);
        od::json_type kind;
        if (!typeOf(item, kind)) return false;
        resistance.reset();
        if (kind != od::json_type::number) return unread(item);
        OrderedJson read;
        if (!number(item, read)) return false;
        resistance = std::move(read);
        return true;
    });
}

bool outlineComponent(od::value value, OutlinedPart& out, UnknownTypes unknown) {
    std::optional<std::string> id, type;
    std::optional<std::vector<std::string_view>> terminals;
    std::optional<OrderedJson> resistance;
    if (!members(value, [&](std::string_view name, od::value item) {
            if (name == "id") return text(item, id);
            if (name == "type") return text(item, type);
            if (name == "terminals") return list(item, terminals, outlineTerminal);
            if (name == "properties") return outlineProperties(item, resistance);
            return unread(item);
        })) {
        return false;
    }
    if (!id || !type || !terminals) return false;
    const bool known = isKnownType(*type);
    if (!known && unknown == UnknownTypes::Refuse) return false;
    if (known && terminals->size() != terminalLayout(*type).size()) return false;
    out.part.id = std::move(*id);
    out.part.type = std::move(*type);
    if (resistance) out.part.properties["resistance"] = std::move(*resistance);
    out.terminalIds = std::move(*terminals);
    return true;
}

struct OutlinedWire {
    std::string_view from;
    std::string_view to;
};

bool outlineWire(od::value value, OutlinedWire& out) {
    std::optional<std::string_view> id, from, to;
    if (!members(value, [&](std::string_view name, od::value item) {
            if (name == "id") return textView(item, id);
            if (name == "fromTerminal") return textView(item, from);
            if (name == "toTerminal") return textView(item, to);
            return unread(item);
        })) {
        return false;
    }
    if (!id || !from || !to) return false;
    out = OutlinedWire{*from, *to};
    return true;
}

OutlinedNodes numberOutlinedNodes(const std::vector<OutlinedPart>& parts,
                                  const std::vector<OutlinedWire>& wires) {
    return numberNodes(
        parts, [](const OutlinedPart& part) -> const auto& { return part.terminalIds; },
        [](std::string_view id) { return id; }, wires,
        [](const OutlinedWire& wire) { return std::pair(wire.from, wire.to); });
}

struct OutlinedCircuit {
    Circuit circuit;
    OutlinedNodes nodes;
};

bool outlineCircuit(od::value value, OutlinedCircuit& out, UnknownTypes unknown) {
    std::optional<std::vector<OutlinedPart>> components;
    std::optional<std::vector<OutlinedWire>> wires;
    if (!members(value, [&](std::string_view name, od::value item) {
            if (name == "components") {
                return list(item, components, [&](od::value v, OutlinedPart& part) {
                    return outlineComponent(v, part, unknown);
                });
            }
            if (name == "wires") return list(item, wires, outlineWire);
            return unread(item);
        })) {
        return false;
    }
    if (!components || !wires) return false;
    out.nodes = numberOutlinedNodes(*components, *wires);
    std::vector<Component> parts;
    parts.reserve(components->size());
    for (auto& part : *components) parts.push_back(std::move(part.part));
    out.circuit = Circuit{makeComponentList(std::move(parts)), makeWireList({})};
    return true;
}

struct OutlinedEntry {
    std::string id;
    std::string name;
    OutlinedCircuit content;
};

bool projectOutline(od::value value, ProjectOutline& out, ProjectFileRules rules) {
    std::optional<std::vector<OutlinedEntry>> circuits;
    if (!projectMembers(value, out.file, rules, circuits, [](od::value v, OutlinedEntry& entry) {
            return circuitEntry(v, entry.id, entry.name, entry.content,
                                [](od::value item, OutlinedCircuit& read) {
                                    return outlineCircuit(item, read, UnknownTypes::Refuse);
                                });
        })) {
        return false;
    }
    for (auto& entry : *circuits) {
        out.file.circuits.push_back(ProjectCircuit{std::move(entry.id), std::move(entry.name),
                                                   std::move(entry.content.circuit)});
        out.nodes.push_back(std::move(entry.content.nodes));
    }
    return true;
}

// An entry whose circuits do not all read is refused whole: the tree reader then decides.
bool storedProject(od::value value, StoredProjectEntry& out) {
    return members(value, [&](std::string_view member, od::value item) {
        if (member == "id") return text(item, out.id);
        if (member == "name") return text(item, out.name);
        if (member == "updatedAt") return numberMember(item, out.updatedAt);
        if (member == "activeCircuitId") return text(item, out.activeCircuitId);
        if (member == "circuits") return storedCircuits(item, out.circuits);
        if (member == "circuit") {
            Circuit read;
            if (!circuit(item, read, UnknownTypes::Keep)) return false;
            out.circuit = std::move(read);
            return true;
        }
        return skip(item);
    });
}

// Walks the whole document, from its start, as one value of the given type handed to read;
// false unless read succeeded and nothing follows the value.
template <class Read>
bool walkRoot(od::document& document, od::json_type expected, Read read) {
    od::value root;
    if (document.get_value().get(root)) return false;
    od::json_type type;
    if (!typeOf(root, type) || type != expected) return false;
    if (!read(root)) return false;
    return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// Every value of the text checked, as the records' walk checks them.
bool checkAll(od::document& document) {
    document.rewind();
    return walkRoot(document, od::json_type::object, [](od::value root) { return skip(root); });
}

// Parses the text and hands the document to walk; false when it does not parse or walk fails.
template <class Walk>
bool parseRoot(JsonText input, Walk walk) {
    std::string_view text = input.text();
    std::size_t capacity = input.capacity();
    if (text.size() > MAX_JSON_TEXT_BYTES) return false;
    // The tree reader skips a byte order mark at the start.
    constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        text.remove_prefix(BYTE_ORDER_MARK.size());
        capacity -= BYTE_ORDER_MARK.size();
    }
    try {
        simdjson::padded_string_view padded(text, capacity);
        std::optional<simdjson::padded_string> copy;
        if (padded.padding() < simdjson::SIMDJSON_PADDING) {
            copy.emplace(text);
            padded = *copy;
        }
        od::parser parser;
        od::document document;
        if (parser.iterate(padded).get(document)) return false;
        return walk(document);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Parses the text as one value of the given type and hands it to read; false unless the
// whole text is that one value and read succeeded.
template <class Read>
bool readRoot(JsonText input, od::json_type expected, Read read) {
    return parseRoot(input,
                     [&](od::document& document) { return walkRoot(document, expected, read); });
}

}  // namespace

std::optional<ProjectExport> readProjectExportDirect(JsonText text, ProjectFileRules rules) {
    ProjectExport file;
    if (!readRoot(text, od::json_type::object,
                  [&](od::value root) { return projectExport(root, file, rules); })) {
        return std::nullopt;
    }
    return file;
}

std::optional<Circuit> readCircuitDirect(JsonText text, UnknownTypes unknown) {
    Circuit read;
    if (!readRoot(text, od::json_type::object,
                  [&](od::value root) { return circuit(root, read, unknown); })) {
        return std::nullopt;
    }
    return read;
}

std::optional<ProjectOutline> readProjectOutline(JsonText text, ProjectFileRules rules) {
    ProjectOutline outline;
    if (!parseRoot(text, [&](od::document& document) {
            return walkRoot(document, od::json_type::object,
                            [&](od::value root) { return projectOutline(root, outline, rules); }) &&
                   checkAll(document);
        })) {
        return std::nullopt;
    }
    return outline;
}

OutlinedRead readProjectExportOutlined(JsonText text, ProjectFileRules rules,
                                       const std::function<bool(ProjectOutline&)>& stop) {
    OutlinedRead result;
    const bool read = parseRoot(text, [&](od::document& document) {
        ProjectOutline outline;
        // An outline that does not read leaves the records' walk to find out why.
        const bool outlined = walkRoot(document, od::json_type::object, [&](od::value root) {
            return projectOutline(root, outline, rules);
        });
        if (outlined && stop(outline)) {
            result.stopped = checkAll(document);
            return result.stopped;
        }
        // Free before the records are built; the text is not parsed again.
        outline = ProjectOutline{};
        document.rewind();
        ProjectExport file;
        if (!walkRoot(document, od::json_type::object,
                      [&](od::value root) { return projectExport(root, file, rules); })) {
            return false;
        }
        result.file = std::move(file);
        return true;
    });
    if (!read) result.file.reset();
    return result;
}

std::optional<std::vector<StoredProjectEntry>> readProjectListDirect(JsonText text) {
    std::vector<StoredProjectEntry> entries;
    if (!readRoot(text, od::json_type::array, [&](od::value root) {
            return elements(root, [&](od::value item) {
                entries.emplace_back();
                return storedProject(item, entries.back());
            });
        })) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace voltaro
