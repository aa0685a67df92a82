// What the store's bookkeeping costs around the simulation: an edit in a 60-part circuit with
// a full undo list (the lists are shared, so an edit copies one list of parts), and a history
// snapshot pushed into a full history after every tick.
#include <benchmark/benchmark.h>

#include <string>

#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"

namespace {

using namespace voltaro;

void BM_MoveWithFullUndoList(benchmark::State& state) {
    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store(kv, clock, clock);
    store.initProjects();
    for (int i = 0; i < 60; ++i) store.addComponent("resistor", 40.0 * (i % 15), 80.0 * (i / 15));
    const std::string id = store.state().components->front().id;
    double x = 0;
    for (auto _ : state) {
        x += 40;
        store.moveComponent(id, x, 0);
        benchmark::DoNotOptimize(store.state().components);
    }
    state.counters["undoEntries"] = static_cast<double>(store.state().past.size());
}
BENCHMARK(BM_MoveWithFullUndoList)->Unit(benchmark::kMicrosecond);

void BM_PushSnapshotIntoFullHistory(benchmark::State& state) {
    HistoryStore history;
    SolveResult solve;
    for (int i = 0; i < 60; ++i) solve.nodeVoltages["n" + std::to_string(i)] = i * 0.1;
    const SolveResultRef shared = std::make_shared<const SolveResult>(solve);
    SerialLineMap serial{{"board", std::vector<std::string>(200, "a line of serial output")}};
    RgbActivityMap rgb{{"rgb", RgbLevel{0.5, 0.25, 1}}};
    double t = 0;
    for (int i = 0; i < 300; ++i) history.pushSnapshot(t += 100, shared, {}, rgb, serial);
    for (auto _ : state) {
        history.pushSnapshot(t += 100, shared, {}, rgb, serial);
        benchmark::DoNotOptimize(history.state().snapshots.back());
    }
}
BENCHMARK(BM_PushSnapshotIntoFullHistory)->Unit(benchmark::kMicrosecond);

}  // namespace
