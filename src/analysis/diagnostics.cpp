/*
 * Looks over a numbered circuit, with an optional solver result, and returns the problems worth
 * telling the user about. diagnoseCircuit runs a fixed series of checks that append to one shared
 * list, so findings come out in the order of the calls: solver trouble first, then a missing
 * source, wiring gaps, undriven islands, shorts and LEDs without a resistor. The checks compare
 * the node ids on the terminals, so these must be assigned beforehand. The node maps hold views
 * into those ids, and the components must therefore stay in place and unchanged while the checks
 * run.
 */
#include "analysis/diagnostics.h"

#include <cstddef>
#include <set>
#include <string_view>
#include <unordered_map>

#include "analysis/ratings.h"
#include "model/format.h"
#include "model/node_numbering.h"
#include "model/parts/catalog.h"
#include "model/parts/part_names.h"
#include "model/parts/properties.h"

namespace voltaro {

namespace {

// Ids stay unique even when a damaged file repeats a component id.
class FindingList {
  public:
    void add(std::string id, std::string severity, std::string message,
             std::vector<std::string> componentIds = {}) {
        // The first finding with an id wins and a later one is dropped. The set takes a copy, so
        // id can still be moved into the finding below.
        if (!ids_.insert(id).second) return;
        findings_.push_back(Finding{std::move(id), std::move(severity), std::move(message),
                                    std::move(componentIds)});
    }
    std::vector<Finding> take() { return std::move(findings_); }

