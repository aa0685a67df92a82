#include "analysis/solver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "analysis/mna_stamps.h"
#include "analysis/netlist.h"
#include "circuit_builder.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "random_circuits.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;
using testing::largeCircuit;
using testing::smallRandomCircuit;

// The tolerance the worked examples are checked to.
constexpr double EXACT = 1e-9;

void expectClose(double actual, double expected, double relative = EXACT) {
    EXPECT_NEAR(actual, expected, std::max(std::fabs(expected) * relative, 1e-15))
        << "actual " << actual << ", expected " << expected;
}

struct Solved {
    CircuitBuilder parts;
    SolveResult result;

    std::string node(const std::string& id, int terminal) const {
        const Netlist netlist = buildGraph(parts.build());
        for (const auto& component : netlist.components) {
            if (component.id == id) return *component.terminals.at(terminal).nodeId;
        }
        return "missing";
    }
    double volts(const std::string& id, int terminal) const {
        auto it = result.nodeVoltages.find(node(id, terminal));
        EXPECT_NE(it, result.nodeVoltages.end()) << id << "." << terminal << " has no voltage";
        return it == result.nodeVoltages.end() ? std::nan("") : it->second;
    }
    double amps(const std::string& id) const {
        auto it = result.branchCurrents.find(id);
        EXPECT_NE(it, result.branchCurrents.end()) << id << " has no current";
        return it == result.branchCurrents.end() ? std::nan("") : it->second;
    }
};

Solved solve(const CircuitBuilder& parts, const SolveOptions& options = {}) {
    return Solved{parts, solveCircuit(parts.build(), options)};
}

void expectFailure(const SolveResult& result, const std::string& message) {
    EXPECT_FALSE(result.converged);
    EXPECT_EQ(result.error, message);
    EXPECT_TRUE(result.nodeVoltages.empty());
    EXPECT_TRUE(result.branchCurrents.empty());
}

TEST(SolveCircuit, EmptyCircuitIsTheEmptyResult) {
    SolveResult result = solveCircuit(Circuit{});
    EXPECT_EQ(result, EMPTY_SOLVE_RESULT);
    EXPECT_TRUE(result.converged);
    EXPECT_FALSE(result.error.has_value());
}

TEST(SolveCircuit, BatteryAndResistor) {
    CircuitBuilder b;
    b.part("bat", "battery").part("r", "resistor", {{"resistance", 1000}}).loop({"bat", "r"});
    Solved s = solve(b);
    ASSERT_TRUE(s.result.converged);
    EXPECT_FALSE(s.result.error.has_value());
    EXPECT_EQ(s.result.nodeVoltages.size(), 2u);
    EXPECT_EQ(s.result.nodeVoltages.at("n0"), 0.0);  // the battery's negative terminal
    expectClose(s.volts("bat", 1), 5);
    expectClose(s.amps("bat"), 0.005);
    expectClose(s.amps("r"), 0.005);

    // Current is signed by terminal order: the same resistor turned round reads negative.
    CircuitBuilder turned;
    turned.part("bat", "battery").part("r", "resistor", {{"resistance", 1000}});
    turned.wire("bat", 1, "r", 1).wire("r", 0, "bat", 0);
    expectClose(solve(turned).amps("r"), -0.005);
}

TEST(SolveCircuit, LedLoopsOnBothSides) {
    const double on = 3.2 / 230;
    struct Case {
        bool reversed;
        double current;
        double ledAnode;  // volts at the LED terminal that the resistor feeds
    };
    for (const Case& c : {Case{false, on, 1.8 + 10 * on}, Case{true, 0, 5}}) {
        CircuitBuilder b;
        b.part("bat", "battery").part("r", "resistor").part("led", "led");
        b.wire("bat", 1, "r", 0).wire("r", 1, "led", c.reversed ? 1 : 0);
        b.wire("led", c.reversed ? 0 : 1, "bat", 0);
        Solved s = solve(b);
        ASSERT_TRUE(s.result.converged);
        for (const char* id : {"bat", "r", "led"}) expectClose(s.amps(id), c.current);
        expectClose(s.volts("r", 1), c.ledAnode);
    }
}

TEST(SolveCircuit, LedStraightAcrossABatteryIsNotBroken) {
    CircuitBuilder b;
    b.part("bat", "battery").part("led", "led").loop({"bat", "led"});
    Solved s = solve(b);
    ASSERT_TRUE(s.result.converged);
    expectClose(s.amps("led"), 0.32);
    expectClose(s.amps("bat"), 0.32);
    EXPECT_TRUE(s.result.brokenComponentIds.empty());
}

TEST(SolveCircuit, ForwardVoltageByColourAndKind) {
    // A 400-ohm resistor from a 9-volt battery into the part: I = (9 - Vf) / (400 + Rs).
    struct Case {
        std::string type;
        PropertyRecord properties;
        double vf;
        double rs;
    };
    const std::vector<Case> cases = {
        {"led", {{"color", "red"}}, 1.8, 10},
        {"led", {{"color", "yellow"}}, 2, 10},
        {"led", {{"color", "green"}}, 2.1, 10},
        {"led", {{"color", "blue"}}, 3.2, 10},
        {"led", {{"color", "white"}}, 3.2, 10},
        {"led", {{"color", "rgb"}}, 2.2, 10},
        {"led", {{"color", "infrared"}}, 1.2, 10},
        {"diode", {}, 0.7, 1},
        {"schottky", {}, 0.3, 1},
        {"zener", {}, 5.1, 1},
        {"diode", {{"voltage", 1.5}}, 1.5, 1},
    };
    for (const Case& c : cases) {
        CircuitBuilder b;
        b.part("bat", "battery", {{"voltage", 9}}).part("r", "resistor", {{"resistance", 400}});
        b.part("d", c.type, c.properties).loop({"bat", "r", "d"});
        expectClose(solve(b).amps("d"), (9 - c.vf) / (400 + c.rs));
    }
    CircuitBuilder bare;
    bare.part("bat", "battery", {{"voltage", 9}}).part("r", "resistor", {{"resistance", 400}});
    bare.bare("d", "diode").loop({"bat", "r", "d"});
    expectClose(solve(bare).amps("d"), 8.3 / 401);
}

