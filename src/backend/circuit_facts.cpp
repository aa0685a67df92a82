/*
 * Solves a circuit once and turns the result into facts about its parts, LEDs and switches that
 * other code can put into words. computeFacts assigns nodes, solves, then groups the nodes with
 * Islands to find the parts that share a group with a wired board. findLeds runs last because it
 * reads the nodes and voltages already stored in the facts. openSwitchEffects starts from finished
 * facts, solves changed copies and compares them with the currents recorded there. The resistor
 * functions are plain arithmetic and need no circuit.
 */
#include "backend/circuit_facts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/solver.h"
#include "model/format.h"
#include "model/parts/catalog.h"
#include "model/parts/part_names.h"
#include "model/parts/properties.h"

namespace voltaro::backend {

namespace {

// In amperes, midway between LED_LOW_AMPS and LED_HIGH_AMPS.
constexpr double TARGET_LED_AMPS = 0.015;
// Standard values inside the 110–400 Ω rule a resistor next to an LED is held to.
constexpr double E12_IN_SERIES_RULE[] = {120, 150, 180, 220, 270, 330, 390};
// Closing more switches than this, one at a time, would cost a solve each for little news.
constexpr std::size_t MAX_SWITCHES_TRIED = 8;

// Union-find over node numbers: two nodes have the same root when a chain of electrical parts
// connects them. Each node must start as its own parent, or find would not end at a root.
struct Islands {
    std::vector<int> parent;
    int find(int node) {
        while (parent[static_cast<std::size_t>(node)] != node) {
            // Points the node at its grandparent on the way up, which shortens the path for later
            // lookups.
            node = parent[static_cast<std::size_t>(node)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(node)])];
        }
        return node;
    }
    void join(int a, int b) { parent[static_cast<std::size_t>(find(a))] = find(b); }
};

// Adds one LedFact per LED, in component order. For a 9 V source, a resistor and an LED whose
// cathode is at 0 V, the resistor's far end gives high = 9 and low = 0, so drivingVolts is 9.
void findLeds(CircuitFacts& facts, const std::vector<int>& terminalsOnNode, Islands& islands) {
    const auto& nodes = facts.nodes;
    // Which part owns the other terminal on a node that holds exactly two.
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> onNode(
        static_cast<std::size_t>(nodes.nodeCount));
    for (std::size_t i = 0; i < facts.components.size(); ++i) {
        for (std::size_t t = 0; t < nodes.terminalCount(i); ++t) {
            onNode[static_cast<std::size_t>(nodes.nodeOf(i, t))].push_back({i, t});
        }
    }
    for (std::size_t i = 0; i < facts.components.size(); ++i) {
        const Component& part = facts.components[i];
        if (part.type != "led" || nodes.terminalCount(i) < 2) continue;
        LedFact led;
        led.part = i;
        led.forwardVolts = ledForwardVolts(part.properties);
        const int anode = nodes.nodeOf(i, 0);
        const int cathode = nodes.nodeOf(i, 1);
        std::optional<double> high = facts.nodeVolts(anode);
        std::optional<double> low = facts.nodeVolts(cathode);
        // The anode lead comes first and the search ends at the first resistor, so an LED with one
        // on each lead reports the anode side's.
        for (std::size_t t = 0; t < 2 && !led.seriesResistor; ++t) {
            const int node = nodes.nodeOf(i, t);
            // With exactly two terminals here, no current can branch off between the LED and the
            // resistor; a third would break the series assumption.
            if (terminalsOnNode[static_cast<std::size_t>(node)] != 2) continue;
            for (const auto& [other, terminal] : onNode[static_cast<std::size_t>(node)]) {
                if (other == i || facts.components[other].type != "resistor") continue;
                if (nodes.terminalCount(other) < 2) continue;
                led.seriesResistor = other;
                // Terminal 0 gives 1 and terminal 1 gives 0; the min keeps the unsigned
                // subtraction from wrapping for a higher number.
                const int far = nodes.nodeOf(other, 1 - std::min<std::size_t>(terminal, 1));
                (t == 0 ? high : low) = facts.nodeVolts(far);
            }
        }
        if (high && low) led.drivingVolts = *high - *low;
        int sources = 0;
        for (std::size_t k = 0; k < facts.components.size(); ++k) {
            const Component& other = facts.components[k];
            if (!isVoltageSource(other.type) || nodes.terminalCount(k) < 2) continue;
            // Checking one terminal of the source is enough, because computeFacts joined the
            // terminals of each electrical part.
            if (islands.find(nodes.nodeOf(k, 0)) != islands.find(anode)) continue;
            ++sources;
            led.sourceVolts = numberProperty(other.properties, "voltage");
        }
        // With several sources in the group no single voltage describes the supply, so none is
        // reported.
        if (sources != 1) led.sourceVolts.reset();
        facts.leds.push_back(led);
    }
}

}  // namespace

