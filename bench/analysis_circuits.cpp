/*
 * Builds the circuits that the analysis benchmarks solve. Each builder fills a Generator with
 * parts, joins their terminal ids by wires and takes the two lists out as a Circuit at the end.
 * Ids follow from running counts and the random pairs from a fixed seed, so the same size gives
 * the same part and wire ids on every call.
 */
#include "analysis_circuits.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "model/parts/component_factory.h"

namespace voltaro::bench {

namespace {

// Ids shaped like the store's random UUIDs, so that copying, hashing and comparing them costs
// what it costs in the program.
std::string uuidLike(int n) {
    // The id depends on n alone: equal numbers give equal ids, so parts and wires must draw theirs
    // from separate ranges.
    std::mt19937_64 random(static_cast<std::uint64_t>(n) * 0x9e3779b97f4a7c15ull + 1);
    const std::uint64_t high = random(), low = random();
    char text[40];
    // Fixed digits 4 and a stand where a version 4 UUID has its version and variant. The text is
    // 36 characters and a terminator, which fits the 40 bytes.
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-a%03x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>(high >> 16) & 0xffffu,
                  static_cast<unsigned>(high) & 0xfffu, static_cast<unsigned>(low >> 52),
                  static_cast<unsigned long long>(low & 0xffffffffffffull));
    return text;
}

// Rungs of a 1 kΩ series and a 2 kΩ shunt resistor from `top` down, the shunts returning to
// `bottom`; the last series resistor's far terminal.
std::string addRungs(Generator& g, std::string top, const std::string& bottom, int rungs) {
    for (int rung = 0; rung < rungs; ++rung) {
        // Copies, not references: the next add may reallocate the part list and leave a reference
        // dangling.
        const Component series = g.add("resistor", {{"resistance", 1000}});
        const Component shunt = g.add("resistor", {{"resistance", 2000}});
        g.wire(top, series.terminals[0].id);
        g.wire(series.terminals[1].id, shunt.terminals[0].id);
        g.wire(shunt.terminals[1].id, bottom);
        // The next rung hangs from this terminal; with no rungs the caller gets its own `top`
        // back.
        top = series.terminals[1].id;
    }
    return top;
}

}  // namespace

// Overlays the given properties on those createComponent set; a value that is not an object
// changes nothing. The returned reference holds only until the next add.
const Component& Generator::add(const std::string& type, const PropertyRecord& properties) {
    Component component = createComponent(uuidLike(static_cast<int>(parts_.size())), type,
                                          40.0 * static_cast<double>(parts_.size()), 0);
    if (properties.is_object()) {
        for (const auto& [key, value] : properties.items()) component.properties[key] = value;
    }
    parts_.push_back(std::move(component));
    return parts_.back();
}

void Generator::wire(const std::string& from, const std::string& to) {
    // Wire numbers start at 1 << 30, clear of the part numbers counted from 0, so wire 5 uses
    // 1073741829 and cannot share an id with part 5.
    wires_.push_back(Wire{uuidLike(1 << 30 | static_cast<int>(wires_.size())), from, to});
}

Circuit Generator::circuit() const {
    return Circuit{makeComponentList(parts_), makeWireList(wires_)};
}

// Five switched LED branches, two red-and-blue pairs behind one resistor each (the blue turns
// off again in a third solve), one yellow branch and an 18-rung resistor ladder.
Circuit sixtyPartCircuit() {
    Generator g;
    const Component battery = g.add("battery", {{"voltage", 9}});
    const std::string plus = battery.terminals[1].id, minus = battery.terminals[0].id;
    auto ledBranch = [&](const std::string& feed, const std::vector<std::string>& colors) {
        const Component resistor = g.add("resistor", {{"resistance", 330}});
        g.wire(feed, resistor.terminals[0].id);
        for (const auto& color : colors) {
            const Component led = g.add("led", {{"color", color}});
            g.wire(resistor.terminals[1].id, led.terminals[0].id);
            g.wire(led.terminals[1].id, minus);
        }
    };
    for (int i = 0; i < 5; ++i) {
        const Component sw = g.add("switch");
        g.wire(plus, sw.terminals[0].id);
        ledBranch(sw.terminals[1].id, {i % 2 ? "green" : "red"});
    }
    ledBranch(plus, {"red", "blue"});
    ledBranch(plus, {"red", "blue"});
    ledBranch(plus, {"yellow"});
    addRungs(g, plus, minus, 18);
    // 1 battery, 5 × 3 in switched branches, 2 × 3 in the pairs, 2 in the yellow branch and 18 × 2
    // in the ladder make 60.
    if (g.size() != 60) std::abort();
    return g.circuit();
}

Circuit ladderCircuit(int parts) {
    Generator g;
    const Component battery = g.add("battery", {{"voltage", 9}});
    const std::string minus = battery.terminals[0].id;
    // For 1000 parts this gives 499 rungs, 999 parts with the battery, and the load makes 1000;
    // for 1001 it gives 500 rungs and no load.
    const std::string previous = addRungs(g, battery.terminals[1].id, minus, (parts - 1) / 2);
    if (g.size() < static_cast<std::size_t>(parts)) {
        const Component load = g.add("resistor", {{"resistance", 1000}});
        g.wire(previous, load.terminals[0].id);
        g.wire(load.terminals[1].id, minus);
    }
    return g.circuit();
}

Circuit meshCircuit(int parts) {
    // A grid has 2 × side × (side - 1) resistors: 1000 parts give side 22, so 924 resistors and
    // the battery. Below 2 both battery terminals would land on the same point.
    const int side = std::max(2, static_cast<int>(std::lround(std::sqrt(parts / 2.0))));
    Generator g;
    // Each grid point is the first terminal wired to it.
    std::vector<std::string> point(static_cast<std::size_t>(side * side));
    auto attach = [&](const std::string& terminal, int k) {
        if (point[k].empty()) {
            point[k] = terminal;
        } else {
            g.wire(terminal, point[k]);
        }
    };
    const Component battery = g.add("battery", {{"voltage", 9}});
    attach(battery.terminals[0].id, 0);
    attach(battery.terminals[1].id, side * side - 1);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int k = y * side + x;
            // Looking only right and down makes each grid edge once; -1 marks a neighbour beyond
            // the border.
            for (int next : {x + 1 < side ? k + 1 : -1, y + 1 < side ? k + side : -1}) {
                if (next < 0) continue;
                const Component r = g.add("resistor", {{"resistance", 1000}});
                attach(r.terminals[0].id, k);
                attach(r.terminals[1].id, next);
            }
        }
    }
    return g.circuit();
}

Circuit wiredResistors(int terminals) {
    Generator g;
    std::vector<std::string> ids;
    for (int i = 0; i < terminals / 2; ++i) {
        const Component& r = g.add("resistor");
        ids.push_back(r.terminals[0].id);
        ids.push_back(r.terminals[1].id);
    }
    std::mt19937 random(42);
    // Needs at least two terminals, since with no ids the upper bound would wrap around. Picks are
    // independent, so a wire may repeat a pair or join a terminal to itself.
    std::uniform_int_distribution<std::size_t> pick(0, ids.size() - 1);
    for (std::size_t i = 0; i < ids.size(); ++i) g.wire(ids[pick(random)], ids[pick(random)]);
    return g.circuit();
}

}  // namespace voltaro::bench
