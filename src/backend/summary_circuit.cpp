/*
 * Parses the text summary of a circuit back into components and wires. circuitFromSummary checks
 * the count in the header, then hands each declared line to readComponentLine, which finds the
 * type, creates the part, applies its value and matches the node list to its terminals. Terminals
 * that share a node name are then chained together with wires. A declared line that does not read
 * ends the whole parse with nullopt, so a caller gets every declared part or no circuit.
 */
#include "backend/summary_circuit.h"

#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"

namespace voltaro::backend {

namespace {

constexpr std::string_view EMPTY_CANVAS =
    "The circuit canvas is empty -- no components placed yet.";
// These markers must match the summary's wording character by character. VALUE_AT and
// BARE_NODES_AT begin with the bracket that closes the id, so the id ends where either is found;
// NODES_AT follows a value and has no bracket.
constexpr std::string_view ID_OPEN = " (id ";
constexpr std::string_view VALUE_AT = "), value: ";
constexpr std::string_view NODES_AT = ", terminals on nodes: ";
constexpr std::string_view BARE_NODES_AT = "), terminals on nodes: ";

// Empty pieces are kept and there is at least one piece even for empty text, so front() on the
// result is valid. The pieces are views into the given text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + separator.size());
    }
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The type whose display label (or key) the summary shows.
std::optional<std::string> typeOfLabel(std::string_view label) {
    // Built once, on the first call. If two types shared a label, emplace would keep the first;
    // std::less<> lets find take a string_view without making a string.
    static const std::map<std::string, std::string, std::less<>> byLabel = [] {
        std::map<std::string, std::string, std::less<>> map;
        for (const auto& [type, text] : COMPONENT_LABELS) map.emplace(text, type);
        return map;
    }();
    if (auto it = byLabel.find(label); it != byLabel.end()) return it->second;
    if (isKnownType(label)) return std::string(label);
    return std::nullopt;
}

// "4.7 kΩ" -> 4700 for the units given, largest first.
std::optional<double> quantity(std::string_view text,
                               std::initializer_list<std::pair<std::string_view, double>> units) {
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    double number = 0;
    const char* end = text.data() + space;
    auto [at, error] = std::from_chars(text.data(), end, number);
    // The number must fill everything before the space: "4.7x kΩ" is refused, not read as 4.7.
    if (error != std::errc{} || at != end) return std::nullopt;
    const std::string_view unit = text.substr(space + 1);
    for (const auto& [name, scale] : units) {
        // The whole unit must match, so "mA" is not taken for "A".
        if (unit == name) return number * scale;
    }
    return std::nullopt;
}

// The property the value label was made from; false when the label does not read.
bool applyValue(Component& part, std::string_view value) {
    // The value text does not name its property, so the part's type decides both the units
    // accepted and the key written.
    const std::string& type = part.type;
    std::optional<double> number;
    const char* key = nullptr;
    if (isResistanceBased(type)) {
        number = quantity(value, {{"MΩ", 1e6}, {"kΩ", 1e3}, {"Ω", 1}});
        key = "resistance";
    } else if (isVoltageBased(type)) {
        number = quantity(value, {{"V", 1}});
        key = "voltage";
    } else if (isCurrentBased(type)) {
        number = quantity(value, {{"A", 1}, {"mA", 1e-3}, {"µA", 1e-6}});
        key = "current";
    } else if (type == "ultrasonic") {
        number = quantity(value, {{"cm", 1}});
        key = "distance";
    } else if (type == "led") {
        // An LED's value is stored as it stands, so no text fails here.
        part.properties["color"] = std::string(value);
        return true;
    } else if (isClosedBased(type)) {
        if (value != "closed" && value != "intact" && value != "open" && value != "blown" &&
            value != "tripped") {
            return false;
        }
        // Five words become one bool: closed and intact give true; open, blown and tripped give
        // false.
        part.properties["closed"] = value == "closed" || value == "intact";
        return true;
    } else {
        return false;
    }
    if (!number) return false;
    part.properties[key] = *number;
    return true;
}

// nodes[i] belongs to part.terminals[i]; readComponentLine returns the two with equal lengths.
struct ReadLine {
    Component part;
    std::vector<std::string> nodes;  // one per terminal, in order
};

// The line "- led (id d1), value: red, terminals on nodes: ..." splits into the label led, the id
// d1, the value red and the node list. The index only sets the grid place: 20 parts to a row, so
// index 21 lands at 40, 40.
std::optional<ReadLine> readComponentLine(std::string_view line, int index) {
    if (!startsWith(line, "- ")) return std::nullopt;
    line.remove_prefix(2);
    const auto idAt = line.find(ID_OPEN);
    if (idAt == std::string_view::npos) return std::nullopt;
    auto type = typeOfLabel(line.substr(0, idAt));
    if (!type) return std::nullopt;
    std::string_view rest = line.substr(idAt + ID_OPEN.size());

    std::string_view id;
    std::optional<std::string_view> value;
    std::string_view nodeList;
    const auto bare = rest.find(BARE_NODES_AT);
    const auto valued = rest.find(VALUE_AT);
    // Whichever marker comes first ends the id; a later match lies in the text after it.
    if (valued != std::string_view::npos && (bare == std::string_view::npos || valued < bare)) {
        id = rest.substr(0, valued);
        std::string_view after = rest.substr(valued + VALUE_AT.size());
        const auto nodesAt = after.find(NODES_AT);
        if (nodesAt == std::string_view::npos) return std::nullopt;
        value = after.substr(0, nodesAt);
        nodeList = after.substr(nodesAt + NODES_AT.size());
    } else if (bare != std::string_view::npos) {
        id = rest.substr(0, bare);
        nodeList = rest.substr(bare + BARE_NODES_AT.size());
    } else {
        return std::nullopt;
    }

    // Placed apart on the grid only so that nothing overlaps; a solve ignores positions.
    ReadLine read{createComponent(std::string(id), *type, 40.0 * (index % 20), 40.0 * (index / 20)),
                  {}};
    if (value && !applyValue(read.part, *value)) return std::nullopt;
    const std::vector<std::string_view> items = split(nodeList, ", ");
    // Equal counts keep the index within the terminals in the loop below.
    if (items.size() != read.part.terminals.size()) return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string_view item = items[i];
        const Terminal& terminal = read.part.terminals[i];
        // A terminal with a label is written as label=node, so for the label A the item "A=n3"
        // becomes "n3". One without a label is the node name alone.
        if (terminal.label && !terminal.label->empty()) {
            if (!startsWith(item, *terminal.label + "=")) return std::nullopt;
            item.remove_prefix(terminal.label->size() + 1);
        }
        if (!startsWith(item, "n") || item.size() < 2) return std::nullopt;
        read.nodes.emplace_back(item);
    }
    return read;
}

}  // namespace

