/*
 * Judges which parts have a resistance outside their valid range. The work is done on node numbers
 * and per-component flags: markLedSeriesResistors runs first, because its flags decide which range
 * markBrokenParts applies to a resistor. The functions that return ids turn nodeId texts into
 * numbers, run the same marking and collect the flagged ids, so both forms agree on what is
 * broken.
 */
#include "analysis/ratings.h"

#include <string_view>
#include <unordered_map>

#include "model/parts/part_specs.h"
#include "model/parts/properties.h"

namespace voltaro {

// Built from the part specs that carry a rating; a type without one gets no entry, which rangeOf
// reports as having no range.
const std::map<std::string, ResistanceRange, std::less<>> RESISTANCE_RANGES = [] {
    std::map<std::string, ResistanceRange, std::less<>> ranges;
    for (const PartSpec& spec : PART_SPECS) {
        if (spec.rating)
            ranges.emplace(spec.type, ResistanceRange{spec.rating->min, spec.rating->max});
    }
    return ranges;
}();

namespace {

// Node numbers from the nodeId texts that buildGraph wrote; a null nodeId gets a node of its
// own so that it never matches another terminal.
NodeAssignment nodesFromIds(const std::vector<Component>& components) {
    NodeAssignment nodes;
    // The keys are views into the components' own nodeId strings, so the components must stay
    // unchanged while the map lives.
    std::unordered_map<std::string_view, int> numbers;
    nodes.firstTerminal.reserve(components.size() + 1);
    for (const auto& component : components) {
        nodes.firstTerminal.push_back(static_cast<int>(nodes.terminalNodes.size()));
        for (const auto& terminal : component.terminals) {
            if (!terminal.nodeId) {
                nodes.terminalNodes.push_back(nodes.nodeCount++);
                continue;
            }
            // The first sight of a text takes the next free number and later ones reuse it: n4,
            // n7, n4 become 0, 1, 0.
            auto [it, inserted] = numbers.try_emplace(*terminal.nodeId, nodes.nodeCount);
            if (inserted) ++nodes.nodeCount;
            nodes.terminalNodes.push_back(it->second);
        }
    }
    // The closing entry lets the last component's terminal count be taken as a difference like the
    // others.
    nodes.firstTerminal.push_back(static_cast<int>(nodes.terminalNodes.size()));
    return nodes;
}

IdSet idsOf(const std::vector<Component>& components, const std::vector<bool>& marks) {
    IdSet ids;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (marks[i]) ids.insert(components[i].id);
    }
    return ids;
}

std::optional<ResistanceRange> rangeOf(const Component& component, bool ledSeries) {
    // The narrower range replaces the general one for plain resistors only; a flag on another type
    // changes nothing.
    if (ledSeries && component.type == "resistor") return LED_SERIES_RESISTOR_RANGE;
    auto it = RESISTANCE_RANGES.find(component.type);
    if (it == RESISTANCE_RANGES.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::vector<bool> markLedSeriesResistors(const std::vector<Component>& components,
                                         const NodeAssignment& nodes) {
    // For each node, the components of its terminals (one entry per terminal).
    std::vector<int> start(static_cast<std::size_t>(nodes.nodeCount) + 1, 0);
    // Counting one slot ahead makes the running sum yield start offsets. Terminals on nodes 0, 1,
    // 1 give 0, 1, 2 and then 0, 1, 3, so node 1 owns entries 1 and 2.
    for (int node : nodes.terminalNodes) ++start[static_cast<std::size_t>(node) + 1];
    for (std::size_t n = 1; n < start.size(); ++n) start[n] += start[n - 1];
    std::vector<int> members(nodes.terminalNodes.size());
    // A separate cursor per node moves forward while filling, leaving start intact for the scan
    // below.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < components.size(); ++i) {
        for (std::size_t t = 0; t < nodes.terminalCount(i); ++t) {
            members[static_cast<std::size_t>(fill[nodes.nodeOf(i, t)]++)] = static_cast<int>(i);
        }
    }

    std::vector<bool> series(components.size(), false);
    for (std::size_t led = 0; led < components.size(); ++led) {
        if (components[led].type != "led") continue;
        for (std::size_t t = 0; t < nodes.terminalCount(led); ++t) {
            int node = nodes.nodeOf(led, t);
            int other = -1;
            int others = 0;
            // Stops at the second other terminal, so a crowded node costs no more than a quiet one.
            for (int k = start[node]; k < start[node + 1] && others < 2; ++k) {
                // The LED's own terminals don't count, even when several of them share this node.
                if (members[k] == static_cast<int>(led)) continue;
                other = members[k];
                ++others;
            }
            // Others counts terminals, not parts: a resistor with both ends on this node counts
            // twice and isn't marked.
            if (others == 1 && components[other].type == "resistor") series[other] = true;
        }
    }
    return series;
}

std::vector<bool> markBrokenParts(const std::vector<Component>& components,
                                  const NodeAssignment& nodes) {
    std::vector<bool> series = markLedSeriesResistors(components, nodes);
    std::vector<bool> broken(components.size(), false);
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto range = rangeOf(components[i], series[i]);
        if (!range) continue;
        // A missing resistance is judged as 0 ohms. In series with an LED, 100 ohms is broken,
        // while 110 and 400 still pass.
        double ohms = numberProperty(components[i].properties, "resistance").value_or(0);
        broken[i] = ohms < range->min || ohms > range->max;
    }
    return broken;
}

IdSet findLedSeriesResistorIds(const std::vector<Component>& components) {
    return idsOf(components, markLedSeriesResistors(components, nodesFromIds(components)));
}

// The ids should come from findLedSeriesResistorIds for the same components; a resistor absent
// from the set gets its general range.
std::optional<ResistanceRange> getEffectiveRange(const Component& component,
                                                 const IdSet& ledSeriesIds) {
    return rangeOf(component, ledSeriesIds.count(component.id) > 0);
}

IdSet computeBrokenResistanceIds(const std::vector<Component>& components) {
    return idsOf(components, markBrokenParts(components, nodesFromIds(components)));
}

}  // namespace voltaro
