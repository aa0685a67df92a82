#pragma once
// What the live solve says about one part: the current through it, the voltage across it and
// the power it takes, as the inspector, the canvas tooltip and the meters show them.

#include <optional>
#include <string>
#include <vector>

#include "analysis/netlist.h"
#include "analysis/solve_result.h"
#include "model/circuit.h"

namespace voltaro {

struct PartReadings {
    // Positive from the part's first terminal to its second, as the solver's branch current.
    std::optional<double> current;
    // The first terminal's voltage minus the second's.
    std::optional<double> voltage;
    // Taken by the part (voltage times current); negative for a part that delivers power.
    std::optional<double> power;
};

// The readings of components[index] in the result; node numbers from `nodes`, which must be
// assignNodes of the same components and wires.
PartReadings partReadings(const std::vector<Component>& components, const NodeAssignment& nodes,
                          std::size_t index, const SolveResult& result);

// The readings as lines of text: "Current — 13.91 mA", "from terminal 1 to terminal 2",
// "Voltage across — 1.94 V", "Power — 27 mW". Empty when the result says nothing about the
// part.
std::vector<std::string> readingLines(const Component& part, const PartReadings& readings);

// The text a meter shows on the canvas: an ammeter its current, a voltmeter its voltage; none
// for other parts or without a reading.
std::optional<std::string> meterReading(const Component& part, const PartReadings& readings);

}  // namespace voltaro