TEST(SolveCircuit, LedsWithoutAKnownColourNeverConduct) {
    for (const PropertyRecord& colour :
         {PropertyRecord{{"color", "purple"}}, PropertyRecord{{"color", 3}}}) {
        CircuitBuilder b;
        b.part("bat", "battery").part("led", "led", colour).loop({"bat", "led"});
        Solved s = solve(b);
        ASSERT_TRUE(s.result.converged);
        EXPECT_EQ(s.amps("led"), 0.0);
    }
    CircuitBuilder bare;
    bare.part("bat", "battery").bare("led", "led").loop({"bat", "led"});
    EXPECT_EQ(solve(bare).amps("led"), 0.0);
}

TEST(SolveCircuit, ParallelLedsSettleOverThreeSolves) {
    // Both turn on after the first solve; the blue then carries current backwards and turns
    // off; the red alone is stable.
    CircuitBuilder b;
    b.part("bat", "battery").part("r", "resistor").part("red", "led");
    b.part("blue", "led", {{"color", "blue"}});
    b.loop({"bat", "r", "red"}).wire("blue", 0, "red", 0).wire("blue", 1, "red", 1);
    Solved s = solve(b);
    ASSERT_TRUE(s.result.converged);
    expectClose(s.amps("red"), 3.2 / 230);
    EXPECT_EQ(s.amps("blue"), 0.0);
    EXPECT_TRUE(s.result.brokenComponentIds.empty());
}

TEST(SolveCircuit, ZenerConductsForwardOnly) {
    for (bool reversed : {false, true}) {
        CircuitBuilder b;
        b.part("bat", "battery", {{"voltage", 9}}).part("r", "resistor", {{"resistance", 100}});
        b.part("z", "zener").wire("bat", 1, "r", 0).wire("r", 1, "z", reversed ? 1 : 0);
        b.wire("z", reversed ? 0 : 1, "bat", 0);
        Solved s = solve(b);
        ASSERT_TRUE(s.result.converged);
        expectClose(s.amps("z"), reversed ? 0 : 3.9 / 101);
        expectClose(s.amps("bat"), reversed ? 0 : 3.9 / 101);
    }
}

TEST(SolveCircuit, SwitchesConductUnlessOpen) {
    // Closed: 1e-6 ohm.
    const double closedCurrent = 3.2 / (230 + 1e-6);
    CircuitBuilder b;
    b.part("bat", "battery").part("r", "resistor").part("sw", "pushbutton").part("led", "led");
    b.loop({"bat", "r", "sw", "led"});
    Solved open = solve(b);
    ASSERT_TRUE(open.result.converged);
    EXPECT_EQ(open.amps("led"), 0.0);

    b.components()[2].properties["closed"] = true;
    Solved s = solve(b);
    ASSERT_TRUE(s.result.converged);
    expectClose(s.amps("led"), closedCurrent);
    expectClose(s.amps("sw"), closedCurrent);

    // jumper and ground have no `closed` key; a switch missing it, or holding a non-boolean,
    // is closed too.
    for (const char* type : {"jumper", "ground", "switch", "breaker"}) {
        CircuitBuilder c;
        c.part("bat", "battery").part("r", "resistor").bare("sw", type).part("led", "led");
        if (std::string(type) == "breaker") c.components()[2].properties["closed"] = "no";
        c.loop({"bat", "r", "sw", "led"});
        Solved t = solve(c);
        ASSERT_TRUE(t.result.converged) << type;
        expectClose(t.amps("led"), closedCurrent);
    }
}

TEST(SolveCircuit, CurrentSourceIntoAResistor) {
    CircuitBuilder b;
    b.part("cs", "currentsource").part("r", "resistor", {{"resistance", 100}}).loop({"cs", "r"});
    Solved s = solve(b);
    ASSERT_TRUE(s.result.converged);
    EXPECT_EQ(s.volts("cs", 0), 0.0);  // no ground, no source, no drive: its terminal 0
    expectClose(s.volts("cs", 1), 1);
    expectClose(s.amps("cs"), 0.01);
    expectClose(s.amps("r"), 0.01);
}

TEST(SolveCircuit, TheFirstGroundPartFixesTheReference) {
    CircuitBuilder b;
    b.part("bat", "battery").part("r", "resistor", {{"resistance", 1000}}).part("gnd", "ground");
    b.part("gnd2", "ground").loop({"bat", "r"}).wire("gnd", 0, "bat", 1);
    b.wire("gnd2", 0, "bat", 0);  // a second ground part is only a link, not a reference
    Solved s = solve(b);
    ASSERT_TRUE(s.result.converged);
    EXPECT_EQ(s.volts("bat", 1), 0.0);
    expectClose(s.volts("bat", 0), -5);
    EXPECT_NEAR(s.volts("gnd", 1), 0, 1e-12);
    expectClose(s.amps("bat"), 0.005);
    expectClose(s.amps("r"), 0.005);
    EXPECT_NEAR(s.amps("gnd"), 0, 1e-9);
}

