#include <benchmark/benchmark.h>
#include <malloc.h>

#include <SuiteSparse_config.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "analysis_circuits.h"

// Heap bytes in use and their peak, counted by every C++ allocation and every SuiteSparse
// one, so that a benchmark can report the memory of one solve.
namespace {

std::atomic<long long> heapInUse{0}, heapPeak{0};
// Off until the first measurement, so that timings pay nothing for the counting.
std::atomic<bool> counting{false};

void* counted(void* block) {
    if (!block || !counting.load(std::memory_order_relaxed)) return block;
    const long long now = heapInUse += static_cast<long long>(malloc_usable_size(block));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void uncount(void* block) {
    if (block && counting.load(std::memory_order_relaxed))
        heapInUse -= static_cast<long long>(malloc_usable_size(block));
}

[[gnu::noinline]] void* countedMalloc(std::size_t size) {
    return counted(std::malloc(size));
}
void* countedCalloc(std::size_t count, std::size_t size) {
    return counted(std::calloc(count, size));
}
void* countedRealloc(void* block, std::size_t size) {
    uncount(block);
    void* moved = std::realloc(block, size);
    if (!moved) counted(block);  // the old block stays
    return counted(moved);
}
// Out of line, so that the compiler never sees operator delete end in free().
[[gnu::noinline]] void countedFree(void* block) {
    uncount(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = countedMalloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    countedFree(block);
}
void operator delete[](void* block) noexcept {
    countedFree(block);
}
void operator delete(void* block, std::size_t) noexcept {
    countedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    countedFree(block);
}

namespace {

using namespace voltaro;
using namespace voltaro::bench;

// The heap one call takes at its peak, beyond what was in use before it.
template <class Call>
double peakMegabytes(Call call) {
    SuiteSparse_config.malloc_func = countedMalloc;
    SuiteSparse_config.calloc_func = countedCalloc;
    SuiteSparse_config.realloc_func = countedRealloc;
    SuiteSparse_config.free_func = countedFree;
    heapInUse = 0;
    heapPeak = 0;
    counting = true;
    benchmark::DoNotOptimize(call());
    counting = false;
    return static_cast<double>(heapPeak.load()) / 1e6;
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
    // Arg(1): the wiring compiled once, as the simulation's ticks solve an unchanged circuit.
    const CompiledWiring wiring = compileWiring(circuit);
    if (state.range(0) == 1) {
        for (auto _ : state) benchmark::DoNotOptimize(solveCompiled(circuit, wiring));
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(solveCircuit(circuit));
    }
}
BENCHMARK(BM_SolveSixtyParts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// solveCircuit on large circuits: time per call and the peak heap of one call ("peak_MB"),
// the circuit itself not counted. Time should grow about linearly with parts on ladders.
template <Circuit (*Make)(int)>
void BM_SolveLarge(benchmark::State& state) {
    const Circuit circuit = Make(static_cast<int>(state.range(0)));
    const SolveResult check = solveCircuit(circuit);
    if (!check.converged) {
        state.SkipWithError(check.error ? check.error->c_str() : "not converged");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(solveCircuit(circuit));
    state.counters["parts"] = static_cast<double>(circuit.components->size());
    state.counters["peak_MB"] = peakMegabytes([&] { return solveCircuit(circuit); });
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SolveLarge<ladderCircuit>)
    ->Name("BM_SolveLadder")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveLarge<meshCircuit>)
    ->Name("BM_SolveMesh")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The same through wiring compiled once, as the simulation's ticks solve an unchanged circuit.
template <Circuit (*Make)(int)>
void BM_SolveLargeCompiled(benchmark::State& state) {
    const Circuit circuit = Make(static_cast<int>(state.range(0)));
    const CompiledWiring wiring = compileWiring(circuit);
    if (!solveCompiled(circuit, wiring).converged) {
        state.SkipWithError("not converged");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(solveCompiled(circuit, wiring));
    state.counters["parts"] = static_cast<double>(circuit.components->size());
    state.counters["peak_MB"] = peakMegabytes([&] { return solveCompiled(circuit, wiring); });
}
BENCHMARK(BM_SolveLargeCompiled<ladderCircuit>)
    ->Name("BM_SolveLadderCompiled")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Where dense elimination stops paying: both methods on the same circuit, by unknowns
// (arg 0: the ladder's or mesh's size in parts; arg 1: 0 dense, 1 sparse).
template <Circuit (*Make)(int)>
void BM_Method(benchmark::State& state) {
    const Circuit circuit = Make(static_cast<int>(state.range(0)));
    const LinearMethod method = state.range(1) ? LinearMethod::Sparse : LinearMethod::Dense;
    if (!solveCircuitWith(circuit, {}, method).converged) {
        state.SkipWithError("not converged");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(solveCircuitWith(circuit, {}, method));
    state.SetLabel(state.range(1) ? "sparse" : "dense");
}
// Ladders of 2 × unknowns parts, meshes of about 2 × unknowns parts.
void methodSizes(benchmark::internal::Benchmark* b) {
    for (int unknowns : {50, 100, 200, 300, 400, 600, 1000}) {
        for (int sparse : {0, 1}) b->Args({2 * unknowns, sparse});
    }
}
BENCHMARK(BM_Method<ladderCircuit>)
    ->Name("BM_MethodLadder")
    ->Apply(methodSizes)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Method<meshCircuit>)
    ->Name("BM_MethodMesh")
    ->Apply(methodSizes)
    ->Unit(benchmark::kMicrosecond);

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
