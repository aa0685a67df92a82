/*
 * Reads one part's current and voltage out of a solve result and words them for display.
 * partReadings fills in only what the result holds as finite numbers, and power only when both
 * others exist. readingLines and meterReading then work from those readings alone, so a missing
 * value drops its text instead of showing as zero.
 */
#include "analysis/part_readings.h"

#include <cmath>

#include "model/format.h"

namespace voltaro {
namespace {

// The terminal's name for the direction line: its label on multi-pin parts, else its number.
std::string terminalName(const Component& part, std::size_t index) {
    if (index < part.terminals.size() && part.terminals[index].label &&
        !part.terminals[index].label->empty())
        return *part.terminals[index].label;
    // Indexes start at 0, but people count terminals from 1.
    return "terminal " + std::to_string(index + 1);
}

// A signed value through a formatter that reads magnitudes: "-13.91 mA", not "-13910 µA".
std::string signedValue(double value, std::string (*format)(double)) {
    if (value < 0) return "-" + format(-value);
    return format(value);
}

std::optional<double> nodeVoltage(const SolveResult& result, int node) {
    if (node < 0) return std::nullopt;
    const auto found = result.nodeVoltages.find(nodeName(node));
    if (found == result.nodeVoltages.end()) return std::nullopt;
    return found->second;
}

}  // namespace

PartReadings partReadings(const std::vector<Component>& components, const NodeAssignment& nodes,
                          std::size_t index, const SolveResult& result) {
    PartReadings readings;
    if (index >= components.size()) return readings;
    const Component& part = components[index];
    if (const auto current = result.branchCurrents.find(part.id);
        current != result.branchCurrents.end() && std::isfinite(current->second))
        readings.current = current->second;
    // firstTerminal needs the entry after this part's as well, since the count is the gap between
    // the two. Parts with more than two terminals are still measured across the first two.
    if (index + 1 < nodes.firstTerminal.size() && nodes.terminalCount(index) >= 2) {
        const auto first = nodeVoltage(result, nodes.nodeOf(index, 0));
        const auto second = nodeVoltage(result, nodes.nodeOf(index, 1));
        // Testing the difference covers an infinite or NaN value on either side.
        if (first && second && std::isfinite(*first - *second)) readings.voltage = *first - *second;
    }
    // 1.94 V times 13.91 mA gives about 27 mW. When current enters at the lower-voltage terminal,
    // the signs differ and power comes out negative.
    if (readings.current && readings.voltage)
        readings.power = *readings.voltage * *readings.current;
    return readings;
}

std::vector<std::string> readingLines(const Component& part, const PartReadings& readings) {
    std::vector<std::string> lines;
    if (readings.current) {
        const double current = *readings.current;
        lines.push_back("Current — " + signedValue(current, formatAmps));
        // A current of exactly zero has no direction, so the from/to line is left out.
        if (current != 0) {
            const bool forward = current > 0;
            lines.push_back("from " + terminalName(part, forward ? 0 : 1) + " to " +
                            terminalName(part, forward ? 1 : 0));
        }
    }
    if (readings.voltage)
        lines.push_back("Voltage across — " + signedValue(*readings.voltage, formatVolts));
    if (readings.power) lines.push_back("Power — " + signedValue(*readings.power, formatWatts));
    return lines;
}

// The type decides which reading counts; a meter whose own reading is missing gives no text, even
// if the other one exists.
std::optional<std::string> meterReading(const Component& part, const PartReadings& readings) {
    if (part.type == "ammeter" && readings.current)
        return signedValue(*readings.current, formatAmps);
    if (part.type == "voltmeter" && readings.voltage)
        return signedValue(*readings.voltage, formatVolts);
    return std::nullopt;
}

}  // namespace voltaro
