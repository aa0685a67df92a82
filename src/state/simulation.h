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
#include "state/circuit_outputs.h"

namespace voltaro {

class BoardRuntime;

// Timer period by the simSpeed setting.
inline const std::map<std::string, int, std::less<>> TICK_PERIOD_MS{
    {"slow", 200},
    {"normal", 100},
    {"fast", 50},
};
// The period for a simSpeed text; a stored value outside the three names runs at "normal".
int tickPeriodMs(std::string_view simSpeed);

using NodeVoltageMap = std::map<std::string, double, std::less<>>;  // node id -> volts
// A board's driven pins, label -> volts, in the order the sketch first drove them.
using PinDriveVoltsList = std::vector<std::pair<std::string, double>>;
using BoardPinDriveMap = std::map<std::string, PinDriveVoltsList, std::less<>>;  // board id

// What one tick of one circuit produced; its esp32Serial holds only the lines printed during
// the tick (publishedAfterTick appends them to the lines published before).
struct CircuitTickResult : CircuitOutputs {};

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
    // Carries a circuit's runtime state over to a new id (its project saved under new ids).
    void moveRuntimes(std::string_view fromId, const std::string& toId);

    // Text for a board's serial port (the serial monitor's Send, the CLI's --serial-in): it
    // reaches the board's receive buffer at the circuit's next tick.
    void queueSerialInput(std::string_view circuitId, std::string_view boardId, std::string text);

    // Whether the circuit has any runtime state kept (board runtimes or voltages).
    bool hasRuntimes(std::string_view circuitId) const;
    // The voltages the circuit's boards read at its next tick; none before its first solve.
    const NodeVoltageMap* lastVoltages(std::string_view circuitId) const;
    // What each board of the circuit drove at its latest tick (for headless runs and
    // inspection; the store publishes only the solve that these drives fed).
    BoardPinDriveMap lastPinDriveVolts(std::string_view circuitId) const;

  private:
    struct CompiledCircuit;
    // The circuit's compiled form for these lists: kept while they stay the same.
    const CompiledCircuit& compiled(std::string_view circuitId, const Circuit& circuit);
    void keepVoltages(std::string_view circuitId, std::shared_ptr<const SolveResult> solve);

    using BoardRuntimeMap = std::map<std::string, std::unique_ptr<BoardRuntime>, std::less<>>;
    std::map<std::string, BoardRuntimeMap, std::less<>> boardRuntimes_;
    // The solve whose voltages the boards read next, kept whole rather than copied.
    std::map<std::string, std::shared_ptr<const SolveResult>, std::less<>> lastVoltages_;
    std::map<std::string, BoardPinDriveMap, std::less<>> lastPinDrives_;
    std::map<std::string, std::unique_ptr<CompiledCircuit>, std::less<>> compiled_;
    // circuit id -> board id -> text waiting for the next tick
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>
        pendingSerial_;
};

}  // namespace voltaro
