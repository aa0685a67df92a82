/*
 * Advances a circuit by one tick: boards run their sketches, then the solver works out the network
 * with the pins they drive. simulateCircuit feeds each board the voltages kept from an earlier
 * solve, gathers the drives of all boards, solves once and derives RGB levels and buzzer tones
 * from the outcome. State between ticks lives in maps keyed by circuit id: board runtimes, kept
 * voltages, pin drives, compiled wiring and waiting serial input. dropRuntimes and moveRuntimes
 * treat these maps together, so a new one has to be added to both.
 */
#include "state/simulation.h"

#include <algorithm>
#include <cmath>

#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "model/parts/properties.h"
#include "runtime/board_runtime.h"
#include "runtime/oled_framebuffer.h"

namespace voltaro {

namespace {

// Volts per full channel level of an RGB LED: the board's logic level.
constexpr double RGB_FULL_SCALE_VOLTS = 3.3;
// Echo pulse width per centimetre of distance, in microseconds.
constexpr double ECHO_MICROSECONDS_PER_CM = 58;

// Gives the first terminal with this label, or null. The pointer reaches into the component, so it
// is valid only while that component stays in place.
const Terminal* terminalByLabel(const Component& component, std::string_view label) {
    for (const Terminal& terminal : component.terminals) {
        if (terminal.label && *terminal.label == label) return &terminal;
    }
    return nullptr;
}

// Accepts null so that it can wrap terminalByLabel directly. A missing terminal and one without a
// node both give null, which voltageAt turns into no value.
const std::string* nodeOf(const Terminal* terminal) {
    return terminal && terminal->nodeId ? &*terminal->nodeId : nullptr;
}

std::optional<double> voltageAt(const NodeVoltageMap& voltages, const std::string* node) {
    if (!node) return std::nullopt;
    auto it = voltages.find(*node);
    if (it == voltages.end()) return std::nullopt;
    return it->second;
}

bool isBoard(const Component& component) {
    return component.type == "esp32";
}

std::map<std::string, double, std::less<>> pinVoltsOf(const Component& board,
                                                      const NodeVoltageMap& prev) {
    std::map<std::string, double, std::less<>> pinVolts;
    // Pins are measured against the board's own GND: with GND at 1 V and a pin at 4.3 V the sketch
    // sees 3.3 V. A ground with no known voltage counts as 0.
    const double ground = voltageAt(prev, nodeOf(terminalByLabel(board, "GND"))).value_or(0);
    for (const Terminal& terminal : board.terminals) {
        if (!terminal.label) continue;
        if (auto volts = voltageAt(prev, nodeOf(&terminal))) {
            pinVolts.try_emplace(*terminal.label, *volts - ground);
        }
    }
    return pinVolts;
}

std::map<std::string, double, std::less<>> echoInputsOf(const Component& board,
                                                        const std::vector<Component>& components) {
    std::map<std::string, double, std::less<>> pulses;
    for (const Component& sensor : components) {
        if (sensor.type != "ultrasonic") continue;
        const std::string* echoNode = nodeOf(terminalByLabel(sensor, "ECHO"));
        if (!echoNode) continue;
        for (const Terminal& pin : board.terminals) {
            if (!pin.label || !pin.nodeId || *pin.nodeId != *echoNode) continue;
            // A distance of 10 cm gives a pulse of 580 microseconds, a missing one gives 0. If two
            // sensors share the node, the later in the list sets the pulse.
            const double distance = numberProperty(sensor.properties, "distance").value_or(0);
            pulses[*pin.label] = distance * ECHO_MICROSECONDS_PER_CM;
            break;
        }
    }
    return pulses;
}

const Component* oledOnBus(const Component& board, const std::vector<Component>& components) {
    const std::string* scl = nodeOf(terminalByLabel(board, "SCL"));
    const std::string* sda = nodeOf(terminalByLabel(board, "SDA"));
    if (!scl || !sda) return nullptr;
    for (const Component& oled : components) {
        if (oled.type != "oled96") continue;
        const std::string* oledScl = nodeOf(terminalByLabel(oled, "SCL"));
        const std::string* oledSda = nodeOf(terminalByLabel(oled, "SDA"));
        // Both lines must match, so a display wired with SCL and SDA swapped is not found.
        if (oledScl && oledSda && *oledScl == *scl && *oledSda == *sda) return &oled;
    }
    return nullptr;
}

double channelLevel(const Component& rgb, std::string_view channel, const NodeVoltageMap& voltages,
                    double ground) {
    auto volts = voltageAt(voltages, nodeOf(terminalByLabel(rgb, channel)));
    if (!volts) return 0;
    // Measured from the LED's own GND: 1.65 V above it gives 0.5, and anything over 3.3 V is held
    // at 1.
    const double level = (*volts - ground) / RGB_FULL_SCALE_VOLTS;
    // A NaN from a degenerate solve shows as dark rather than leaking out of 0..1.
    if (!(level > 0)) return 0;
    return std::min(level, 1.0);
}

RgbActivityMap rgbLevelsOf(const std::vector<Component>& components,
                           const NodeVoltageMap& voltages) {
    RgbActivityMap levels;
    for (const Component& rgb : components) {
        if (rgb.type != "rgbled") continue;
        const double ground = voltageAt(voltages, nodeOf(terminalByLabel(rgb, "GND"))).value_or(0);
        levels[rgb.id] = RgbLevel{channelLevel(rgb, "R", voltages, ground),
                                  channelLevel(rgb, "G", voltages, ground),
                                  channelLevel(rgb, "B", voltages, ground)};
    }
    return levels;
}

// The on-board LED's level from the board's D13 drive.
double builtinLedLevel(const PinDriveList& drives) {
    for (const auto& [label, volts] : drives) {
        if (label != "D13") continue;
        const double level = volts / BOARD_HIGH_VOLTS;
        return level > 0 ? std::min(level, 1.0) : 0;  // NaN reads as dark
    }
    return 0;
}

// A tone sounding on a board pin, by the pin's node.
using ToneByNode = std::map<std::string, double, std::less<>>;

void noteTones(ToneByNode& tones, const Component& board, const ToneMap& sounding) {
    for (const auto& [label, hz] : sounding) {
        // The first tone noted on a node stays, so a later pin or board on the same node does not
        // replace it.
        if (const std::string* node = nodeOf(terminalByLabel(board, label)))
            tones.try_emplace(*node, hz);
    }
}

// Buzzers on a node with a tone and a current through them (a buzzer with an open end, or
// broken, stays silent).
PartNumberMap buzzerTonesOf(const std::vector<Component>& components, const ToneByNode& tones,
                            const SolveResult& solved) {
    PartNumberMap out;
    if (tones.empty()) return out;
    for (const Component& buzzer : components) {
        if (buzzer.type != "buzzer") continue;
        const auto current = solved.branchCurrents.find(buzzer.id);
        // Written as a negated comparison so that a NaN current counts as silent. The sign is
        // ignored: -2e-6 sounds just as 2e-6 does.
        if (current == solved.branchCurrents.end() || !(std::fabs(current->second) >= 1e-6))
            continue;
        for (const Terminal& terminal : buzzer.terminals) {
            if (!terminal.nodeId) continue;
            if (auto tone = tones.find(*terminal.nodeId); tone != tones.end()) {
                out[buzzer.id] = tone->second;
                break;
            }
        }
    }
    return out;
}

}  // namespace

int tickPeriodMs(std::string_view simSpeed) {
    auto it = TICK_PERIOD_MS.find(simSpeed);
    // Settings can hold a speed outside the table; it runs at the normal period.
    return it == TICK_PERIOD_MS.end() ? TICK_PERIOD_MS.at("normal") : it->second;
}

// Everything a tick takes from the circuit's lists alone. The lists are never changed once
// published, so while a circuit's lists are the same ones (the store's own "did it change"
// test) a tick that only brings new pin drives builds none of it again. The lists are held
// here, so a list that replaced them can never be taken for them.
struct SimulationRuntimes::CompiledCircuit {
    ComponentList components;
    WireList wires;
    CompiledWiring wiring;
    bool hasBoard = false;
    Netlist graph;  // with node ids, for the boards' pins; only in circuits with a board
};

void SimulationRuntimes::keepVoltages(std::string_view circuitId,
                                      std::shared_ptr<const SolveResult> solve) {
    // Found first: a tick should not make the circuit's id again just to look it up.
    if (auto it = lastVoltages_.find(circuitId); it != lastVoltages_.end()) {
        it->second = std::move(solve);
    } else {
        lastVoltages_.emplace(std::string(circuitId), std::move(solve));
    }
}

const SimulationRuntimes::CompiledCircuit& SimulationRuntimes::compiled(std::string_view circuitId,
                                                                        const Circuit& circuit) {
    auto it = compiled_.find(circuitId);
    if (it == compiled_.end()) it = compiled_.emplace(std::string(circuitId), nullptr).first;
    std::unique_ptr<CompiledCircuit>& kept = it->second;
    // These compare the lists by identity, not content, so a list changed in place would go
    // unnoticed and the old wiring would be used.
    if (!kept || kept->components != circuit.components || kept->wires != circuit.wires) {
        auto next = std::make_unique<CompiledCircuit>();
        next->components = circuit.components;
        next->wires = circuit.wires;
        next->wiring = compileWiring(circuit);
        const auto& parts = *circuit.components;
        // The boards' pins are named from the solver's own node numbering.
        next->hasBoard = std::any_of(parts.begin(), parts.end(), isBoard);
        if (next->hasBoard) {
            next->graph = buildGraph(parts, next->wiring.nodes);
        }
        kept = std::move(next);
    }
    return *kept;
}

// Defined here and not in the header, because destroying a unique_ptr to CompiledCircuit needs the
// complete type, which is defined above.
SimulationRuntimes::SimulationRuntimes() = default;
SimulationRuntimes::~SimulationRuntimes() = default;
SimulationRuntimes::SimulationRuntimes(SimulationRuntimes&&) noexcept = default;
SimulationRuntimes& SimulationRuntimes::operator=(SimulationRuntimes&&) noexcept = default;

CircuitTickResult SimulationRuntimes::simulateCircuit(std::string_view circuitId,
                                                      const ComponentList& components,
                                                      const WireList& wires, double nowMs) {
    // Null lists become empty ones, so everything below may dereference them.
    const Circuit circuit{components ? components : emptyComponentList(),
                          wires ? wires : emptyWireList()};
    const std::vector<Component>& parts = *circuit.components;

    auto runtimesIt = boardRuntimes_.find(circuitId);
    if (runtimesIt == boardRuntimes_.end()) {
        runtimesIt = boardRuntimes_.emplace(std::string(circuitId), BoardRuntimeMap{}).first;
    }
    BoardRuntimeMap& runtimes = runtimesIt->second;
    BoardPinDriveMap& pinDrives = lastPinDrives_[std::string(circuitId)];
    // Runtimes of boards no longer in the circuit go first; the pin drives are then pruned against
    // what is left, so the order of the two steps matters.
    std::erase_if(runtimes, [&](const auto& entry) {
        return std::none_of(parts.begin(), parts.end(),
                            [&](const Component& c) { return isBoard(c) && c.id == entry.first; });
    });
    std::erase_if(pinDrives, [&](const auto& entry) { return !runtimes.contains(entry.first); });

    CircuitTickResult result;
    const CompiledCircuit& compiledCircuit = compiled(circuitId, circuit);
    if (!compiledCircuit.hasBoard) {
        // Without a board there are no pin drives or tones, so one plain solve ends the tick and
        // the result's maps are left unfilled.
        result.solveResult =
            std::make_shared<const SolveResult>(solveCompiled(circuit, compiledCircuit.wiring));
        keepVoltages(circuitId, result.solveResult);
        return result;
    }

    const Netlist& graph = compiledCircuit.graph;
    auto prevIt = lastVoltages_.find(circuitId);
    const NodeVoltageMap noVoltages;
    // This refers into the kept solve, so keepVoltages must not run before the boards are done. On
    // a first tick it is the empty map and the boards get no pin voltages.
    const NodeVoltageMap& prev =
        prevIt == lastVoltages_.end() ? noVoltages : prevIt->second->nodeVoltages;
    SolveOptions options;
    ToneByNode tones;

    for (const Component& board : graph.components) {
        if (!isBoard(board)) continue;
        const std::string code = textProperty(board.properties, "code").value_or("");
        auto& runtime = runtimes[board.id];
        if (runtime) {
            runtime->setCode(code);
        } else {
            runtime = std::make_unique<BoardRuntime>(code);
        }

        // Delivered before the tick so the sketch can read it in this one, and erased so that it
        // arrives only once.
        if (auto waiting = pendingSerial_.find(circuitId); waiting != pendingSerial_.end()) {
            if (auto text = waiting->second.find(board.id); text != waiting->second.end()) {
                runtime->receiveSerial(text->second);
                waiting->second.erase(text);
            }
        }
        // The boards all read the same kept voltages, so their order has no effect on these
        // inputs, and a drive changed now is seen at the next tick at the earliest.
        BoardTickResult tick =
            runtime->tick(nowMs, pinVoltsOf(board, prev), echoInputsOf(board, graph.components));

        PinDriveVoltsList& drives = pinDrives[board.id];
        // Replaces the list, so a pin no longer driven drops out. It is a copy because
        // tick.pinDriveVolts is read again below for the LED level.
        drives.assign(tick.pinDriveVolts.begin(), tick.pinDriveVolts.end());
        // A drive is set between the pin and the board's GND terminal, so a board without that
        // terminal drives nothing. Labels that match no terminal are passed over.
        if (const Terminal* ground = terminalByLabel(board, "GND")) {
            for (const auto& [label, volts] : drives) {
                if (const Terminal* pin = terminalByLabel(board, label)) {
                    options.pinDrives.push_back(PinDrive{pin->id, ground->id, volts});
                }
            }
            // A pulled-up input that the sketch does not drive leans towards 3.3 V.
            for (const std::string& label : runtime->pullUpPins()) {
                // Checked against this tick's drives, so a pin that turns from output to pulled-up
                // input changes over at once and does not get both entries.
                const bool driven =
                    std::any_of(drives.begin(), drives.end(),
                                [&](const auto& drive) { return drive.first == label; });
                const Terminal* pin = terminalByLabel(board, label);
                if (pin && !driven) {
                    options.pinDrives.push_back(
                        PinDrive{pin->id, ground->id, BOARD_HIGH_VOLTS, PULL_UP_OHMS});
                }
            }
        }
        result.esp32Errors[board.id] = tick.error;
        result.esp32Serial[board.id] = std::move(tick.serialLog);
        result.esp32LedLevels[board.id] = builtinLedLevel(tick.pinDriveVolts);
        noteTones(tones, board, runtime->tones());

        if (const Component* oled = oledOnBus(board, graph.components)) {
            // Stored under the display's id, so if two boards share the bus, the later one's
            // picture stays.
            result.oledFramebuffers[oled->id] = runtime->getOledFramebuffer();
        }
    }

    result.solveResult = std::make_shared<const SolveResult>(
        solveCompiled(circuit, compiledCircuit.wiring, options));
    // A solve that did not converge is still returned to the caller, but the boards go on reading
    // the voltages kept before it.
    if (result.solveResult->converged) {
        keepVoltages(circuitId, result.solveResult);
    }
    result.rgbActivity = rgbLevelsOf(graph.components, result.solveResult->nodeVoltages);
    result.buzzerTones = buzzerTonesOf(graph.components, tones, *result.solveResult);
    return result;
}

void SimulationRuntimes::queueSerialInput(std::string_view circuitId, std::string_view boardId,
                                          std::string text) {
    auto& circuit = pendingSerial_[std::string(circuitId)];
    std::string& waiting = circuit[std::string(boardId)];
    // The board keeps at most its receive buffer's worth; more would only be dropped there.
    if (waiting.size() + text.size() <= 4 * MAX_SERIAL_INPUT_UNITS) waiting += text;
}

void SimulationRuntimes::dropRuntimes(std::string_view circuitId) {
    if (auto it = boardRuntimes_.find(circuitId); it != boardRuntimes_.end()) {
        boardRuntimes_.erase(it);
    }
    if (auto it = lastVoltages_.find(circuitId); it != lastVoltages_.end()) {
        lastVoltages_.erase(it);
    }
    if (auto it = pendingSerial_.find(circuitId); it != pendingSerial_.end()) {
        pendingSerial_.erase(it);
    }
    if (auto it = lastPinDrives_.find(circuitId); it != lastPinDrives_.end()) {
        lastPinDrives_.erase(it);
    }
    if (auto it = compiled_.find(circuitId); it != compiled_.end()) compiled_.erase(it);
}

void SimulationRuntimes::moveRuntimes(std::string_view fromId, const std::string& toId) {
    auto carry = [&](auto& map) {
        // fromId must not view a key held in these maps: the entry is erased, yet fromId is used
        // for the next map. The value is moved out before that, so board runtimes keep their
        // state, and an entry already under toId is replaced.
        if (auto it = map.find(fromId); it != map.end()) {
            auto kept = std::move(it->second);
            map.erase(it);
            map.insert_or_assign(toId, std::move(kept));
        }
    };
    carry(boardRuntimes_);
    carry(lastVoltages_);
    carry(lastPinDrives_);
    carry(compiled_);
    carry(pendingSerial_);
}

bool SimulationRuntimes::hasRuntimes(std::string_view circuitId) const {
    auto it = boardRuntimes_.find(circuitId);
    // A simulated circuit has an entry here even without boards, so the inner map must be checked
    // for content. A circuit without boards counts through its kept voltages.
    return (it != boardRuntimes_.end() && !it->second.empty()) || lastVoltages_.contains(circuitId);
}

const NodeVoltageMap* SimulationRuntimes::lastVoltages(std::string_view circuitId) const {
    auto it = lastVoltages_.find(circuitId);
    // Points into the kept solve, so it must be read before a later tick replaces that solve or
    // the circuit is dropped.
    return it == lastVoltages_.end() ? nullptr : &it->second->nodeVoltages;
}

BoardPinDriveMap SimulationRuntimes::lastPinDriveVolts(std::string_view circuitId) const {
    auto it = lastPinDrives_.find(circuitId);
    // Returned by value, so later ticks do not change what the caller holds.
    return it == lastPinDrives_.end() ? BoardPinDriveMap{} : it->second;
}

}  // namespace voltaro
