// Photo import: turning a model's answer into placed parts and wires, the layout search
// included, for answers of the sizes a photo shows and for the largest one taken.

#include <benchmark/benchmark.h>

#include <string>

#include "ai/reconstruction.h"

namespace voltaro {
namespace {

// Battery, resistor and LED loops, the plain slot order putting wires over parts.
AiJson loops(int count) {
    AiJson answer = AiJson::object();
    answer["components"] = AiJson::array();
    answer["connections"] = AiJson::array();
    auto wire = [&](const std::string& from, int fromTerminal, const std::string& to,
                    int toTerminal) {
        answer["connections"].push_back({{"fromId", from},
                                         {"fromTerminal", fromTerminal},
                                         {"toId", to},
                                         {"toTerminal", toTerminal}});
    };
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        answer["components"].push_back({{"id", "b" + n}, {"type", "battery"}});
        answer["components"].push_back({{"id", "r" + n}, {"type", "resistor"}});
        answer["components"].push_back({{"id", "l" + n}, {"type", "led"}});
        wire("b" + n, 1, "r" + n, 0);
        wire("r" + n, 1, "l" + n, 0);
        wire("l" + n, 1, "b" + n, 0);
    }
    return answer;
}

void BM_ConvertLoops(benchmark::State& state) {
    const AiJson answer = loops(static_cast<int>(state.range(0)));
    ConvertedCircuit converted;
    for (auto _ : state) {
        int next = 0;
        converted = convertReconstruction(answer, [&] { return "id" + std::to_string(next++); });
        benchmark::DoNotOptimize(converted);
    }
    // What the search left: wires still over a part they do not join.
    state.counters["crossings"] =
        static_cast<double>(wireCrossings(converted.components, converted.wires));
    state.SetLabel(std::to_string(state.range(0) * 3) + " parts");
}

// 20 loops is a 60-part answer; 66 is close to the most parts an import takes.
BENCHMARK(BM_ConvertLoops)->Arg(1)->Arg(20)->Arg(66)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voltaro

BENCHMARK_MAIN();
