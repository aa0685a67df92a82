// The "+" and "−" drawn on every two-terminal part against what the solver does with it: a
// source's "+" is the end it raises, a one-way part's "+" the end that must be higher for it
// to conduct; a part the solver treats alike both ways keeps "−" on terminal 0, "+" on 1.

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "circuit_builder.h"
#include "model/drawing/component_drawing.h"
#include "model/drawing/recording_surface.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "model/parts/part_specs.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;

constexpr Rgba RED_MARK = Rgba::hex("#dc2626");
constexpr Rgba GREEN_MARK = Rgba::hex("#059669");

struct DrawnMarks {
    std::optional<int> plus;
    std::optional<int> minus;
};

// Which terminal each sign is drawn over, from the sign's anchor in the part's frame; each
// sign must have the colour of its dot.
DrawnMarks drawnMarks(const std::string& type) {
    RecordingSurface surface;
    drawComponent(surface, createComponent("p", type, 0, 0));
    const auto& layout = terminalLayout(type);
    DrawnMarks marks;
    for (const RecordedCall& call : surface.calls()) {
        if (call.op != "fillText" || (call.text != "+" && call.text != "\u2212")) continue;
        // The cell symbol draws its own signs well above the terminals; the marks sit 7 px up.
        if (call.args.size() < 2 || call.args[1] != -7) continue;
        for (std::size_t i = 0; i < layout.size(); ++i) {
            if (call.args[0] != layout[i].x) continue;
            bool plus = call.text == "+";
            (plus ? marks.plus : marks.minus) = static_cast<int>(i);
            EXPECT_EQ(call.state.fillColor, plus ? GREEN_MARK : RED_MARK) << type;
        }
    }
    return marks;
}

double volts(const Circuit& circuit, const SolveResult& result, const std::string& id,
             int terminal) {
    for (const Component& c : buildGraph(circuit).components) {
        if (c.id != id) continue;
        auto it =
            result.nodeVoltages.find(*c.terminals.at(static_cast<std::size_t>(terminal)).nodeId);
        if (it != result.nodeVoltages.end()) return it->second;
    }
    return std::nan("");
}

// The terminal the solver makes or needs positive, or none when the part is alike both ways.
std::optional<int> solverPositiveTerminal(const std::string& type) {
    // Alone with a resistor: a part that drives raises one end above the other.
    CircuitBuilder alone;
    alone.part("p", type).part("r", "resistor", {{"resistance", 1000}}).loop({"p", "r"});
    const Circuit aloneCircuit = alone.build();
    const SolveResult driven = solveCircuit(aloneCircuit);
    if (driven.converged) {
        double rise = volts(aloneCircuit, driven, "p", 1) - volts(aloneCircuit, driven, "p", 0);
        if (std::fabs(rise) > 1e-6) return rise > 0 ? 1 : 0;
    }

    // Behind a 12 V battery and a resistor (in the range of an LED's series resistor), either
    // way round: a one-way part conducts only with its positive end towards the battery's "+".
    std::map<int, double> currentWithEndUp;
    for (int up : {0, 1}) {
        CircuitBuilder series;
        series.part("b", "battery", {{"voltage", 12}})
            .part("r", "resistor", {{"resistance", 220}})
            .part("p", type)
            .wire("b", 1, "r", 0)
            .wire("r", 1, "p", up)
            .wire("p", 1 - up, "b", 0);
        // An open switch may leave no solution at all: no current either way.
        const SolveResult result = solveCircuit(series.build());
        auto current = result.branchCurrents.find("r");
        currentWithEndUp[up] = result.converged && current != result.branchCurrents.end()
                                   ? std::fabs(current->second)
                                   : 0.0;
    }
    if (std::fabs(currentWithEndUp[0] - currentWithEndUp[1]) <= 1e-9) return std::nullopt;
    return currentWithEndUp[0] > currentWithEndUp[1] ? 0 : 1;
}

TEST(PolarityMarks, EveryTwoTerminalPartIsMarkedAsTheSolverTreatsIt) {
    for (const PartSpec& spec : PART_SPECS) {
        const std::string type(spec.type);
        const auto& layout = terminalLayout(type);
        if (layout.size() != 2 || layout[0].label || layout[1].label) continue;

        DrawnMarks marks = drawnMarks(type);
        ASSERT_TRUE(marks.plus && marks.minus) << type << " lacks a sign";
        EXPECT_NE(*marks.plus, *marks.minus) << type;

        // The probe itself must see the sources and the diode family as polar, and nothing
        // else, or the comparison below would prove nothing.
        std::optional<int> positive = solverPositiveTerminal(type);
        bool polar = spec.electricalClass == ElectricalClass::VoltageSource ||
                     spec.electricalClass == ElectricalClass::CurrentBased ||
                     spec.electricalClass == ElectricalClass::DiodeFamily;
        EXPECT_EQ(positive.has_value(), polar) << type;
        EXPECT_EQ(*marks.plus, positive.value_or(1)) << type;
    }
}

TEST(PolarityMarks, PlusToPlusLightsAnLed) {
    // The first circuit of every course, wired by the marks alone.
    CircuitBuilder parts;
    parts.part("b", "battery")
        .part("r", "resistor")
        .part("led", "led")
        .wire("b", 1, "led", positiveTerminal("led"))
        .wire("led", 1 - positiveTerminal("led"), "r", 0)
        .wire("r", 1, "b", 0);
    const SolveResult result = solveCircuit(parts.build());
    ASSERT_TRUE(result.converged);
    EXPECT_GT(result.branchCurrents.at("led"), 0.01);
}

}  // namespace
}  // namespace voltaro
