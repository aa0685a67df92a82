#pragma once
// What is true of a circuit, computed by solving it: each part's readable name, current and
// voltage, which parts only a board drives, what each LED sees, and what closing an open switch
// would change. The offline explanation and the model's context are written from these.

#include <optional>
#include <string>
#include <vector>

#include "analysis/netlist.h"
#include "analysis/part_readings.h"
#include "analysis/solve_result.h"
#include "model/circuit.h"

namespace voltaro::backend {

// The current an LED is usually run at, both ends included.
inline constexpr double LED_LOW_AMPS = 0.010;
inline constexpr double LED_HIGH_AMPS = 0.020;
// Below this an LED counts as dark (the canvas draws it unlit).
inline constexpr double LED_LIT_AMPS = 0.0004;

struct PartFact {
    std::size_t index = 0;  // in components
    std::string name;       // "Resistor 2"
    PartReadings readings;
    bool wired = false;  // a terminal shares its node with another part's
    // On a group of parts that only a board's pins can drive: its numbers here, without the
    // sketch running, say nothing about the live circuit.
    bool boardSide = false;
};

struct LedFact {
    std::size_t part = 0;  // index in components
    std::optional<double> forwardVolts;
    // The resistor that is the only other part on one of its leads.
    std::optional<std::size_t> seriesResistor;
    // The voltage across the LED and that resistor together, anode side positive: what a
    // new resistor would share with the LED.
    std::optional<double> drivingVolts;
    // The voltage of the one source wired to the LED's group of parts, when there is one:
    // what to reckon with when the solve gives no numbers.
    std::optional<double> sourceVolts;
};

// A switch that is open now, and the parts that would start working if it closed.
struct SwitchEffect {
    std::size_t part = 0;
    std::vector<std::pair<std::size_t, double>> wakes;  // part index and its current then
};

struct CircuitFacts {
    std::vector<Component> components;
    std::vector<Wire> wires;
    NodeAssignment nodes;
    SolveResult solve;
    std::vector<PartFact> parts;  // one per component, in order
    std::vector<LedFact> leds;
    bool hasBoard = false;

    const PartFact* byId(std::string_view id) const;
    std::optional<double> nodeVolts(int node) const;
    // The display label, value and name as "LED 1 (red)"; the name alone without a value.
    std::string named(std::size_t index) const;
};

CircuitFacts computeFacts(const Circuit& circuit);

// Solves copies with each open switch closed (the first few only) and keeps those whose
// closing lights an LED or runs a motor, buzzer or bulb.
std::vector<SwitchEffect> openSwitchEffects(const CircuitFacts& facts);

// Whether the part, of a watched output type, counts as working at this current.
bool outputWorks(std::string_view type, double amps);

struct ResistorChoice {
    double ohms = 0;
    double amps = 0;       // through the LED with it, in this simulator
    bool inRange = false;  // amps within LED_LOW_AMPS to LED_HIGH_AMPS
};

// The standard (E12) resistor within the simulator's own 110–400 Ω series-resistor rule
// that comes nearest 15 mA for an LED of forwardVolts on drivingVolts; none when the source
// cannot push the LED on at all.
std::optional<ResistorChoice> seriesResistorFor(double drivingVolts, double forwardVolts);
// The ideal value (V − Vf) / I at 15 mA, before choosing a standard one.
double idealSeriesOhms(double drivingVolts, double forwardVolts);

}  // namespace voltaro::backend
