#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/netlist.h"
#include "model/circuit.h"

namespace voltaro {

// Both bounds belong to the range.
struct ResistanceRange {
    double min = 0;
    double max = 0;

    bool contains(double ohms) const { return ohms >= min && ohms <= max; }
    bool operator==(const ResistanceRange&) const = default;
};

using IdSet = std::set<std::string, std::less<>>;

// The types whose resistance has a valid range; every other type is never broken.
extern const std::map<std::string, ResistanceRange, std::less<>> RESISTANCE_RANGES;

// The narrower range of a plain resistor that is the only other thing on an LED terminal.
inline constexpr ResistanceRange LED_SERIES_RESISTOR_RANGE{110, 400};

// These take components as buildGraph returns them and compare terminals by nodeId; a
// terminal whose nodeId is still null counts as joined to nothing.
IdSet findLedSeriesResistorIds(const std::vector<Component>& components);
std::optional<ResistanceRange> getEffectiveRange(const Component& component,
                                                 const IdSet& ledSeriesIds);
IdSet computeBrokenResistanceIds(const std::vector<Component>& components);

// The same judgement on node numbers (the solver's form): one flag per component.
std::vector<bool> markLedSeriesResistors(const std::vector<Component>& components,
                                         const NodeAssignment& nodes);
std::vector<bool> markBrokenParts(const std::vector<Component>& components,
                                  const NodeAssignment& nodes);

}  // namespace voltaro