TEST(SolveCircuit, ResistancesOfZeroOrLessAreOpen) {
    for (double ohms : {0.0, -10.0}) {
        CircuitBuilder b;
        b.part("bat", "battery").part("r", "resistor", {{"resistance", 1000}});
        b.part("amm", "ammeter", {{"resistance", ohms}}).loop({"bat", "r"});
        b.wire("amm", 0, "bat", 1).wire("amm", 1, "bat", 0);
        Solved s = solve(b);
        ASSERT_TRUE(s.result.converged);
        EXPECT_EQ(s.amps("amm"), 0.0);
        expectClose(s.amps("bat"), 0.005);
        EXPECT_TRUE(s.result.brokenComponentIds.empty());
    }
}

// A 5-volt battery across a 1-kilohm resistor, the circuit that works beside each group.
CircuitBuilder workingLoop() {
    CircuitBuilder b;
    b.part("bat", "battery").part("r", "resistor", {{"resistance", 1000}}).loop({"bat", "r"});
    return b;
}

TEST(SolveCircuit, SingularCircuits) {
    struct Case {
        const char* what;
        CircuitBuilder parts;
    };
    std::vector<Case> cases;
    {
        CircuitBuilder b;
        b.part("bat", "battery").wire("bat", 0, "bat", 1);
        cases.push_back({"a shorted battery", b});
    }
    {
        CircuitBuilder b;
        b.part("bat", "battery").part("b2", "battery", {{"voltage", 3}});
        b.part("r", "resistor").loop({"bat", "r"});
        b.wire("b2", 0, "bat", 0).wire("b2", 1, "bat", 1);
        cases.push_back({"two sources across one pair of nodes", b});
    }
    {
        CircuitBuilder b;
        b.part("bat", "battery").part("b2", "battery", {{"voltage", 9}});
        b.wire("b2", 0, "bat", 0).wire("b2", 1, "bat", 1);
        cases.push_back({"a 5 V and a 9 V battery in parallel", b});
    }
    {
        // A current source drives but does not hold: its current has nowhere to go.
        CircuitBuilder b = workingLoop();
        b.part("cs", "currentsource").part("sw", "switch").wire("cs", 0, "bat", 0);
        b.wire("cs", 1, "sw", 0);
        cases.push_back({"a switch held only through a current source", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (LinearMethod method : {LinearMethod::Dense, LinearMethod::Sparse}) {
            expectFailure(solveCircuitWith(c.parts.build(), {}, method), SINGULAR_MATRIX_ERROR);
        }
    }
    // Broken parts are reported on failure too.
    CircuitBuilder brokenToo = cases.front().parts;
    brokenToo.part("r", "resistor", {{"resistance", 100}}).part("led", "led");
    brokenToo.loop({"r", "led"}).wire("r", 0, "bat", 1).wire("led", 1, "bat", 0);
    const SolveResult failed = solveCircuit(brokenToo.build());
    EXPECT_FALSE(failed.converged);
    EXPECT_EQ(failed.brokenComponentIds, (std::set<std::string, std::less<>>{"r"}));
}

// Runs a circuit through the dense and the sparse path and checks that both give one answer:
// the same outcome, message, nodes, islands and, within the solver's accuracy of the
// circuit's scale, the same values. Returns the dense result.
SolveResult solveBothWays(const Circuit& circuit, const SolveOptions& options = {}) {
    const SolveResult dense = solveCircuitWith(circuit, options, LinearMethod::Dense);
    const SolveResult sparse = solveCircuitWith(circuit, options, LinearMethod::Sparse);
    EXPECT_EQ(dense.converged, sparse.converged);
    EXPECT_EQ(dense.error, sparse.error);
    EXPECT_EQ(dense.unpoweredNodeIds, sparse.unpoweredNodeIds);
    EXPECT_EQ(dense.nodeReferences, sparse.nodeReferences);
    EXPECT_EQ(dense.brokenComponentIds, sparse.brokenComponentIds);
    auto largest = [](const auto& map) {
        double scale = 0;
        for (const auto& [key, value] : map) scale = std::max(scale, std::fabs(value));
        return scale;
    };
    auto compare = [](const auto& a, const auto& b, double tolerance) {
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [key, value] : a) {
            ASSERT_TRUE(b.contains(key)) << key;
            if (std::isnan(value)) {
                EXPECT_TRUE(std::isnan(b.at(key))) << key;
            } else {
                EXPECT_NEAR(value, b.at(key), tolerance) << key;
            }
        }
    };
    const double volts = largest(dense.nodeVoltages);
    compare(dense.nodeVoltages, sparse.nodeVoltages, 2 * SOLVE_ACCURACY * volts);
    // Currents that are only rounding around 0 (a loop of switches that nothing drives) are
    // held to the floor of expectClose.
    compare(dense.branchCurrents, sparse.branchCurrents,
            2 * SOLVE_ACCURACY * largest(dense.branchCurrents) + 1e-15);
    return dense;
}

Solved solveChecked(const CircuitBuilder& parts, const SolveOptions& options = {}) {
    return Solved{parts, solveBothWays(parts.build(), options)};
}

TEST(SolveCircuit, CircuitsInProgressSolveWhatIsDetermined) {
    {
        SCOPED_TRACE("a battery, an open pushbutton, a resistor and an LED in series");
        CircuitBuilder b;
        b.part("bat", "battery").part("sw", "pushbutton", {{"closed", false}});
        b.part("r", "resistor").part("led", "led").loop({"bat", "sw", "r", "led"});
        Solved s = solveChecked(b);
        ASSERT_TRUE(s.result.converged);
        EXPECT_FALSE(s.result.error.has_value());
        for (const char* id : {"bat", "sw", "r", "led"}) EXPECT_EQ(s.amps(id), 0.0) << id;
        // Between the open button and the off LED nothing holds a voltage.
        EXPECT_EQ(s.result.unpoweredNodeIds,
                  (std::set<std::string, std::less<>>{s.node("r", 0), s.node("r", 1)}));
        EXPECT_FALSE(s.result.nodeVoltages.contains(s.node("r", 0)));
        expectClose(s.volts("bat", 1), 5);
        EXPECT_TRUE(s.result.nodeReferences.empty());
    }
    {
        SCOPED_TRACE("a working LED loop beside a resistor and an LED wired to nothing else");
        CircuitBuilder alone;
        alone.part("bat", "battery").part("r", "resistor").part("led", "led");
        alone.loop({"bat", "r", "led"});
        CircuitBuilder b = alone;
        b.part("r2", "resistor").part("led2", "led").wire("r2", 1, "led2", 0);
        Solved s = solveChecked(b);
        ASSERT_TRUE(s.result.converged);
        // To the last bit: the working part is solved exactly as it is alone.
        EXPECT_EQ(s.amps("led"), solveCircuit(alone.build()).branchCurrents.at("led"));
        EXPECT_EQ(s.amps("r2"), 0.0);
        EXPECT_EQ(s.amps("led2"), 0.0);
        for (const auto& node : {s.node("r2", 0), s.node("r2", 1), s.node("led2", 1)}) {
            EXPECT_FALSE(s.result.nodeVoltages.contains(node)) << node;
            EXPECT_TRUE(s.result.unpoweredNodeIds.contains(node)) << node;
        }
    }
    {
        SCOPED_TRACE("two batteries in two islands, each against its own reference");
        CircuitBuilder b = workingLoop();
        b.part("b2", "battery", {{"voltage", 9}}).part("r2", "resistor", {{"resistance", 1000}});
        b.loop({"b2", "r2"});
        Solved s = solveChecked(b);
        ASSERT_TRUE(s.result.converged);
        expectClose(s.amps("bat"), 0.005);
        expectClose(s.amps("b2"), 0.009);
        expectClose(s.volts("b2", 1) - s.volts("b2", 0), 9);
        // The second island's first node in circuit order is its reference.
        const std::string second = s.node("b2", 0);
        EXPECT_EQ(s.volts("b2", 0), 0.0);
        EXPECT_EQ(s.result.nodeReferences, (std::map<std::string, std::string, std::less<>>{
                                               {second, second}, {s.node("b2", 1), second}}));
        EXPECT_TRUE(s.result.unpoweredNodeIds.empty());

        // With a ground part of its own, that part's node is the reference.
        b.part("gnd", "ground").wire("gnd", 0, "b2", 1);
        Solved grounded = solveChecked(b);
        ASSERT_TRUE(grounded.result.converged);
        EXPECT_EQ(grounded.volts("b2", 1), 0.0);
        expectClose(grounded.volts("b2", 0), -9);
    }
    {
        SCOPED_TRACE("a battery loop with a switch hanging off it");
        CircuitBuilder b = workingLoop();
        b.part("b2", "battery", {{"voltage", 9}}).part("sw", "switch");
        b.part("r2", "resistor", {{"resistance", 330}}).loop({"b2", "sw", "r2"});
        b.part("tail", "switch").wire("tail", 0, "b2", 0);
        Solved s = solveChecked(b);
        ASSERT_TRUE(s.result.converged);
        expectClose(s.amps("r2"), 9.0 / (330 + CLOSED_SWITCH_OHMS));
        EXPECT_EQ(s.amps("tail"), 0.0);
        EXPECT_EQ(s.volts("tail", 1), 0.0);  // held to its island's reference by the switch
    }
    {
        SCOPED_TRACE("an LED behind its out-of-range series resistor");
        CircuitBuilder b;
        b.part("bat", "battery").part("r", "resistor", {{"resistance", 100}}).part("led", "led");
        b.loop({"bat", "r", "led"});
        Solved s = solveChecked(b);
        ASSERT_TRUE(s.result.converged);
        EXPECT_EQ(s.result.brokenComponentIds, (std::set<std::string, std::less<>>{"r"}));
        EXPECT_EQ(s.amps("led"), 0.0);
    }
}

TEST(SolveCircuit, AConvergedAnswerIsARightAnswer) {
    // A loop of a closed switch and a resistor hangs between a battery's poles on two huge
    // voltmeters: its nodes sit at half the battery's voltage. The switch's 1e-6 ohm beside
    // the voltmeters' resistance make the system so ill-conditioned that plain nodal
    // elimination reports voltages far from that; at the largest meters the pivots come near
    // the floor, where the dense and the sparse order of elimination must still agree.
    for (double meterOhms : {1e7, 1e9, 1e10, 3e10, 1e11, 1e12}) {
        SCOPED_TRACE(meterOhms);
        CircuitBuilder b = workingLoop();
        b.part("sw", "switch").part("r2", "resistor", {{"resistance", 1000}}).loop({"sw", "r2"});
        b.part("vm1", "voltmeter", {{"resistance", meterOhms}});
        b.part("vm2", "voltmeter", {{"resistance", meterOhms}});
        b.wire("vm1", 0, "bat", 1).wire("vm1", 1, "sw", 0);
        b.wire("vm2", 0, "sw", 1).wire("vm2", 1, "bat", 0);
        Solved s = solveChecked(b);
        if (!s.result.converged) {
            // Refused, never made up: the pivots fall to the floor or refinement cannot reach
            // the answer.
            EXPECT_TRUE(s.result.error == INACCURATE_SOLVE_ERROR ||
                        s.result.error == SINGULAR_MATRIX_ERROR);
            EXPECT_GE(meterOhms, 1e10) << *s.result.error;
            continue;
        }
        const double total = 2 * meterOhms + 1000 * 1e-6 / (1000 + 1e-6);
        EXPECT_NEAR(s.volts("sw", 0), 5 * (meterOhms + 1000 * 1e-6 / (1000 + 1e-6)) / total,
                    5 * SOLVE_ACCURACY);
        EXPECT_NEAR(s.volts("sw", 1), 5 * meterOhms / total, 5 * SOLVE_ACCURACY);
    }
}

TEST(SolveCircuit, ADenselyCrossWiredNetworkIsRefusedAsTooSlow) {
    // A random tree of 8,000 nodes with as many resistors again between random nodes: the
    // factors fill in so far that one solve would take seconds. A random tree alone is as
    // sparse as a ladder and solves.
    std::mt19937 random(7);
    auto network = [&](int nodes, int crossLinks) {
        std::vector<Component> parts = {createComponent("bat", "battery", 0, 0)};
        std::vector<Wire> wires;
        std::vector<std::string> ends = {parts[0].terminals[0].id, parts[0].terminals[1].id};
        auto resistor = [&](const std::string* from, const std::string& to) {
            Component r = createComponent("r" + std::to_string(parts.size()), "resistor", 0, 0);
            r.properties["resistance"] = 1000;
            wires.push_back(Wire{"w" + std::to_string(wires.size()), r.terminals[1].id, to});
            if (from) {
                wires.push_back(Wire{"w" + std::to_string(wires.size()), r.terminals[0].id, *from});
            }
            parts.push_back(r);
            return r.terminals[0].id;
        };
        for (int i = 0; i < nodes; ++i)
            ends.push_back(resistor(nullptr, ends[random() % ends.size()]));
        for (int k = 0; k < crossLinks; ++k) {
            const std::string from = ends[random() % ends.size()];
            resistor(&from, ends[random() % ends.size()]);
        }
        return Circuit{makeComponentList(parts), makeWireList(wires)};
    };
    const SolveResult dense = solveCircuit(network(8000, 8000));
    EXPECT_FALSE(dense.converged);
    EXPECT_EQ(dense.error, TOO_DENSE_ERROR);
    EXPECT_TRUE(solveCircuit(network(8000, 0)).converged);
}

TEST(SolveCircuit, DiodesInSeriesConductPastTheirSummedThresholds) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, PropertyRecord>> parts;  // after a battery
        double volts;
        double amps;
    };
    const std::vector<Case> cases = {
        {"two diodes",
         {{"diode", {}}, {"diode", {}}, {"resistor", {{"resistance", 100}}}},
         5,
         (5 - 1.4) / 102},
        {"an LED behind a diode",
         {{"diode", {}}, {"led", {}}, {"resistor", {{"resistance", 220}}}},
         5,
         (5 - 0.7 - 1.8) / 231},
        {"an LED behind a diode, just enough",
         {{"diode", {}}, {"led", {}}, {"resistor", {{"resistance", 220}}}},
         3,
         (3 - 2.5) / 231},
        {"three diodes and nothing else",
         {{"diode", {}}, {"diode", {}}, {"diode", {}}},
         5,
         (5 - 2.1) / 3},
        {"two diodes below their thresholds", {{"diode", {}}, {"diode", {}}}, 1.3, 0},
        {"a diode and a zener above the battery", {{"diode", {}}, {"zener", {}}}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CircuitBuilder b;
        b.part("bat", "battery", {{"voltage", c.volts}});
        std::vector<std::string> loop = {"bat"};
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            const std::string id = "p" + std::to_string(i);
            b.part(id, c.parts[i].first, c.parts[i].second);
            loop.push_back(id);
        }
        b.loop(loop);
        Solved s = solveChecked(b);
        ASSERT_TRUE(s.result.converged);
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            expectClose(s.amps("p" + std::to_string(i)), c.amps);
        }
    }
}
TEST(SolveCircuit, AnExactTieKeepsAnOffLedOff) {
    // An infrared LED straight across a 1.2-volt battery, fed through a closed switch, with a
    // second closed switch and a 400-ohm resistor beside the LED. Its vd rounds to one unit in
    // the last place above 1.2 V and then, once on, just below: it used to flip on every solve.
    CircuitBuilder b;
    b.part("bat", "battery", {{"voltage", 1.2}}).part("feed", "switch");
    b.part("ir", "led", {{"color", "infrared"}}).part("sw", "switch");
    b.part("r", "resistor", {{"resistance", 400}});
    b.loop({"bat", "feed", "ir"}).wire("sw", 0, "ir", 0).wire("r", 1, "sw", 0);
    b.wire("sw", 1, "r", 0);
    Solved s = solve(b);
    ASSERT_TRUE(s.result.converged) << *s.result.error;
    EXPECT_EQ(s.amps("ir"), 0.0);
    expectClose(s.volts("ir", 0), 1.2);
    EXPECT_NEAR(s.amps("bat"), 0, 1e-9);
    EXPECT_NEAR(s.amps("r"), 0, 1e-12);
}

