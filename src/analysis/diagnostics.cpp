#include "analysis/diagnostics.h"

#include <cstddef>
#include <set>
#include <string_view>
#include <unordered_map>

#include "analysis/ratings.h"
#include "model/format.h"
#include "model/parts/catalog.h"
#include "model/parts/properties.h"

namespace voltaro {

namespace {

// Ids stay unique even when a damaged file repeats a component id.
class FindingList {
  public:
    void add(std::string id, std::string severity, std::string message,
             std::vector<std::string> componentIds = {}) {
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

bool isLone(const NodeCounts& counts, const Terminal& terminal) {
    return countOn(counts, terminal) <= 1;
}

const Component* findComponent(const std::vector<Component>& components, std::string_view id) {
    for (const Component& component : components) {
        if (component.id == id) return &component;
    }
    return nullptr;
}

bool drivesTheCircuit(const Component& component) {
    return isVoltageSource(component.type) || component.type == "esp32" ||
           component.type == "currentsource";
}

void addBrokenParts(FindingList& findings, const std::vector<Component>& components,
                    const SolveResult& solveResult) {
    if (solveResult.brokenComponentIds.empty()) return;
    const auto seriesIds = findLedSeriesResistorIds(components);
    for (const std::string& id : solveResult.brokenComponentIds) {
        const Component* component = findComponent(components, id);
        if (!component) continue;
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
            if (countOn(counts, terminal) > 1) wired = true;
            if (terminal.nodeId && seriesResistorNodes.contains(*terminal.nodeId)) {
                hasResistor = true;
            }
        }
        if (wired && !hasResistor) {
            findings.add("led-no-resistor-" + led.id, "warning",
                         "LED has no current-limiting resistor directly in series with it -- "
                         "this usually draws excessive current.",
                         {led.id});
        }
    }
}

}  // namespace

std::vector<Finding> diagnoseCircuit(const Netlist& graph, const SolveResult* solveResult) {
    FindingList findings;
    const std::vector<Component>& components = graph.components;

    if (solveResult && solveResult->error) {
        findings.add("solver-error", "error", *solveResult->error);
    }
    if (solveResult) addBrokenParts(findings, components, *solveResult);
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
    addShortedSources(findings, components);
    addLedsWithoutResistor(findings, components, counts);
    return findings.take();
}

}  // namespace voltaro
