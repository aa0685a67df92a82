// One slice of each anchor sketch against one call of the same unit of work in Lua 5.4, in
// the same process. The last table gives sketch time / Lua time (medians); at most 1.0 is the
// budget, and the 200000-iteration arithmetic slice must stay under 20 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "runtime/compile_sketch.h"

namespace {

using namespace voltaro;

const char* const ANCHORS[] = {"loop_arith", "calls", "strings", "fib"};

std::string readAnchor(const std::string& file) {
    std::ifstream in(std::string(VOLTARO_ANCHORS_DIR) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SketchUnit {
    SketchApi api;
    std::unique_ptr<LoadedSketch> sketch;
    std::string error;
};

std::unique_ptr<SketchUnit> loadSketch(const std::string& name) {
    auto unit = std::make_unique<SketchUnit>();
    auto* serial = new BuiltinObject("Serial");
    serial->define("println", FunctionCell::native("println", [](std::span<const SketchValue> a) {
                       if (!a.empty()) benchmark::DoNotOptimize(toUtf8(a[0]));
                       return SketchValue();
                   }));
    unit->api.define("Serial", SketchValue::object(serial));
    CompileResult compiled = compileSketch(readAnchor(name + ".ino"), unit->api);
    if (!compiled.ok()) {
        unit->error = compiled.error;
        return unit;
    }
    unit->sketch = std::move(compiled.sketch);
    EntryRun setup = startEntry(*unit->sketch, "setup");
    resumeEntry(setup);
    return unit;
}

void sketchSlice(benchmark::State& state, std::string name) {
    std::unique_ptr<SketchUnit> unit = loadSketch(name);
    if (!unit->sketch) {
        state.SkipWithError(unit->error.c_str());
        return;
    }
    for (auto _ : state) {
        unit->api.guard->steps = 0;
        EntryRun run = startEntry(*unit->sketch, "loop");
        SliceOutcome outcome = resumeEntry(run);
        if (outcome.kind != SliceOutcome::Kind::Finished) {
            state.SkipWithError(outcome.message.c_str());
            return;
        }
    }
}

// Loads the anchor's Lua script with zero repeats; the chunk's last statement hands back its
// local unit function, which is then called once per iteration.
void luaUnit(benchmark::State& state, std::string name) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_newtable(L);
    lua_pushstring(L, "0");
    lua_rawseti(L, -2, 1);
    lua_setglobal(L, "arg");
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    lua_setglobal(L, "print");
    bool isFib = name == "fib";
    std::string chunk = readAnchor(name + ".lua") + (isFib ? "\nreturn fib\n" : "\nreturn work\n");
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    double seed = 0;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_pushnumber(L, isFib ? 25.0 : 1.5 + seed);
        lua_call(L, 1, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
        seed += 0.001;
    }
    lua_close(L);
}

// Keeps the median real time of every benchmark for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    for (const char* anchor : ANCHORS) {
        benchmark::RegisterBenchmark((std::string("sketch/") + anchor).c_str(), sketchSlice,
                                     std::string(anchor))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("lua/") + anchor).c_str(), luaUnit,
                                     std::string(anchor))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-12s %12s %12s %8s\n", "anchor", "sketch ms", "lua ms", "ratio");
    for (const char* anchor : ANCHORS) {
        auto s = reporter.medians.find(std::string("sketch/") + anchor);
        auto l = reporter.medians.find(std::string("lua/") + anchor);
        if (s == reporter.medians.end() || l == reporter.medians.end()) continue;
        std::printf("%-12s %12.3f %12.3f %8.2f\n", anchor, s->second, l->second,
                    s->second / l->second);
    }
    benchmark::Shutdown();
    return 0;
}