TEST(SolveCircuit, BrokenPartsAreLeftOpen) {
    // A 600-ohm motor is out of range: open, 0 A, reported; the bulb beside it still works.
    CircuitBuilder b;
    b.part("bat", "battery").part("m", "motor", {{"resistance", 600}});
    b.part("bulb", "lightbulb", {{"resistance", 50}});
    b.loop({"bat", "m"}).wire("bulb", 0, "bat", 1).wire("bulb", 1, "bat", 0);
    Solved s = solve(b);
    ASSERT_TRUE(s.result.converged);
    EXPECT_EQ(s.amps("m"), 0.0);
    expectClose(s.amps("bulb"), 0.1);
    expectClose(s.amps("bat"), 0.1);
    EXPECT_EQ(s.result.brokenComponentIds, (std::set<std::string, std::less<>>{"m"}));
}

// A cascade: each diode's anode rises only once the diode before it conducts, so the n-th
// diode turns on in the n-th solve.
CircuitBuilder diodeCascade(int diodes) {
    CircuitBuilder b;
    b.part("bat", "battery", {{"voltage", 20}});
    b.part("dead", "motor", {{"resistance", 0.5}})
        .wire("dead", 0, "bat", 1)
        .wire("dead", 1, "bat", 0);
    std::string previous = "bat";
    int previousPin = 1;
    for (int i = 0; i < diodes; ++i) {
        const std::string d = "d" + std::to_string(i), r = "r" + std::to_string(i);
        b.part(d, "diode").part(r, "resistor", {{"resistance", 1000}});
        b.wire(previous, previousPin, d, 0).wire(d, 1, r, 0).wire(r, 1, "bat", 0);
        previous = d;
        previousPin = 1;
    }
    return b;
}