  private:
    std::vector<Finding> findings_;
    std::set<std::string, std::less<>> ids_;
};

using NodeCounts = std::unordered_map<std::string_view, std::size_t>;

// Counts terminals, not parts: a part with both ends on one node adds 2 to it. The keys view the
// components' own id strings.
NodeCounts countTerminalsPerNode(const std::vector<Component>& components) {
    NodeCounts counts;
    for (const Component& component : components) {
        for (const Terminal& terminal : component.terminals) {
            if (terminal.nodeId) ++counts[*terminal.nodeId];
        }
    }
    return counts;
}

std::size_t countOn(const NodeCounts& counts, const Terminal& terminal) {
    if (!terminal.nodeId) return 0;
    auto it = counts.find(*terminal.nodeId);
    return it == counts.end() ? 0 : it->second;
}

// A count of 1 is the terminal itself and 0 means it has no node; either way nothing else is
// attached.
bool isLone(const NodeCounts& counts, const Terminal& terminal) {
    return countOn(counts, terminal) <= 1;
}

bool drivesTheCircuit(const Component& component) {
    return isVoltageSource(component.type) || component.type == "esp32" ||
           component.type == "currentsource";
}

void addBrokenParts(FindingList& findings, const std::vector<Component>& components,
                    const SolveResult& solveResult) {
    if (solveResult.brokenComponentIds.empty()) return;
    // Passed to the range lookup below, which takes the LED series resistors into account along
    // with the part itself.
    const auto seriesIds = findLedSeriesResistorIds(components);
    for (const std::string& id : solveResult.brokenComponentIds) {
        const Component* component = findComponentById(components, id);
        // An id that matches no component is skipped, since there would be no type or value to
        // report.
        if (!component) continue;
        // A missing or non-numeric resistance is reported as 0 ohms.
        double resistance = numberProperty(component->properties, "resistance").value_or(0);
        std::string message =
            component->type + " is out of its valid resistance range at " + formatOhms(resistance);
        if (auto range = getEffectiveRange(*component, seriesIds)) {
            message += " (valid range: " + formatOhms(range->min) + "\u2013" +
                       formatOhms(range->max) + ")";
        }
        message += " and is being treated as an open circuit.";
        findings.add("broken-resistance-" + id, "warning", std::move(message), {id});
    }
}

void addWiringGaps(FindingList& findings, const std::vector<Component>& components,
                   const NodeCounts& counts) {
    for (const Component& component : components) {
        std::vector<const Terminal*> lone;
        for (const Terminal& terminal : component.terminals) {
            if (isLone(counts, terminal)) lone.push_back(&terminal);
        }
        if (lone.empty()) continue;
        // With every terminal lone, the part gets one mild note instead of a list of its
        // terminals. A part without terminals never reaches this point, as its lone list is empty.
        if (lone.size() == component.terminals.size()) {
            findings.add("unwired-" + component.id, "info",
                         component.type + " isn't wired to anything yet.", {component.id});
            continue;
        }
        std::string list;
        for (const Terminal* terminal : lone) {
            if (!terminal->label || terminal->label->empty()) continue;
            if (!list.empty()) list += ", ";
            list += *terminal->label;
        }
        // Reached when none of the lone terminals has a label to show.
        if (list.empty()) list = "one lead";
        findings.add("partial-" + component.id, "warning",
                     component.type + " has an unconnected terminal (" + list + " not wired).",
                     {component.id});
    }
}

void addShortedSources(FindingList& findings, const std::vector<Component>& components) {
    for (const Component& component : components) {
        if (!isVoltageSource(component.type) || component.terminals.size() < 2) continue;
        const auto& first = component.terminals[0].nodeId;
        const auto& second = component.terminals[1].nodeId;
        // Both nodes must be set before they are compared, because two empty optionals are equal
        // and would make an unnumbered source look shorted.
        if (first && second && *first == *second) {
            findings.add(
                "short-" + component.id, "error",
                component.type +
                    " is short-circuited -- its two terminals are wired directly together.",
                {component.id});
        }
    }
}

void addLedsWithoutResistor(FindingList& findings, const std::vector<Component>& components,
                            const NodeCounts& counts) {
    const auto seriesIds = findLedSeriesResistorIds(components);
    // Nodes touched by a resistor that counts as an LED's series resistor. An LED with a terminal
    // on one of them passes, so the resistor may sit on either side of it.
    std::set<std::string_view> seriesResistorNodes;
    for (const Component& component : components) {
        if (component.type != "resistor" || !seriesIds.contains(component.id)) continue;
        for (const Terminal& terminal : component.terminals) {
            if (terminal.nodeId) seriesResistorNodes.insert(*terminal.nodeId);
        }
    }
    for (const Component& led : components) {
        if (led.type != "led") continue;
        bool wired = false;
        bool hasResistor = false;
        for (const Terminal& terminal : led.terminals) {
            // An LED with nothing attached is left to the wiring check, which already reports it.
            if (countOn(counts, terminal) > 1) wired = true;
            if (terminal.nodeId && seriesResistorNodes.contains(*terminal.nodeId)) {
                hasResistor = true;
            }
        }
        // One shared node is enough to count as wired, so a half-connected LED can get this
        // warning beside the one for its open terminal.
        if (wired && !hasResistor) {
            findings.add("led-no-resistor-" + led.id, "warning",
                         "LED has no current-limiting resistor directly in series with it -- "
                         "this usually draws excessive current.",
                         {led.id});
        }
    }
}

// "A", "A and B", "A, B and C".
std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// Parts wired to one another but to nothing that drives them: a half-built piece of the
// circuit. A part wired to nothing at all has its own finding already.
void addUnpoweredIslands(FindingList& findings, const std::vector<Component>& components) {
    // Parts are in one island when a node holds terminals of both.
    NodeSets sets(components.size());
    // NodeSets works with int indexes; this keeps the casts out of the loops below.
    auto root = [&](std::size_t i) {
        return static_cast<std::size_t>(sets.root(static_cast<int>(i)));
    };
    std::unordered_map<std::string_view, std::size_t> firstOnNode;
    for (std::size_t i = 0; i < components.size(); ++i) {
        for (const Terminal& terminal : components[i].terminals) {
            if (!terminal.nodeId) continue;
            auto [it, fresh] = firstOnNode.try_emplace(*terminal.nodeId, i);
            // Joining each part to the first one seen on the node is enough, since joins chain. If
            // parts 0 and 1 share one node and parts 1 and 2 another, the joins (1, 0) and (2, 1)
            // put all three in one island.
            if (!fresh) sets.join(static_cast<int>(i), static_cast<int>(it->second));
        }
    }
    // These three are indexed by an island's root and hold facts about the whole island; entries
    // at other indexes stay at their defaults. They can be filled only after every join, because a
    // later join could change a root.
    std::vector<bool> driven(components.size(), false);
    std::vector<bool> electrical(components.size(), false);
    std::vector<std::size_t> members(components.size(), 0);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::size_t r = root(i);
        driven[r] = driven[r] || drivesTheCircuit(components[i]);
        electrical[r] = electrical[r] || isElectricalType(components[i].type);
        ++members[r];
    }
    std::unordered_map<std::string, std::string> names;
    std::vector<bool> reported(components.size(), false);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::size_t r = root(i);
        // An island is reported once, when it has at least two parts, none that drives it and at
        // least one electrical part.
        if (reported[r] || driven[r] || !electrical[r] || members[r] < 2) continue;
        reported[r] = true;
        // Built for the first island that needs it, so a circuit without undriven islands skips
        // the work.
        if (names.empty()) names = readablePartNames(components);
        std::vector<std::string> partNames, ids;
        // Starting at i misses nobody: the tests above give the same answer for every member of an
        // island, so i is its lowest index.
        for (std::size_t k = i; k < components.size(); ++k) {
            if (root(k) != r) continue;
            partNames.push_back(names[components[k].id]);
            ids.push_back(components[k].id);
        }
        const char* verb = partNames.size() == 1 ? " is" : " are";
        findings.add("unpowered-" + components[i].id, "info",
                     joinNames(partNames) + verb + " not connected to a power source yet.",
                     std::move(ids));
    }
}

}  // namespace

// solveResult may be null; the solver findings are then left out and the wiring checks still run.
std::vector<Finding> diagnoseCircuit(const Netlist& graph, const SolveResult* solveResult) {
    FindingList findings;
    const std::vector<Component>& components = graph.components;

    if (solveResult && solveResult->error) {
        findings.add("solver-error", "error", *solveResult->error);
    }
    if (solveResult) addBrokenParts(findings, components, *solveResult);
    // Placed after the solver findings so that they are kept even for an empty circuit, which gets
    // no advice about a missing source.
    if (components.empty()) return findings.take();

    bool powered = false;
    for (const Component& component : components) powered = powered || drivesTheCircuit(component);
    if (!powered) {
        findings.add("no-power-source", "info",
                     "This circuit has no power source (battery, solar cell, current source, or "
                     "ESP32) yet, so nothing will be driven.");
    }

    const NodeCounts counts = countTerminalsPerNode(components);
    addWiringGaps(findings, components, counts);
    // Without any source every island is undriven, and the finding above already says so once for
    // the whole circuit.
    if (powered) addUnpoweredIslands(findings, components);
    addShortedSources(findings, components);
    addLedsWithoutResistor(findings, components, counts);
    return findings.take();
}

}  // namespace voltaro
