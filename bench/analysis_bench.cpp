#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "model/component_factory.h"

namespace {

using namespace voltaro;

// Ids shaped like the store's random UUIDs, so that copying, hashing and comparing them costs
// what it costs in the program.
std::string uuidLike(int n) {
    std::mt19937_64 random(static_cast<std::uint64_t>(n) * 0x9e3779b97f4a7c15ull + 1);
    const std::uint64_t high = random(), low = random();
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-a%03x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>(high >> 16) & 0xffffu,
                  static_cast<unsigned>(high) & 0xfffu, static_cast<unsigned>(low >> 52),
                  static_cast<unsigned long long>(low & 0xffffffffffffull));
    return text;
}

class Generator {
  public:
    const Component& add(const std::string& type, const PropertyRecord& properties = {}) {
        Component component = createComponent(uuidLike(static_cast<int>(parts_.size())), type,
                                              40.0 * static_cast<double>(parts_.size()), 0);
        if (properties.is_object()) {
            for (const auto& [key, value] : properties.items()) component.properties[key] = value;
        }
        parts_.push_back(std::move(component));
        return parts_.back();
    }
    void wire(const std::string& from, const std::string& to) {
        wires_.push_back(Wire{uuidLike(100000 + static_cast<int>(wires_.size())), from, to});
    }
    Circuit circuit() const { return Circuit{makeComponentList(parts_), makeWireList(wires_)}; }
    std::size_t size() const { return parts_.size(); }

  private:
    std::vector<Component> parts_;
    std::vector<Wire> wires_;
};

// 60 parts: a 9 V battery, 10 LEDs, 5 switches and 44 resistors. Five switched LED branches,
// two red-and-blue pairs behind one resistor each (the blue turns off again in a third solve),
// one yellow branch and an 18-rung resistor ladder.
Circuit sixtyPartCircuit() {
    Generator g;
    const Component battery = g.add("battery", {{"voltage", 9}});
    const std::string plus = battery.terminals[1].id, minus = battery.terminals[0].id;
    auto ledBranch = [&](const std::string& feed, const std::vector<std::string>& colors) {
        const Component resistor = g.add("resistor", {{"resistance", 330}});
        g.wire(feed, resistor.terminals[0].id);
        for (const auto& color : colors) {
            const Component led = g.add("led", {{"color", color}});
            g.wire(resistor.terminals[1].id, led.terminals[0].id);
            g.wire(led.terminals[1].id, minus);
        }
    };
    for (int i = 0; i < 5; ++i) {
        const Component sw = g.add("switch");
        g.wire(plus, sw.terminals[0].id);
        ledBranch(sw.terminals[1].id, {i % 2 ? "green" : "red"});
    }
    ledBranch(plus, {"red", "blue"});
    ledBranch(plus, {"red", "blue"});
    ledBranch(plus, {"yellow"});
    std::string previous = plus;
    for (int rung = 0; rung < 18; ++rung) {
        const Component series = g.add("resistor", {{"resistance", 1000}});
        const Component shunt = g.add("resistor", {{"resistance", 2000}});
        g.wire(previous, series.terminals[0].id);
        g.wire(series.terminals[1].id, shunt.terminals[0].id);
        g.wire(shunt.terminals[1].id, minus);
        previous = series.terminals[1].id;
    }
    if (g.size() != 60) std::abort();
    return g.circuit();
}

void BM_SolveSixtyParts(benchmark::State& state) {
    const Circuit circuit = sixtyPartCircuit();
    // All ten LEDs turn on after the first solve and the two blue ones off after the
    // second, so each call makes three solves.
    const SolveResult check = solveCircuit(circuit);
    int lit = 0, dark = 0;
    for (const auto& component : *circuit.components) {
        if (component.type != "led") continue;
        (check.branchCurrents.at(component.id) > 0 ? lit : dark) += 1;
    }
    if (!check.converged || lit != 8 || dark != 2) {
        state.SkipWithError("the benchmark circuit does not settle as intended");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(solveCircuit(circuit));
}
BENCHMARK(BM_SolveSixtyParts)->Unit(benchmark::kMicrosecond);

// Resistors whose terminals are joined in random pairs: about one wire per terminal.
Circuit wiredResistors(int terminals) {
    Generator g;
    std::vector<std::string> ids;
    for (int i = 0; i < terminals / 2; ++i) {
        const Component& r = g.add("resistor");
        ids.push_back(r.terminals[0].id);
        ids.push_back(r.terminals[1].id);
    }
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> pick(0, ids.size() - 1);
    for (std::size_t i = 0; i < ids.size(); ++i) g.wire(ids[pick(random)], ids[pick(random)]);
    return g.circuit();
}

void BM_BuildGraph(benchmark::State& state) {
    const Circuit circuit = wiredResistors(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(buildGraph(circuit));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildGraph)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// The naming alone, without copying the components: what the solver runs.
void BM_AssignNodes(benchmark::State& state) {
    const Circuit circuit = wiredResistors(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(assignNodes(*circuit.components, *circuit.wires));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AssignNodes)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