TEST(SolveCircuit, TenSolvesAtMost) {
    Solved nine = solve(diodeCascade(9));
    ASSERT_TRUE(nine.result.converged);
    for (int i = 0; i < 9; ++i) EXPECT_GT(nine.amps("d" + std::to_string(i)), 0.0);
    EXPECT_LT(nine.volts("r8", 0), 20 - 9 * 0.7);  // nine forward drops and a little more
    EXPECT_GT(nine.volts("r8", 0), 20 - 9 * 0.7 - 1);

    SolveResult ten = solveCircuit(diodeCascade(10).build());
    expectFailure(ten, DIODE_OSCILLATION_ERROR);
    EXPECT_EQ(ten.brokenComponentIds, (std::set<std::string, std::less<>>{"dead"}));
}

TEST(SolveCircuit, ErrorTextsCarryAnEmDash) {
    EXPECT_EQ(SINGULAR_MATRIX_ERROR,
              "Singular matrix \xE2\x80\x94 check for floating nodes or short circuits.");
    EXPECT_EQ(DIODE_OSCILLATION_ERROR,
              "Diode state did not converge \xE2\x80\x94 oscillating between on/off.");
}

// A board whose D13 feeds a 220-ohm resistor and a red LED back to its GND.
CircuitBuilder boardWithLed() {
    CircuitBuilder b;
    b.part("esp", "esp32").part("r", "resistor").part("led", "led");
    b.wire("esp", b.pin("esp", "D13"), "r", 0).wire("r", 1, "led", 0);
    b.wire("led", 1, "esp", b.pin("esp", "GND"));
    return b;
}

