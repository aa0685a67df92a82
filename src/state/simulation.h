#pragma once
// The simulation loop's per-circuit step: board sketches, pin drives, one solve, and the
// outputs the views draw. The circuit store's tickSimulation runs it for every circuit of
// the active project and publishes what it returns.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/solve_result.h"
#include "model/circuit.h"

namespace voltaro {

class BoardRuntime;
struct OledFramebuffer;

// Timer period by the simSpeed setting.
inline const std::map<std::string, int, std::less<>> TICK_PERIOD_MS{
    {"slow", 200},
    {"normal", 100},
    {"fast", 50},
};
// The period for a simSpeed text; a stored value outside the three names runs at "normal".
int tickPeriodMs(std::string_view simSpeed);

// Channel levels of an RGB LED, each from 0 to 1.
struct RgbLevel {
    double r = 0;
    double g = 0;
    double b = 0;

    bool operator==(const RgbLevel&) const = default;
};

// A committed framebuffer never changes, so every holder shares it.
using OledFramebufferRef = std::shared_ptr<const OledFramebuffer>;

using NodeVoltageMap = std::map<std::string, double, std::less<>>;  // node id -> volts
using OledFramebufferMap = std::map<std::string, OledFramebufferRef, std::less<>>;     // OLED id
using BoardErrorMap = std::map<std::string, std::optional<std::string>, std::less<>>;  // board id
using SerialLineMap = std::map<std::string, std::vector<std::string>, std::less<>>;    // board id
using RgbActivityMap = std::map<std::string, RgbLevel, std::less<>>;                   // RGB LED id
// A board's driven pins, label -> volts, in the order the sketch first drove them.
using PinDriveVoltsList = std::vector<std::pair<std::string, double>>;
using BoardPinDriveMap = std::map<std::string, PinDriveVoltsList, std::less<>>;  // board id

// Lines of serial output kept per board.
inline constexpr std::size_t SERIAL_HISTORY_LINES = 200;

// What one tick of one circuit produced.
struct CircuitTickResult {
    SolveResult solveResult;
    OledFramebufferMap oledFramebuffers;
    BoardErrorMap esp32Errors;
    SerialLineMap newSerialLines;
    RgbActivityMap rgbActivity;
};

// old with each board of fresh getting its new lines appended, cut to the last
// SERIAL_HISTORY_LINES. Boards absent from fresh (removed ones included) keep their lines.
SerialLineMap mergeSerial(const SerialLineMap& old, const SerialLineMap& fresh);

// The loop's hidden state: one BoardRuntime per board of each circuit, and the node voltages
// of each circuit's last converged solve, which its boards read on the next tick.
class SimulationRuntimes {
  public:
    SimulationRuntimes();
    ~SimulationRuntimes();
    SimulationRuntimes(SimulationRuntimes&&) noexcept;
    SimulationRuntimes& operator=(SimulationRuntimes&&) noexcept;
    SimulationRuntimes(const SimulationRuntimes&) = delete;
    SimulationRuntimes& operator=(const SimulationRuntimes&) = delete;

    // One tick of one circuit at nowMs (monotonic milliseconds). Runs each board's sketch
    // for one slice, solves with the boards' pin drives and returns the outputs. Never
    // throws; a null list counts as empty.
    CircuitTickResult simulateCircuit(std::string_view circuitId, const ComponentList& components,
                                      const WireList& wires, double nowMs);

    // Forgets the circuit's board runtimes and remembered voltages (circuit or project
    // deleted, project switched away from).
    void dropRuntimes(std::string_view circuitId);

    // Whether the circuit has any runtime state kept (board runtimes or voltages).
    bool hasRuntimes(std::string_view circuitId) const;
    // The voltages the circuit's boards read at its next tick; none before its first solve.
    const NodeVoltageMap* lastVoltages(std::string_view circuitId) const;
    // What each board of the circuit drove at its latest tick (for headless runs and
    // inspection; the store publishes only the solve that these drives fed).
    BoardPinDriveMap lastPinDriveVolts(std::string_view circuitId) const;

  private:
    using BoardRuntimeMap = std::map<std::string, std::unique_ptr<BoardRuntime>, std::less<>>;
    std::map<std::string, BoardRuntimeMap, std::less<>> boardRuntimes_;
    std::map<std::string, NodeVoltageMap, std::less<>> lastVoltages_;
    std::map<std::string, BoardPinDriveMap, std::less<>> lastPinDrives_;
};

}  // namespace voltaro
