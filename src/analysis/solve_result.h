#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace voltaro {

// A board pin held by a sketch at `volts` above the same board's GND pin; with seriesOhms
// above 0, pulled towards `volts` through that resistance instead (an input's pull-up).
struct PinDrive {
    std::string terminalId;
    std::string groundTerminalId;
    double volts = 0;
    double seriesOhms = 0;

    bool operator==(const PinDrive&) const = default;
};

struct SolveOptions {
    std::vector<PinDrive> pinDrives;
};

struct SolveResult {
    std::map<std::string, double, std::less<>> nodeVoltages;    // node id -> volts
    std::map<std::string, double, std::less<>> branchCurrents;  // component id -> amperes
    bool converged = true;
    std::optional<std::string> error;  // only when not converged
    std::set<std::string, std::less<>> brokenComponentIds;
    // Nodes of the circuit that no source, current source or pin drive reaches: they carry no
    // current and have no voltage (they are absent from nodeVoltages).
    std::set<std::string, std::less<>> unpoweredNodeIds;
    // Node id -> the node its voltage is measured against, for every node of a powered island
    // that does not hold the circuit's reference (its own reference maps to itself). Nodes
    // not listed are measured against the circuit's reference.
    std::map<std::string, std::string, std::less<>> nodeReferences;

    bool operator==(const SolveResult&) const = default;
};

// What the store shows before the first tick: converged, nothing solved, nothing broken.
inline const SolveResult EMPTY_SOLVE_RESULT{};

}  // namespace voltaro