SolveOptions driveD13(const CircuitBuilder& b, double volts) {
    return SolveOptions{{PinDrive{b.terminalId("esp", b.pin("esp", "D13")),
                                  b.terminalId("esp", b.pin("esp", "GND")), volts}}};
}

TEST(SolveCircuit, BoardsTakePartOnlyThroughWiresAndDrives) {
    CircuitBuilder alone;
    alone.part("esp", "esp32");
    Solved idle = solve(alone);
    ASSERT_TRUE(idle.result.converged);
    EXPECT_EQ(idle.result.nodeVoltages, (std::map<std::string, double, std::less<>>{{"n0", 0}}));
    EXPECT_TRUE(idle.result.branchCurrents.empty());

    Solved driven = solve(alone, driveD13(alone, 3.3));
    ASSERT_TRUE(driven.result.converged);
    EXPECT_EQ(driven.result.nodeVoltages.size(), 2u);
    EXPECT_EQ(driven.volts("esp", alone.pin("esp", "GND")), 0.0);
    expectClose(driven.volts("esp", alone.pin("esp", "D13")), 3.3);
    EXPECT_TRUE(driven.result.branchCurrents.empty());
}

TEST(SolveCircuit, PinDriveLightsAnLed) {
    CircuitBuilder b = boardWithLed();
    Solved high = solve(b, driveD13(b, 3.3));
    ASSERT_TRUE(high.result.converged);
    expectClose(high.amps("led"), 1.5 / 230);
    expectClose(high.amps("r"), 1.5 / 230);
    EXPECT_EQ(high.result.branchCurrents.count("esp"), 0u);

    Solved low = solve(b, driveD13(b, 0));
    ASSERT_TRUE(low.result.converged);
    EXPECT_EQ(low.amps("led"), 0.0);
    EXPECT_EQ(low.amps("r"), 0.0);

    // Without the drive nothing powers the board's loop: no current, no error.
    Solved idle = solve(b);
    ASSERT_TRUE(idle.result.converged);
    EXPECT_EQ(idle.amps("led"), 0.0);
    EXPECT_EQ(idle.amps("r"), 0.0);
}

TEST(SolveCircuit, PinDriveGroundIsTheReferenceOnlyWithoutGroundOrSource) {
    // With a battery present its negative terminal is the reference; a board whose GND is
    // not tied to it is an island measured against its own first node.
    CircuitBuilder b = boardWithLed();
    b.part("bat", "battery").part("load", "resistor", {{"resistance", 1000}});
    b.loop({"bat", "load"});
    const SolveOptions drive = driveD13(b, 3.3);
    Solved apart = solve(b, drive);
    ASSERT_TRUE(apart.result.converged);
    expectClose(apart.amps("led"), 1.5 / 230);
    const std::string boardReference = apart.result.nodeReferences.at(apart.node("led", 1));
    EXPECT_EQ(apart.result.nodeReferences.at(apart.node("esp", b.pin("esp", "D13"))),
              boardReference);
    EXPECT_EQ(apart.result.nodeVoltages.at(boardReference), 0.0);
    EXPECT_FALSE(apart.result.nodeReferences.contains(apart.node("bat", 1)));

    b.wire("bat", 0, "esp", b.pin("esp", "GND"));
    Solved s = solve(b, drive);
    ASSERT_TRUE(s.result.converged);
    EXPECT_EQ(s.volts("bat", 0), 0.0);
    expectClose(s.amps("led"), 1.5 / 230);
    expectClose(s.amps("load"), 0.005);
}