std::optional<Circuit> circuitFromSummary(std::string_view summary) {
    // Tested first because this text has no header line to parse.
    if (summary == EMPTY_CANVAS) return Circuit{};
    const std::vector<std::string_view> lines = split(summary, "\n");
    int declared = 0;
    {
        const std::string_view head = lines.front();
        constexpr std::string_view suffix = " component(s):";
        if (head.size() <= suffix.size() || head.substr(head.size() - suffix.size()) != suffix) {
            return std::nullopt;
        }
        auto [at, error] = std::from_chars(head.data(), head.data() + head.size(), declared);
        // The number must reach right up to the suffix: "3 component(s):" reads as 3, while "3 or
        // 4 component(s):" is refused.
        if (error != std::errc{} || at != head.data() + head.size() - suffix.size()) {
            return std::nullopt;
        }
    }
    // lines also holds the header, so 3 declared parts need at least 4 lines. Lines after the
    // declared parts are not read.
    if (declared < 1 || static_cast<std::size_t>(declared) >= lines.size()) return std::nullopt;

    std::vector<Component> components;
    std::vector<Wire> wires;
    std::map<std::string, std::string, std::less<>> lastOnNode;  // node -> a terminal on it
    for (int i = 0; i < declared; ++i) {
        auto read = readComponentLine(lines[static_cast<std::size_t>(i) + 1], i);
        if (!read) return std::nullopt;
        for (std::size_t t = 0; t < read->nodes.size(); ++t) {
            const std::string& terminalId = read->part.terminals[t].id;
            // The first terminal on a node is only remembered; each later one is wired to the one
            // before. Terminals a, b and c on n1 give the wires a-b and b-c, which is enough to
            // join them all, and a node with one terminal gets no wire.
            auto [it, added] = lastOnNode.try_emplace(read->nodes[t], terminalId);
            if (!added) {
                wires.push_back({"w" + std::to_string(wires.size() + 1), it->second, terminalId});
                it->second = terminalId;
            }
        }
        // Moved only after its wires are made, since terminalId refers into the part.
        components.push_back(std::move(read->part));
    }
    return Circuit{makeComponentList(std::move(components)), makeWireList(std::move(wires))};
}

}  // namespace voltaro::backend