// The pointer leads into parts, so it must not outlive the facts; null when no component has the
// id.
const PartFact* CircuitFacts::byId(std::string_view id) const {
    for (const PartFact& fact : parts) {
        if (components[fact.index].id == id) return &fact;
    }
    return nullptr;
}

// Empty for a negative node, one the solve gave no voltage, or a value that is not finite, so
// callers never calculate with NaN.
std::optional<double> CircuitFacts::nodeVolts(int node) const {
    if (node < 0) return std::nullopt;
    auto it = solve.nodeVoltages.find(nodeName(node));
    if (it == solve.nodeVoltages.end() || !std::isfinite(it->second)) return std::nullopt;
    return it->second;
}

std::string CircuitFacts::named(std::size_t index) const {
    const std::string value = getValueLabel(components[index]);
    if (value.empty()) return parts[index].name;
    return parts[index].name + " (" + value + ")";
}

// The lists are copied, so the facts do not depend on the circuit afterwards. Parts are pushed in
// component order, which lets other code use one index for both lists.
CircuitFacts computeFacts(const Circuit& circuit) {
    CircuitFacts facts;
    facts.components = *circuit.components;
    facts.wires = *circuit.wires;
    facts.nodes = assignNodes(facts.components, facts.wires);
    facts.solve = solveCircuit(circuit);
    const auto names = readablePartNames(facts.components);
    const NodeAssignment& nodes = facts.nodes;
    const std::size_t nodeCount = static_cast<std::size_t>(nodes.nodeCount);

    std::vector<int> terminalsOnNode(nodeCount, 0);
    for (int node : nodes.terminalNodes) ++terminalsOnNode[static_cast<std::size_t>(node)];

    Islands islands{std::vector<int>(nodeCount)};
    std::iota(islands.parent.begin(), islands.parent.end(), 0);
    for (std::size_t i = 0; i < facts.components.size(); ++i) {
        if (!isElectricalType(facts.components[i].type)) continue;
        for (std::size_t t = 1; t < nodes.terminalCount(i); ++t) {
            islands.join(nodes.nodeOf(i, 0), nodes.nodeOf(i, t));
        }
    }
    // The flag is stored at a group's root. That holds because no join follows; find shortens
    // paths but leaves roots alone.
    std::vector<bool> touchesBoard(nodeCount, false);
    for (std::size_t i = 0; i < facts.components.size(); ++i) {
        if (facts.components[i].type != "esp32") continue;
        facts.hasBoard = true;
        for (std::size_t t = 0; t < nodes.terminalCount(i); ++t) {
            const int node = nodes.nodeOf(i, t);
            // A pin alone on its node is not wired to anything and must not mark a group.
            if (terminalsOnNode[static_cast<std::size_t>(node)] > 1) {
                touchesBoard[static_cast<std::size_t>(islands.find(node))] = true;
            }
        }
    }

    for (std::size_t i = 0; i < facts.components.size(); ++i) {
        const Component& part = facts.components[i];
        PartFact fact;
        fact.index = i;
        fact.name = names.at(part.id);
        fact.readings = partReadings(facts.components, nodes, i, facts.solve);
        for (std::size_t t = 0; t < nodes.terminalCount(i); ++t) {
            const int node = nodes.nodeOf(i, t);
            if (terminalsOnNode[static_cast<std::size_t>(node)] > 1) fact.wired = true;
            if (touchesBoard[static_cast<std::size_t>(islands.find(node))]) fact.boardSide = true;
        }
        facts.parts.push_back(std::move(fact));
    }
    findLeds(facts, terminalsOnNode, islands);
    return facts;
}