TEST(SolveCircuit, NotANumberDriveStaysWhereItReaches) {
    CircuitBuilder b = boardWithLed();
    b.part("bat", "battery").part("load", "resistor", {{"resistance", 1000}});
    b.loop({"bat", "load"}).wire("bat", 0, "esp", b.pin("esp", "GND"));
    Solved s = solve(b, driveD13(b, std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(s.result.converged);
    EXPECT_FALSE(s.result.error.has_value());
    EXPECT_TRUE(std::isnan(s.volts("esp", b.pin("esp", "D13"))));
    EXPECT_TRUE(std::isnan(s.volts("r", 1)));
    EXPECT_TRUE(std::isnan(s.amps("r")));
    EXPECT_EQ(s.amps("led"), 0.0);  // a NaN comparison never turns it on
    // The battery's loop shares only the reference with the board and is untouched.
    expectClose(s.volts("bat", 1), 5);
    expectClose(s.amps("load"), 0.005);
    expectClose(s.amps("bat"), 0.005);
}

TEST(SolveCircuit, DriveOnMissingTerminalsIsSingular) {
    CircuitBuilder b;
    b.part("bat", "battery").part("r", "resistor", {{"resistance", 1000}}).loop({"bat", "r"});
    // A drive whose terminals are gone still has its current unknown, which then appears in
    // no equation: the system cannot be solved.
    Solved s = solve(b, SolveOptions{{PinDrive{"t-gone", "t-gone-too", 2}}});
    expectFailure(s.result, SINGULAR_MATRIX_ERROR);
}

TEST(SolveCircuit, NothingIsChangedOrKept) {
    CircuitBuilder b;
    b.part("bat", "battery").part("r", "resistor").part("red", "led");
    b.part("blue", "led", {{"color", "blue"}});
    b.loop({"bat", "r", "red"}).wire("blue", 0, "red", 0).wire("blue", 1, "red", 1);
    const Circuit circuit = b.build();
    const std::vector<Component> before = *circuit.components;
    const SolveResult first = solveCircuit(circuit);
    EXPECT_EQ(*circuit.components, before);
    EXPECT_EQ(solveCircuit(circuit), first);
}

// The threshold of a diode-family part with its default properties or a known LED colour.
std::optional<double> forwardVolts(const Component& component) {
    static const std::map<std::string, double> led = {
        {"red", 1.8},   {"yellow", 2.0}, {"green", 2.1},    {"blue", 3.2},
        {"white", 3.2}, {"rgb", 2.2},    {"infrared", 1.2},
    };
    if (component.type == "diode") return 0.7;
    if (component.type == "zener") return 5.1;
    if (component.type != "led") return std::nullopt;
    return led.at(component.properties.at("color").get<std::string>());
}

// Random small circuits: whatever the solver accepts must satisfy Kirchhoff's current law at
// every node, with each part's current counted out of its terminal 0 node and into its
// terminal 1 node, and every diode must sit in a consistent state.
TEST(SolveCircuit, RandomCircuitsKeepKirchhoffsCurrentLaw) {
    std::mt19937 random(2024);
    int converged = 0;
    for (int round = 0; round < 2000; ++round) {
        const CircuitBuilder b = smallRandomCircuit(random);
        Solved s = solveChecked(b);
        if (!s.result.converged) {
            EXPECT_TRUE(s.result.nodeVoltages.empty());
            EXPECT_TRUE(s.result.branchCurrents.empty());
            continue;
        }
        ++converged;
        const Netlist netlist = buildGraph(b.build());
        std::map<std::string, double> netCurrent;
        double largest = 0;
        for (const auto& component : netlist.components) {
            const double amps = s.result.branchCurrents.at(component.id);
            largest = std::max(largest, std::fabs(amps));
            netCurrent[*component.terminals[0].nodeId] -= amps;
            netCurrent[*component.terminals[1].nodeId] += amps;
            if (auto vf = forwardVolts(component)) {
                // On: never backwards. Off: not forward biased past its threshold, where both
                // ends have voltages measured against one reference.
                EXPECT_GE(amps, -1e-15) << component.id;
                const std::string& n0 = *component.terminals[0].nodeId;
                const std::string& n1 = *component.terminals[1].nodeId;
                auto referenceOf = [&](const std::string& node) {
                    auto it = s.result.nodeReferences.find(node);
                    return it == s.result.nodeReferences.end() ? std::string() : it->second;
                };
                if (amps == 0 && s.result.nodeVoltages.contains(n0) &&
                    s.result.nodeVoltages.contains(n1) && referenceOf(n0) == referenceOf(n1)) {
                    EXPECT_LE(s.result.nodeVoltages.at(n0) - s.result.nodeVoltages.at(n1), *vf)
                        << component.id;
                }
            }
        }
        for (const auto& [node, amps] : netCurrent) {
            EXPECT_NEAR(amps, 0, 1e-6 * std::max(largest, 1.0)) << "round " << round << " " << node;
        }
    }
    EXPECT_GT(converged, 200);  // the check above must have seen enough solved circuits
}

TEST(SolveCircuit, LongChainsSolveExactlyPastTheDenseLimit) {
    // 5,000 equal resistors in series across 10 volts: the k-th node from the top sits at
    // 10 (1 - k / 5000). Far more unknowns than dense elimination takes.
    constexpr int count = 5000;
    std::vector<Component> parts = {createComponent("bat", "battery", 0, 0)};
    parts[0].properties["voltage"] = 10;
    std::vector<Wire> wires;
    std::string previous = parts[0].terminals[1].id;
    for (int i = 0; i < count; ++i) {
        Component r = createComponent("r" + std::to_string(i), "resistor", 0, 0);
        r.properties["resistance"] = 1000;
        wires.push_back(Wire{"w" + std::to_string(i), previous, r.terminals[0].id});
        previous = r.terminals[1].id;
        parts.push_back(std::move(r));
    }
    wires.push_back(Wire{"last", previous, parts[0].terminals[0].id});
    const Circuit circuit{makeComponentList(parts), makeWireList(wires)};
    const SolveResult s = solveCircuit(circuit);
    ASSERT_TRUE(s.converged);
    const Netlist netlist = buildGraph(circuit);
    for (int k : {0, 1, 2500, 4999}) {
        const auto& terminal = netlist.components[static_cast<std::size_t>(k) + 1].terminals[0];
        expectClose(s.nodeVoltages.at(*terminal.nodeId), 10.0 * (1 - k / double(count)));
    }
    expectClose(s.branchCurrents.at("bat"), 10.0 / (1000 * count));
    expectClose(s.branchCurrents.at("r2500"), 10.0 / (1000 * count));
}

TEST(SolveCircuit, TooManyUnknownsFailWithTheirOwnMessage) {
    // One current unknown per pin drive: a board with more drives than the limit is refused
    // before anything is allocated, with broken parts still reported.
    CircuitBuilder b = boardWithLed();
    b.part("hot", "motor", {{"resistance", 600}});
    const PinDrive drive = driveD13(b, 3.3).pinDrives.front();
    SolveOptions options;
    options.pinDrives.assign(MAX_UNKNOWNS, drive);
    SolveResult result = solveCircuit(b.build(), options);
    expectFailure(result, CIRCUIT_TOO_LARGE_ERROR);
    EXPECT_EQ(result.brokenComponentIds, (std::set<std::string, std::less<>>{"hot"}));
    EXPECT_EQ(CIRCUIT_TOO_LARGE_ERROR,
              "Circuit too large to solve \xE2\x80\x94 keep it under 200,000 nodes and sources.");
}

// Each value against the reference, relative to the largest value of its kind: a node at a few
// millivolts in a 9-volt circuit is held to the same error as the 9-volt node, since rounding
// in the elimination is relative to the whole solution rather than to each entry.
void expectAgreement(const std::map<std::string, double, std::less<>>& actual,
                     const std::map<std::string, double, std::less<>>& expected, double relative) {
    ASSERT_EQ(actual.size(), expected.size());
    double largest = 0;
    for (const auto& [key, value] : expected) largest = std::max(largest, std::fabs(value));
    for (const auto& [key, value] : expected) {
        const double got = actual.at(key);
        EXPECT_NEAR(got, value, relative * largest) << key << ": " << got << " against " << value;
    }
}

TEST(SolveCircuit, SparseAgreesWithDenseOnLargeCircuits) {
    int compared = 0;
    for (int round = 0; round < 12; ++round) {
        const bool switches = round % 2 == 1;
        const int hubs = 200 + round * 160;
        const Circuit circuit = largeCircuit(hubs, 100 + static_cast<unsigned>(round), switches);
        const SolveResult dense = solveCircuitWith(circuit, {}, LinearMethod::Dense);
        const SolveResult sparse = solveCircuitWith(circuit, {}, LinearMethod::Sparse);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(sparse.converged, dense.converged) << (dense.error ? *dense.error : "");
        EXPECT_EQ(sparse.error, dense.error);
        EXPECT_EQ(sparse.brokenComponentIds, dense.brokenComponentIds);
        if (!dense.converged) continue;
        ++compared;
        expectAgreement(sparse.nodeVoltages, dense.nodeVoltages, EXACT);
        expectAgreement(sparse.branchCurrents, dense.branchCurrents, EXACT);
    }
    EXPECT_GE(compared, 9);
}

// Parts that share an id get one entry in the result: the current of the last of them that
// carries one, in list order, whatever other parts and ids stand around them.
TEST(Solver, PartsSharingAnIdReportTheLastOnesCurrent) {
    struct Case {
        std::vector<double> ohms;  // resistors named "r", each across the battery
        bool boardNamedRLast;      // a part that carries no current, also named "r", last
        double amps;
    };
    const Case cases[] = {
        {{1000, 2000}, false, 9.0 / 2000},
        {{2000, 1000}, false, 9.0 / 1000},
        {{1000, 3000, 2000}, true, 9.0 / 2000},
    };
    for (const Case& c : cases) {
        CircuitBuilder b;
        b.add("b", "battery", {{"voltage", 9}});
        b.add("a", "resistor", {{"resistance", 1}});  // ids on either side of "r"
        b.add("z", "resistor", {{"resistance", 1}});
        b.loop({"b", "a", "z"});
        std::vector<std::string> named;
        for (std::size_t k = 0; k < c.ohms.size(); ++k) {
            const std::string id = "r" + std::to_string(k);
            b.add(id, "resistor", {{"resistance", c.ohms[k]}});
            b.wire("b", 1, id, 0).wire(id, 1, "b", 0);
            named.push_back(id);
        }
        if (c.boardNamedRLast) {
            b.add("u", "esp32");
            named.push_back("u");
        }
        Circuit circuit = b.build();
        std::vector<Component> parts = *circuit.components;
        for (Component& part : parts) {
            if (std::find(named.begin(), named.end(), part.id) != named.end()) part.id = "r";
        }
        const SolveResult result =
            solveCircuit(Circuit{makeComponentList(std::move(parts)), circuit.wires});
        ASSERT_TRUE(result.converged);
        expectClose(result.branchCurrents.at("r"), c.amps);
        expectClose(result.branchCurrents.at("a"), 9.0 / 2);
        EXPECT_EQ(result.branchCurrents.size(), 4u);
    }
}

}  // namespace
}  // namespace voltaro
