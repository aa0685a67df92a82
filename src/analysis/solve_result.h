#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace voltaro {

// A board pin held by a sketch at `volts` above the same board's GND pin.
struct PinDrive {
    std::string terminalId;
    std::string groundTerminalId;
    double volts = 0;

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

    bool operator==(const SolveResult&) const = default;
};

// What the store shows before the first tick: converged, nothing solved, nothing broken.
inline const SolveResult EMPTY_SOLVE_RESULT{};

}  // namespace voltaro
