#pragma once
// Seeded random circuits for the solver's tests.

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "circuit_builder.h"
#include "model/circuit.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"

namespace voltaro::testing {

// 2 to 8 two-terminal parts of every electrical kind, joined by a few more wires than parts
// between random terminals: few nodes, so that most circuits close.
inline CircuitBuilder smallRandomCircuit(std::mt19937& random) {
    static const std::vector<std::string> types = {
        "battery", "resistor", "resistor",   "resistor",      "led",    "diode",
        "zener",   "switch",   "pushbutton", "currentsource", "ground", "motor"};
    CircuitBuilder b;
    const int parts = 2 + static_cast<int>(random() % 7);
    for (int i = 0; i < parts; ++i) {
        const std::string& type = types[random() % types.size()];
        PropertyRecord properties = PropertyRecord::object();
        if (type == "resistor" || type == "motor") {
            properties["resistance"] = 10 + static_cast<double>(random() % 2000);
        }
        if (type == "battery") properties["voltage"] = static_cast<double>(random() % 12);
        if (type == "currentsource") properties["current"] = 0.001 * (random() % 20);
        if (type == "led") properties["color"] = LED_COLORS[random() % LED_COLORS.size()];
        b.part("p" + std::to_string(i), type, properties);
    }
    const int wires = parts + static_cast<int>(random() % 4);
    for (int w = 0; w < wires; ++w) {
        b.wire("p" + std::to_string(random() % parts), static_cast<int>(random() % 2),
               "p" + std::to_string(random() % parts), static_cast<int>(random() % 2));
    }
    return b;
}

// A random circuit on `hubs` nodes with local wiring, as drawn circuits have: a resistor from
// every node to one of the ten before it keeps it connected, further resistors, batteries that
// never form a loop of sources alone, current sources, and diodes each behind a resistor of
// its own (no LEDs: a resistor alone beside one has a narrow range and would often break). With
// `switches`, closed switches sit in series with kilohm parts.
inline Circuit largeCircuit(int hubs, unsigned seed, bool switches) {
    std::mt19937 random(seed);
    std::vector<Component> parts;
    std::vector<Wire> wires;
    std::vector<std::string> hub;
    auto attach = [&](const Terminal& terminal, int k) {
        if (hub[k].empty()) {
            hub[k] = terminal.id;
        } else {
            wires.push_back(Wire{"w" + std::to_string(wires.size()), terminal.id, hub[k]});
        }
    };
    auto add = [&](const std::string& type, PropertyRecord properties) -> const Component& {
        Component c = createComponent("p" + std::to_string(parts.size()), type, 0, 0);
        for (const auto& [key, value] : properties.items()) c.properties[key] = value;
        parts.push_back(std::move(c));
        return parts.back();
    };
    auto newHub = [&] {
        hub.emplace_back();
        return static_cast<int>(hub.size()) - 1;
    };
    // Up to 10 kilohms, or 1 kilohm beside switches: a 1e6-siemens switch in series with R
    // loses about 1e6 * R units in the last place when it is eliminated, whichever method.
    const int tenthsOfOhms = switches ? 10000 : 100000;
    auto ohms = [&] { return 10.0 + static_cast<double>(random() % tenthsOfOhms) / 10.0; };
    auto near = [&](int k) { return std::max(0, k - 1 - static_cast<int>(random() % 10)); };
    // Parts between k and a fresh node, closed by a resistor back to `back`.
    auto branch = [&](const std::string& type, PropertyRecord properties, int k, int back) {
        const Component& part = add(type, std::move(properties));
        const Terminal first = part.terminals[0], second = part.terminals[1];
        const int middle = newHub();
        attach(first, k);
        attach(second, middle);
        const Component& r = add("resistor", {{"resistance", ohms()}});
        const Terminal r0 = r.terminals[0], r1 = r.terminals[1];
        attach(r0, middle);
        attach(r1, back);
    };

    newHub();
    const Component& battery = add("battery", {{"voltage", 9}});
    const Terminal minus = battery.terminals[0], plus = battery.terminals[1];
    attach(minus, 0);
    attach(plus, newHub());
    std::vector<int> sourceSets = {0, 0};  // the first battery joins nodes 0 and 1
    std::function<int(int)> sourceRoot = [&](int k) {
        return sourceSets[k] == k ? k : sourceSets[k] = sourceRoot(sourceSets[k]);
    };
    while (static_cast<int>(hub.size()) < hubs) {
        const int k = static_cast<int>(hub.size()) - 1;
        const int choice = static_cast<int>(random() % 100);
        const int other = near(k);
        if (choice < 4) {
            branch("diode", {}, k, other);
        } else if (choice < 7) {
            branch(random() % 2 ? "schottky" : "zener", {}, k, other);
        } else if (switches && choice < 15) {
            branch("switch", {}, other, k);
        } else if (choice < 23 && sourceRoot(k) != sourceRoot(other)) {
            const Component& b =
                add("battery", {{"voltage", static_cast<double>(random() % 120) / 10.0}});
            const Terminal b0 = b.terminals[0], b1 = b.terminals[1];
            attach(b0, other);
            attach(b1, k);
            sourceSets[sourceRoot(k)] = sourceRoot(other);
        } else if (choice < 25) {
            const Component& cs = add("currentsource", {{"current", 0.001 * (random() % 20)}});
            const Terminal c0 = cs.terminals[0], c1 = cs.terminals[1];
            attach(c0, other);
            attach(c1, k);
        } else {
            const Component& r = add("resistor", {{"resistance", ohms()}});
            const Terminal r0 = r.terminals[0], r1 = r.terminals[1];
            attach(r0, other);
            attach(r1, k);
        }
        // Every node gets a resistor to an earlier one, so nothing floats, and often one to
        // the negative rail, as parts return to it in drawn circuits.
        const Component& tie = add("resistor", {{"resistance", ohms()}});
        const Terminal t0 = tie.terminals[0], t1 = tie.terminals[1];
        attach(t0, random() % 3 == 0 ? 0 : near(k + 1));
        const int next = newHub();
        attach(t1, next);
        while (sourceSets.size() < hub.size())
            sourceSets.push_back(static_cast<int>(sourceSets.size()));
    }
    return Circuit{makeComponentList(std::move(parts)), makeWireList(std::move(wires))};
}

}  // namespace voltaro::testing
