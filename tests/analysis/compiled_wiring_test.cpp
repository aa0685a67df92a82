#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/solver.h"
#include "circuit_builder.h"
#include "random_circuits.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;

// Where two results differ, bit for bit (NaN against NaN and 0 against -0 included); empty
// when they are the same.
std::string differenceOf(const SolveResult& a, const SolveResult& b) {
    std::ostringstream out;
    if (a.converged != b.converged) out << "converged differs; ";
    if (a.error != b.error) out << "error differs; ";
    if (a.brokenComponentIds != b.brokenComponentIds) out << "broken parts differ; ";
    if (a.unpoweredNodeIds != b.unpoweredNodeIds) out << "unpowered nodes differ; ";
    if (a.nodeReferences != b.nodeReferences) out << "node references differ; ";
    auto compare = [&](const auto& x, const auto& y, const char* what) {
        if (x.size() != y.size()) {
            out << what << " count differs; ";
            return;
        }
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || std::bit_cast<std::uint64_t>(i->second) !=
                                            std::bit_cast<std::uint64_t>(j->second)) {
                out << what << " " << i->first << ": " << i->second << " against " << j->first
                    << ": " << j->second << "; ";
                return;
            }
        }
    };
    compare(a.nodeVoltages, b.nodeVoltages, "voltage");
    compare(a.branchCurrents, b.branchCurrents, "current");
    return out.str();
}

// One tick's pin drives: up to three terminals of the circuit (now and then one it lacks)
// held or pulled against another at volts that change from tick to tick, sometimes not a
// number.
SolveOptions randomDrives(const Circuit& circuit, std::mt19937& random) {
    std::vector<std::string> terminals;
    for (const Component& c : *circuit.components) {
        for (const Terminal& t : c.terminals) terminals.push_back(t.id);
    }
    terminals.push_back("no such terminal");
    SolveOptions options;
    const int count = static_cast<int>(random() % 4);
    for (int k = 0; k < count; ++k) {
        PinDrive drive;
        drive.terminalId = terminals[random() % terminals.size()];
        drive.groundTerminalId = terminals[random() % terminals.size()];
        const int choice = static_cast<int>(random() % 20);
        drive.volts = choice == 0   ? std::numeric_limits<double>::quiet_NaN()
                      : choice == 1 ? 0.0
                                    : static_cast<double>(random() % 331) / 100.0;
        if (random() % 4 == 0) drive.seriesOhms = 45000;
        options.pinDrives.push_back(drive);
    }
    return options;
}

// Solves a circuit tick after tick through one kept compiled wiring, with drives that change
// every tick, and each time afresh: the results must be the same to the last bit.
void expectTicksMatchFreshSolves(const Circuit& circuit, std::mt19937& random, int ticks,
                                 const std::string& what) {
    const CompiledWiring wiring = compileWiring(circuit);
    for (int tick = 0; tick < ticks; ++tick) {
        const SolveOptions options = tick == 0 ? SolveOptions{} : randomDrives(circuit, random);
        const std::string difference =
            differenceOf(solveCompiled(circuit, wiring, options), solveCircuit(circuit, options));
        ASSERT_EQ(difference, "") << what << ", tick " << tick;
    }
}

TEST(CompiledWiring, TicksSolveBitForBitAsFreshSolves) {
    std::mt19937 random(1977);
    for (int round = 0; round < 3000; ++round) {
        CircuitBuilder b = testing::smallRandomCircuit(random);
        // A board whose pins the drives may name, wired into the circuit or left apart.
        if (round % 3 == 0) {
            b.part("u", "esp32");
            const auto parts = b.components().size() - 1;
            b.wire("u", "D13", "p" + std::to_string(random() % parts), "1");
            if (random() % 2) b.wire("u", "GND", "p" + std::to_string(random() % parts), "0");
        }
        expectTicksMatchFreshSolves(b.build(), random, 5, "small circuit " + std::to_string(round));
    }
}

TEST(CompiledWiring, LargeCircuitsSolveBitForBitAsFreshSolves) {
    // Past the dense limit: sparse solves that reuse the patterns of earlier ticks.
    std::mt19937 random(5);
    for (int round = 0; round < 16; ++round) {
        const Circuit circuit = testing::largeCircuit(150 + 40 * round, 300 + round, round % 2);
        expectTicksMatchFreshSolves(circuit, random, 4, "large circuit " + std::to_string(round));
    }
}

TEST(CompiledWiring, OtherListsAreSolvedAsTheirOwn) {
    // A wiring compiled from one circuit's lists and handed another circuit: the other
    // circuit's own result, never one from the wrong wiring.
    CircuitBuilder first;
    first.part("bat", "battery", {{"voltage", 9}}).part("r", "resistor", {{"resistance", 1000}});
    first.loop({"bat", "r"});
    CircuitBuilder second;
    second.part("bat", "battery", {{"voltage", 5}}).part("r", "resistor", {{"resistance", 10}});
    second.part("led", "led", {{"color", "red"}});
    second.loop({"bat", "r", "led"});
    const Circuit one = first.build(), other = second.build();
    const CompiledWiring wiring = compileWiring(one);
    EXPECT_EQ(differenceOf(solveCompiled(other, wiring), solveCircuit(other)), "");
    EXPECT_EQ(differenceOf(solveCompiled(one, wiring), solveCircuit(one)), "");
}

}  // namespace
}  // namespace voltaro