// The sign is dropped, so direction does not matter. At 0.0008 A a buzzer works and a motor does
// not; a type not listed never counts as working.
bool outputWorks(std::string_view type, double amps) {
    const double magnitude = std::fabs(amps);
    if (type == "led") return magnitude > LED_LIT_AMPS;
    if (type == "motor" || type == "lightbulb") return magnitude > 0.001;
    if (type == "buzzer") return magnitude > 0.0006;
    return false;
}

std::vector<SwitchEffect> openSwitchEffects(const CircuitFacts& facts) {
    std::vector<SwitchEffect> effects;
    std::size_t tried = 0;
    for (std::size_t i = 0; i < facts.components.size() && tried < MAX_SWITCHES_TRIED; ++i) {
        const Component& part = facts.components[i];
        // A switch without a "closed" value counts as closed and is passed over.
        if (!isClosedBased(part.type) || boolProperty(part.properties, "closed").value_or(true)) {
            continue;
        }
        if (facts.parts[i].boardSide) continue;
        // Counted after the checks above, so skipped parts do not use up the limit.
        ++tried;
        // A fresh copy for each switch, so that one is closed at a time and the facts stay
        // unchanged.
        std::vector<Component> closed = facts.components;
        closed[i].properties["closed"] = true;
        const SolveResult after =
            solveCircuit(Circuit{makeComponentList(std::move(closed)), makeWireList(facts.wires)});
        SwitchEffect effect{i, {}};
        for (std::size_t k = 0; k < facts.components.size(); ++k) {
            const std::string& type = facts.components[k].type;
            // A part without a current before counts as 0 A, so it can still be reported as woken.
            const double before = facts.parts[k].readings.current.value_or(0);
            auto now = after.branchCurrents.find(facts.components[k].id);
            if (now == after.branchCurrents.end()) continue;
            if (!outputWorks(type, before) && outputWorks(type, now->second)) {
                effect.wakes.push_back({k, std::fabs(now->second)});
            }
        }
        if (!effect.wakes.empty()) effects.push_back(std::move(effect));
    }
    return effects;
}

// For 9 V and a 2 V LED this is 7 / 0.015, about 467 Ω. Negative when forwardVolts is the larger;
// the LED's own series resistance is not taken off.
double idealSeriesOhms(double drivingVolts, double forwardVolts) {
    return (drivingVolts - forwardVolts) / TARGET_LED_AMPS;
}

std::optional<ResistorChoice> seriesResistorFor(double drivingVolts, double forwardVolts) {
    const double headroom = drivingVolts - forwardVolts;
    // Written as a negation so that NaN is turned away along with zero and negative headroom.
    if (!(headroom > 0)) return std::nullopt;
    std::optional<ResistorChoice> best;
    for (double ohms : E12_IN_SERIES_RULE) {
        const double amps = headroom / (ohms + LED_SERIES_OHMS);
        // Closeness is measured in current, not in ohms. With 0.5 V of headroom even 120 Ω passes
        // no more than about 4.2 mA, so 120 is chosen and inRange is false.
        if (!best || std::fabs(amps - TARGET_LED_AMPS) < std::fabs(best->amps - TARGET_LED_AMPS)) {
            best = ResistorChoice{ohms, amps, amps >= LED_LOW_AMPS && amps <= LED_HIGH_AMPS};
        }
    }
    return best;
}

}  // namespace voltaro::backend
